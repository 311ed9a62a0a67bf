import { WINDOW_TIMERS, type Timers } from "./timers";

// Arrow keys move the selected cards a few units per press (the graph view's keyboard
// nudging). Like a drag, a burst of presses is drawn at once and committed once: when no
// press followed for NUDGE_QUIET_MS, or earlier when something else needs the engine to hold
// the moves first (undo, a drag, leaving the canvas).
export const NUDGE_QUIET_MS = 500;

export class NudgeBurst {
  private readonly ids = new Set<string>();
  private timer: unknown = null;

  // `commit` receives the ids moved during the burst, once per burst.
  constructor(
    private readonly commit: (ids: string[]) => void,
    private readonly timers: Timers = WINDOW_TIMERS,
    private readonly quietMs: number = NUDGE_QUIET_MS,
  ) {}

  // Cards moved by one key press: the burst goes on.
  nudged(ids: Iterable<string>): void {
    for (const id of ids) this.ids.add(id);
    if (this.ids.size === 0) return;
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = this.timers.set(() => this.flush(), this.quietMs);
  }

  // Commits the burst now, if one is open.
  flush(): void {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
    if (this.ids.size === 0) return;
    const ids = [...this.ids];
    this.ids.clear();
    this.commit(ids);
  }

  get pending(): boolean {
    return this.ids.size > 0;
  }
}
