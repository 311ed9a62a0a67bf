import { expect, test } from "vitest";
import { cardPictures, needsThumbnail } from "./AssetCard";

const ID = "a".repeat(64);
const THUMB = "b".repeat(64);

test.each<[string, string, Record<string, unknown>, boolean]>([
  ["image without the field", "image", { assetId: ID }, true],
  // null records that none is needed: asking again would loop.
  ["image with null", "image", { assetId: ID, thumbnailId: null }, false],
  ["image with one", "image", { assetId: ID, thumbnailId: THUMB }, false],
  ["video without the field", "file", { assetId: ID, mimeType: "video/mp4" }, true],
  ["video with null", "file", { assetId: ID, mimeType: "video/webm", thumbnailId: null }, true],
  ["video with one", "file", { assetId: ID, mimeType: "video/mp4", thumbnailId: THUMB }, false],
  [
    "pdf without one",
    "file",
    { assetId: ID, mimeType: "application/pdf", thumbnailId: null },
    false,
  ],
  ["no asset to make it from", "image", { assetId: "nope" }, false],
])("%s: %s, %o → %s", (_name, type, data, expected) => {
  expect(needsThumbnail(type, data)).toBe(expected);
});

// A card draws its thumbnail, and the picture itself only when that is light: a 110-megapixel
// picture must never be decoded by the canvas.
test.each<[string, Record<string, unknown>, ReturnType<typeof cardPictures>]>([
  [
    "a thumbnail, then a light picture",
    { assetId: ID, thumbnailId: THUMB, naturalWidth: 2560, naturalHeight: 1920 },
    { ids: [THUMB, ID] },
  ],
  [
    "a thumbnail only for a heavy picture",
    { assetId: ID, thumbnailId: THUMB, naturalWidth: 12000, naturalHeight: 9167 },
    { ids: [THUMB] },
  ],
  [
    "none needed: the picture",
    { assetId: ID, thumbnailId: null, naturalWidth: 64, naturalHeight: 48 },
    { ids: [ID] },
  ],
  [
    "none made for a heavy picture",
    { assetId: ID, thumbnailId: null, naturalWidth: 12000, naturalHeight: 9167 },
    { ids: [], wait: "tooLarge" },
  ],
  [
    "not made yet for a heavy picture",
    { assetId: ID, naturalWidth: 8000, naturalHeight: 6000 },
    { ids: [], wait: "preparing" },
  ],
  [
    "never made for a picture past the decoding limit",
    { assetId: ID, naturalWidth: 12000, naturalHeight: 9167 },
    { ids: [], wait: "tooLarge" },
  ],
  ["not made yet, light", { assetId: ID, naturalWidth: 800, naturalHeight: 600 }, { ids: [ID] }],
  ["unknown size", { assetId: ID, thumbnailId: null }, { ids: [ID] }],
  [
    "a vector picture of any size",
    {
      assetId: ID,
      mimeType: "image/svg+xml",
      thumbnailId: null,
      naturalWidth: 9000,
      naturalHeight: 9000,
    },
    { ids: [ID] },
  ],
  ["no asset", { assetId: "nope" }, { ids: [] }],
])("%s", (_name, data, expected) => {
  expect(cardPictures(data)).toEqual(expected);
});
