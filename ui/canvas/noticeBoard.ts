import { WINDOW_TIMERS, type Timers } from "./timers";

// The canvas's notices. A passing notice (an action that failed) goes away by
// itself after NOTICE_MS, when a later action succeeds, on Escape or with its close button. A
// lasting notice (text kept for the user to restore or copy) stays until it is closed or one of
// its actions is taken: it is the only place that text still lives.
export const NOTICE_MS = 8000;

export interface NoticeAction {
  readonly label: string;
  readonly run: () => void;
  // The notice stays after this action (e.g. copying its text); others close it.
  readonly keep?: boolean;
}

export interface Notice {
  readonly id: number;
  readonly message: string;
  readonly lasting: boolean;
  readonly actions: readonly NoticeAction[];
}

export class NoticeBoard {
  private notices: readonly Notice[] = [];
  private nextId = 1;
  private timer: unknown = null;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly timers: Timers = WINDOW_TIMERS,
    private readonly lifetimeMs: number = NOTICE_MS,
  ) {}

  // Oldest first; at most one passing notice, after the lasting ones.
  getState = (): readonly Notice[] => this.notices;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  // A passing notice replaces the passing one shown; a lasting one is added to those shown.
  show(
    message: string,
    options: { lasting?: boolean; actions?: readonly NoticeAction[] } = {},
  ): number {
    const lasting = options.lasting === true;
    const id = this.nextId++;
    const notice: Notice = { id, message, lasting, actions: options.actions ?? [] };
    if (lasting) {
      const passing = this.notices.filter((shown) => !shown.lasting);
      this.set([...this.notices.filter((shown) => shown.lasting), notice, ...passing]);
    } else {
      this.clearTimer();
      this.set([...this.notices.filter((shown) => shown.lasting), notice]);
      this.timer = this.timers.set(() => this.dismiss(id), this.lifetimeMs);
    }
    return id;
  }

  // A later action succeeded: a passing failure notice is out of date.
  succeeded(): void {
    if (!this.notices.some((shown) => !shown.lasting)) return;
    this.clearTimer();
    this.set(this.notices.filter((shown) => shown.lasting));
  }

  // Escape: the passing notice goes; lasting ones stay (their text would be lost).
  escape(): void {
    this.succeeded();
  }

  // The close button, or an action taken.
  dismiss(id: number): void {
    const shown = this.notices.find((notice) => notice.id === id);
    if (shown === undefined) return;
    if (!shown.lasting) this.clearTimer();
    this.set(this.notices.filter((notice) => notice.id !== id));
  }

  private clearTimer(): void {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
  }

  private set(notices: readonly Notice[]): void {
    this.notices = notices;
    for (const listener of [...this.listeners]) listener();
  }
}
