import { assetUrl } from "../storage/assets";
import type { CanvasChild } from "../storage/records";
import { cardPictures } from "./cards/AssetCard";
import { isWebAddress } from "./webAddress";

// One card of a folder's peek, from the engine's layout: its top-left corner relative to the
// folder card's, its size at peek scale and its tilt in degrees.
export interface PeekCard {
  readonly id: string;
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
  readonly tilt: number;
}

export interface PeekLayout {
  readonly cards: readonly PeekCard[];
  // The area the peek and the folder card cover together, relative to the folder card.
  readonly bounds: { x: number; y: number; width: number; height: number };
}

// The scale peeked cards are drawn at.
export const PEEK_SCALE = 0.6;

// Screen pixels the peek keeps from the view's edges before the view moves to show it.
const PEEK_MARGIN = 24;

export type PeekPan =
  | { readonly kind: "none" }
  // Centre the view on this canvas point at the current zoom.
  | { readonly kind: "center"; readonly x: number; readonly y: number }
  // Fit the area (canvas units) in view.
  | { readonly kind: "fit" };

// How the view moves so that an opened peek can be seen: not at all when `area` (canvas
// units) is on screen with a margin; centred on it at the same zoom when it fits in 90 % of
// the view's width and 85 % of its height; else fitted.
export function peekPan(
  area: { x: number; y: number; width: number; height: number },
  viewport: { x: number; y: number; zoom: number },
  view: { width: number; height: number },
): PeekPan {
  const { zoom } = viewport;
  const left = area.x * zoom + viewport.x;
  const top = area.y * zoom + viewport.y;
  const width = area.width * zoom;
  const height = area.height * zoom;
  if (
    left >= PEEK_MARGIN &&
    top >= PEEK_MARGIN &&
    left + width <= view.width - PEEK_MARGIN &&
    top + height <= view.height - PEEK_MARGIN
  ) {
    return { kind: "none" };
  }
  if (width <= 0.9 * view.width && height <= 0.85 * view.height) {
    return { kind: "center", x: area.x + area.width / 2, y: area.y + area.height / 2 };
  }
  return { kind: "fit" };
}

// What a click on a peeked card does: stickies and text cards are edited in place; a folder
// opens as the canvas; a note opens for reading and writing; a link opens its address in a
// new window; the others open where they lie (the folder's canvas, revealing them).
export type PeekClick = "edit" | "folder" | "note" | "link" | "reveal";

export function peekClick(child: CanvasChild): PeekClick {
  if (child.kind === "canvas") return "folder";
  if (child.collapsed !== true) {
    const type = child.xynode.type;
    if (type === "sticky" || type === "text") return "edit";
  }
  if (child.xynode.type === "blockNote") return "note";
  if (child.xynode.type === "link") {
    const url = child.xynode.data.url;
    if (typeof url === "string" && isWebAddress(url)) return "link";
  }
  return "reveal";
}

// The longest a peek waits for its pictures before it shows without them.
const PICTURE_WAIT_MS = 1500;

// Loads and decodes the first picture each peeked image or file card draws, so the peek opens
// with its pictures in place. Never fails: a picture that does not load is the card's concern.
export async function loadPeekPictures(
  children: readonly CanvasChild[],
  layout: PeekLayout,
): Promise<void> {
  const peeked = new Set(layout.cards.map((card) => card.id));
  const ids = children.flatMap((child) => {
    if (!peeked.has(child.id) || child.kind === "canvas" || child.collapsed === true) return [];
    const { type, data } = child.xynode;
    if (type === "image") return cardPictures(data).ids.slice(0, 1);
    if (type === "file" && typeof data.thumbnailId === "string") return [data.thumbnailId];
    return [];
  });
  if (ids.length === 0) return;
  const decoded = Promise.all(
    ids.map((id) => {
      const picture = new Image();
      picture.decoding = "async";
      picture.src = assetUrl(id);
      return picture.decode().catch(() => undefined);
    }),
  );
  await Promise.race([decoded, new Promise((resolve) => setTimeout(resolve, PICTURE_WAIT_MS))]);
}
