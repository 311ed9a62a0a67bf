// Cards become view elements a batch per frame. When the view zooms in from far out, the
// region of cards handed to the view grows from none to thousands at once; mounting them all
// in one frame stalled the screen for seconds. Each frame admits at most a budget of new
// cards, closest to the view's centre first, so what is on screen fills in first; the cards
// still waiting are drawn as boxes meanwhile.
import type { CanvasChild } from "../storage/records";
import { cardSize } from "./cardLook";

// New card elements per frame: a card costs about a millisecond to mount on a slow machine.
export const STAGE_BUDGET = 40;

export interface Staged {
  // Ids of the wanted cards that are view elements this frame.
  admitted: ReadonlySet<string>;
  // Wanted cards still waiting, closest first.
  pending: CanvasChild[];
}

function distance(child: CanvasChild, center: { x: number; y: number }): number {
  const { x, y } = child.xynode.position;
  const size = cardSize(child);
  const dx = x + size.width / 2 - center.x;
  const dy = y + size.height / 2 - center.y;
  return dx * dx + dy * dy;
}

// The next frame's cards: those of `before` still wanted stay, then up to `budget` more of
// `wanted`, the closest to `center` (canvas units) first.
export function stageCards(
  wanted: readonly CanvasChild[],
  before: ReadonlySet<string>,
  center: { x: number; y: number },
  budget: number = STAGE_BUDGET,
): Staged {
  const admitted = new Set<string>();
  const waiting: CanvasChild[] = [];
  for (const child of wanted) {
    if (before.has(child.id)) admitted.add(child.id);
    else waiting.push(child);
  }
  if (waiting.length > budget) {
    const keyed = waiting.map((child) => ({ child, key: distance(child, center) }));
    keyed.sort((a, b) => a.key - b.key);
    for (let index = 0; index < keyed.length; index += 1) waiting[index] = keyed[index]!.child;
  }
  for (const child of waiting.slice(0, budget)) admitted.add(child.id);
  return { admitted, pending: waiting.slice(budget) };
}
