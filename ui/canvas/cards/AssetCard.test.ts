import { expect, test } from "vitest";
import { needsThumbnail } from "./AssetCard";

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
