// Where a card's toolbar goes: above the card when it fits there, else below, never over the
// card itself when either side has room, clear of the panels floating on the canvas (the tool
// bar, notices), and always inside the view. Pure, in the view's pixel coordinates (origin at the
// canvas element's top left), so the rules are tested without a browser.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface PlacementInput {
  // The card on screen (after pan and zoom).
  card: Box;
  // The toolbar's own size.
  toolbar: { width: number; height: number };
  // The canvas element's size.
  view: { width: number; height: number };
  // Panels the toolbar must not cover.
  obstacles: readonly Box[];
  // Between the card and the toolbar.
  gap: number;
  // Kept free along the view's edges.
  margin: number;
  // The side tried first (default above the card).
  prefer?: ToolbarSide;
}

export type ToolbarSide = "top" | "bottom";

export interface Placement {
  side: ToolbarSide;
  // The toolbar's top-left corner.
  left: number;
  top: number;
}

function overlaps(a: Box, b: Box): boolean {
  return (
    a.left < b.left + b.width &&
    b.left < a.left + a.width &&
    a.top < b.top + b.height &&
    b.top < a.top + a.height
  );
}

function clamp(value: number, low: number, high: number): number {
  // A toolbar wider than the view keeps its start edge visible.
  return high < low ? low : Math.min(Math.max(value, low), high);
}

export function placeToolbar(input: PlacementInput): Placement {
  const { card, toolbar, view, obstacles, gap, margin, prefer = "top" } = input;
  const left = clamp(
    card.left + card.width / 2 - toolbar.width / 2,
    margin,
    view.width - margin - toolbar.width,
  );
  const topOf = (side: ToolbarSide) =>
    side === "top" ? card.top - gap - toolbar.height : card.top + card.height + gap;
  const fits = (side: ToolbarSide) => {
    const top = topOf(side);
    if (top < margin || top + toolbar.height > view.height - margin) return false;
    const box = { left, top, width: toolbar.width, height: toolbar.height };
    return !obstacles.some((obstacle) => overlaps(box, obstacle));
  };
  const order: readonly ToolbarSide[] = prefer === "top" ? ["top", "bottom"] : ["bottom", "top"];
  for (const side of order) {
    if (fits(side)) return { side, left, top: topOf(side) };
  }
  // Neither side is free: the side with more room, pulled into the view. It may then cover part
  // of a card taller than the view, which nothing can avoid.
  const above = card.top - margin;
  const below = view.height - margin - (card.top + card.height);
  const side: ToolbarSide = above >= below ? "top" : "bottom";
  return {
    side,
    left,
    top: clamp(topOf(side), margin, view.height - margin - toolbar.height),
  };
}
