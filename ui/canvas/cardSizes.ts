// The boxes cards take on their canvas, as pure functions of their records.
import type { CanvasChild } from "../storage/records";

export interface Size {
  width: number;
  height: number;
}

export const DEFAULT_SIZES: Readonly<Record<string, Size>> = {
  blockNote: { width: 160, height: 226 },
  image: { width: 320, height: 240 },
  file: { width: 240, height: 88 },
  excerpt: { width: 260, height: 96 },
  link: { width: 300, height: 260 },
  text: { width: 260, height: 56 },
  sticky: { width: 200, height: 200 },
  arrow: { width: 160, height: 40 },
  section: { width: 720, height: 480 },
  canvas: { width: 240, height: 200 },
};
export const COLLAPSED_SIZE: Size = { width: 268, height: 64 };
const FALLBACK_SIZE: Size = { width: 200, height: 120 };

// Kinds whose height follows their content and is never stored.
const CONTENT_HEIGHT = new Set(["text", "excerpt"]);

// The box a card takes on its canvas: fixed sizes for folders, collapsed cards and notes; else
// the stored size, then the size last measured, then the kind's default.
export function cardSize(child: CanvasChild): Size {
  if (child.kind === "canvas") return DEFAULT_SIZES.canvas!;
  if (child.collapsed === true) return COLLAPSED_SIZE;
  const type = child.xynode.type;
  if (type === "blockNote") return DEFAULT_SIZES.blockNote!;
  const fallback = DEFAULT_SIZES[type] ?? FALLBACK_SIZE;
  const { width, height, measured } = child.xynode;
  const pick = (stored: number | undefined, seen: number | undefined, otherwise: number) =>
    stored !== undefined && stored > 0 ? stored : seen !== undefined && seen > 0 ? seen : otherwise;
  return {
    width: pick(width, measured?.width, fallback.width),
    height: CONTENT_HEIGHT.has(type)
      ? pick(undefined, measured?.height, fallback.height)
      : pick(height, measured?.height, fallback.height),
  };
}

export function hasContentHeight(type: string): boolean {
  return CONTENT_HEIGHT.has(type);
}
