// Cards become view elements a batch per frame. When the view zooms in from far out, the
// region of cards handed to the view grows from none to thousands at once; mounting them all
// in one frame stalled the screen for seconds. Each frame admits at most a budget of new
// cards, closest to the view's centre first, so what is on screen fills in first; the cards
// still waiting are drawn as boxes meanwhile. The budget follows how long the last batch's
// frame took, so a slow machine gets smaller batches and a fast one fills in sooner.
import type { CanvasChild } from "../storage/records";
import { cardSize } from "./cardSizes";

export const BUDGET_START = 16;
export const BUDGET_MIN = 6;
export const BUDGET_MAX = 48;
// A frame that mounts cards should stay well under this; the budget shrinks above it and grows
// when frames are much shorter.
export const STAGED_FRAME_MS = 50;

// The next batch's size after a batch of `budget` cards whose frame took `frameMs`.
export function nextBudget(budget: number, frameMs: number): number {
  if (frameMs > STAGED_FRAME_MS) {
    return Math.max(BUDGET_MIN, Math.floor((budget * STAGED_FRAME_MS) / frameMs));
  }
  if (frameMs < STAGED_FRAME_MS / 2) return Math.min(BUDGET_MAX, Math.ceil(budget * 1.5));
  return budget;
}

// `cards` ordered by the distance of their centres from `center` (canvas units), nearest first.
export function nearestFirst(
  cards: readonly CanvasChild[],
  center: { x: number; y: number },
): CanvasChild[] {
  const keyed = cards.map((child) => {
    const { x, y } = child.xynode.position;
    const size = cardSize(child);
    const dx = x + size.width / 2 - center.x;
    const dy = y + size.height / 2 - center.y;
    return { child, key: dx * dx + dy * dy };
  });
  keyed.sort((a, b) => a.key - b.key);
  return keyed.map(({ child }) => child);
}

export interface Staged {
  // Ids of the wanted cards that are view elements this frame.
  admitted: ReadonlySet<string>;
  // Wanted cards still waiting, in the order they will join.
  pending: CanvasChild[];
}

// The next frame's cards: those of `before` still wanted stay, then up to `budget` more of
// `wanted` (already in the order they should join).
export function stageCards(
  wanted: readonly CanvasChild[],
  before: ReadonlySet<string>,
  budget: number,
): Staged {
  const admitted = new Set<string>();
  const pending: CanvasChild[] = [];
  let room = budget;
  for (const child of wanted) {
    if (before.has(child.id)) admitted.add(child.id);
    else if (room > 0) {
      admitted.add(child.id);
      room -= 1;
    } else pending.push(child);
  }
  return { admitted, pending };
}
