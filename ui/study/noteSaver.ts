import { WINDOW_TIMERS, type Timers } from "../canvas/timers";
import type { NoteBlocks } from "./noteBlocks";

// How long typing must pause before the change is sent.
export const NOTE_SAVE_DELAY_MS = 300;

export interface NoteSaverOptions {
  noteId: string;
  // Sends {id, blocks} to the engine, which derives the Markdown, plain text, links and preview
  // itself.
  save(args: { id: string; blocks: NoteBlocks }): Promise<unknown>;
  // A read-only editor never saves: changes are ignored.
  readOnly?: boolean;
  delayMs?: number;
  timers?: Timers;
  // Told after each save the engine took, and after each one it refused.
  onSaved?(): void;
  onSaveFailed?(error: unknown): void;
}

// One open note's pending change: at most one block list and one timer. A change (re)starts the
// timer; the timer or a flush sends the pending blocks, in a microtask of its own so a flush
// called from inside the editor's change handling never sends from within it.
// A change's blocks, or how to read them: converting the editor's document into blocks costs
// time in proportion to the whole note, so it is done once per save rather than per key.
export type PendingBlocks = NoteBlocks | (() => NoteBlocks);

export class NoteSaver {
  private pending: PendingBlocks | null = null;
  private timer: unknown = undefined;
  private readonly delayMs: number;
  private readonly timers: Timers;

  constructor(private readonly options: NoteSaverOptions) {
    this.delayMs = options.delayMs ?? NOTE_SAVE_DELAY_MS;
    this.timers = options.timers ?? WINDOW_TIMERS;
  }

  get hasPending(): boolean {
    return this.pending !== null;
  }

  // The editor's content changed to `blocks` (read when the change is sent).
  changed(blocks: PendingBlocks): void {
    if (this.options.readOnly === true) return;
    this.pending = blocks;
    this.cancelTimer();
    this.timer = this.timers.set(() => {
      this.timer = undefined;
      // Nobody waits for a timer's save: a failure is told through onSaveFailed.
      this.flush().catch(() => undefined);
    }, this.delayMs);
  }

  // Sends the pending change now; resolves or rejects with the save's outcome (resolves at once
  // when nothing is pending). A save that failed leaves its blocks pending again unless a newer
  // change came meanwhile, so the next flush (closing the note, leaving the page) tries again.
  flush(): Promise<void> {
    this.cancelTimer();
    const change = this.pending;
    if (change === null) return Promise.resolve();
    this.pending = null;
    const { noteId, save } = this.options;
    let blocks: NoteBlocks | undefined;
    return Promise.resolve()
      .then(() => {
        blocks = typeof change === "function" ? change() : change;
        return save({ id: noteId, blocks });
      })
      .then(
        () => {
          this.options.onSaved?.();
        },
        (error: unknown) => {
          this.pending ??= blocks ?? change;
          this.options.onSaveFailed?.(error);
          throw error;
        },
      );
  }

  private cancelTimer(): void {
    if (this.timer === undefined) return;
    this.timers.clear(this.timer);
    this.timer = undefined;
  }
}
