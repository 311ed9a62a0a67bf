import { WINDOW_TIMERS, type Timers } from "./timers";

// A long press: this long without moving more than LONG_PRESS_SLOP pixels (touch only).
export const LONG_PRESS_MS = 500;
export const LONG_PRESS_SLOP = 10;
// After a long press, the click the lifted finger makes is swallowed for this long.
export const SWALLOW_CLICK_MS = 800;

// A card tapped on a touch screen joins the selection, or leaves it, starting from the
// selection as it was when the finger went down.
export function tapToggle(before: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(before);
  if (!next.delete(id)) next.add(id);
  return next;
}

// Whether a card of this kind opens the context menu: never folder and file cards on touch
// screens or in windows at most 768 pixels wide.
export function cardOpensMenu(
  kind: string,
  input: { coarse: boolean; windowWidth: number },
): boolean {
  if (kind !== "folder" && kind !== "file") return true;
  return !input.coarse && input.windowWidth > 768;
}

interface Point {
  x: number;
  y: number;
}

// Tells a long press of one touch apart from a tap or a drag: `fire` runs once the finger has
// stayed LONG_PRESS_MS within LONG_PRESS_SLOP pixels of where it went down. After it fired,
// `swallows` says whether a click now is the one the lifted finger makes.
export class LongPress {
  private timer: unknown = null;
  private start: Point | null = null;
  private firedAt = -Infinity;

  constructor(
    private readonly fire: (at: Point) => void,
    private readonly timers: Timers = WINDOW_TIMERS,
    private readonly now: () => number = () => performance.now(),
  ) {}

  down(at: Point): void {
    this.cancel();
    this.start = at;
    this.timer = this.timers.set(() => {
      this.timer = null;
      this.firedAt = this.now();
      this.fire(at);
    }, LONG_PRESS_MS);
  }

  move(at: Point): void {
    if (this.start === null || this.timer === null) return;
    if (Math.hypot(at.x - this.start.x, at.y - this.start.y) > LONG_PRESS_SLOP) this.cancel();
  }

  cancel(): void {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
    this.start = null;
  }

  swallows(): boolean {
    return this.now() - this.firedAt <= SWALLOW_CLICK_MS;
  }
}
