import type { BridgeClient } from "../bridge/client";
import { applyPatch, EMPTY_MIRROR, mirrorFromDocument, type Mirror } from "./mirror";
import type {
  DocumentPatch,
  HistoryState,
  NoteIndexEntry,
  SessionStatus,
  WorkspaceDocument,
} from "./records";

// A change of the notes index as the engine sends it: whole entries of new or changed notes,
// and the ids of notes that left the index.
export interface NotesChange {
  changed: Readonly<Record<string, NoteIndexEntry>>;
  removed: readonly string[];
}

function withNotesChange(
  notes: Readonly<Record<string, NoteIndexEntry>>,
  change: NotesChange,
): Readonly<Record<string, NoteIndexEntry>> {
  const next = { ...notes, ...change.changed };
  for (const id of change.removed) delete next[id];
  return next;
}

export interface WorkspaceState {
  // False until the first snapshot has arrived.
  readonly loaded: boolean;
  // The failure that kept the space from opening, if any.
  readonly openError: unknown;
  readonly connected: boolean;
  // Orvane was restarted: this page's secret is no longer accepted, so it cannot reconnect.
  readonly restarted: boolean;
  readonly mirror: Mirror;
  readonly notes: Readonly<Record<string, NoteIndexEntry>>;
  readonly status: SessionStatus;
  readonly history: HistoryState;
}

const INITIAL: WorkspaceState = {
  loaded: false,
  openError: null,
  connected: false,
  restarted: false,
  mirror: EMPTY_MIRROR,
  notes: {},
  status: { error: null },
  history: { canUndo: false, canRedo: false },
};

// The open space as the interface sees it: the mirror kept current by the engine's events,
// the save status and the undo state. Views read it; only the engine changes it.
export class WorkspaceStore {
  private state: WorkspaceState = INITIAL;
  private readonly listeners = new Set<() => void>();
  // Patches are numbered by the engine. While a snapshot is being read they are kept: those
  // the snapshot includes (numbered up to its `seq`) are dropped once it arrives, the rest
  // applied in order. A gap in the numbers means a patch was missed, and the document is read
  // again rather than patched from a wrong base.
  private reading = false;
  private pending: DocumentPatch[] = [];
  private lastSeq: number | undefined = undefined;
  private client: BridgeClient | undefined = undefined;
  // A read was asked for while one was under way (or the one under way found a gap).
  private reloadRequested = false;
  // The notes index changes ("notes.changed", whole entries) heard while a read is under way:
  // undefined until the index itself has arrived (what came before it, it includes), then
  // those heard since, applied once the read is done.
  private notesAfterRead: NotesChange[] | undefined = undefined;

  getState = (): WorkspaceState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  private set(next: Partial<WorkspaceState>): void {
    this.state = { ...this.state, ...next };
    for (const listener of [...this.listeners]) listener();
  }

  applyPatch(patch: DocumentPatch): void {
    if (this.reading) {
      this.pending.push(patch);
      return;
    }
    if (!this.state.loaded) return;
    const mirror = this.patched(this.state.mirror, [patch]);
    if (mirror === undefined) {
      if (this.client !== undefined) void this.load(this.client);
      return;
    }
    if (mirror !== this.state.mirror) this.set({ mirror });
  }

  // `base` with the patches that follow lastSeq applied in order (lastSeq moves on), or
  // undefined when one is missing. Patches without a number (an engine that does not number
  // them) are applied as they come.
  private patched(base: Mirror, patches: readonly DocumentPatch[]): Mirror | undefined {
    let mirror = base;
    for (const patch of patches) {
      if (typeof patch.seq === "number" && this.lastSeq !== undefined) {
        if (patch.seq <= this.lastSeq) continue; // already included
        if (patch.seq !== this.lastSeq + 1) return undefined;
      }
      if (typeof patch.seq === "number") this.lastSeq = patch.seq;
      mirror = applyPatch(mirror, patch);
    }
    return mirror;
  }

  applyNotesChange(change: NotesChange): void {
    if (this.reading) {
      this.notesAfterRead?.push(change);
      return;
    }
    if (!this.state.loaded) return;
    this.set({ notes: withNotesChange(this.state.notes, change) });
  }

  setStatus(status: SessionStatus): void {
    if (status.error !== this.state.status.error) this.set({ status });
  }

  setHistory(history: HistoryState): void {
    if (
      history.canUndo !== this.state.history.canUndo ||
      history.canRedo !== this.state.history.canRedo
    ) {
      this.set({ history });
    }
  }

  setConnected(connected: boolean): void {
    if (connected !== this.state.connected) this.set({ connected });
  }

  // Opens the space and reads everything the views need. Called at start and after every
  // reconnect, so the mirror is whole again.
  async load(client: BridgeClient): Promise<void> {
    this.client = client;
    if (this.reading) {
      this.reloadRequested = true;
      return;
    }
    this.reading = true;
    this.pending = [];
    this.notesAfterRead = undefined;
    try {
      // Marks on the page's timeline, for the interface benchmark's breakdown.
      performance.mark("orvane:open-start");
      // Sent together: the engine runs them in order, and every command but space.open waits
      // for the space to be open, so the reads need no round trip of their own.
      const [opened, document, notes, history] = await Promise.all([
        client.invoke<{ documentId: string; status: SessionStatus }>("space.open"),
        client.invoke<WorkspaceDocument & { seq?: number }>("document.snapshot"),
        client.invoke<Record<string, NoteIndexEntry>>("notes.index").then((index) => {
          this.notesAfterRead = [];
          return index;
        }),
        client.invoke<HistoryState>("history.state"),
      ]);
      performance.mark("orvane:document-read");
      this.reading = false;
      this.lastSeq = typeof document.seq === "number" ? document.seq : undefined;
      const pending = this.pending;
      this.pending = [];
      const mirror = this.patched(mirrorFromDocument(document), pending);
      if (mirror === undefined) this.reloadRequested = true;
      const notesAfter = this.notesAfterRead ?? [];
      this.notesAfterRead = undefined;
      this.set({
        loaded: true,
        openError: null,
        mirror: mirror ?? mirrorFromDocument(document),
        notes: notesAfter.reduce(withNotesChange, notes ?? {}),
        history,
        status: opened.status ?? { error: null },
      });
    } catch (error) {
      this.reading = false;
      this.pending = [];
      this.set({ openError: error });
    }
    if (this.reloadRequested) {
      this.reloadRequested = false;
      await this.load(client);
    }
  }

  // Follows the engine's events and the connection; returns the function that stops it.
  attach(client: BridgeClient): () => void {
    const offs = [
      client.on("document.patch", (data) => this.applyPatch(data as DocumentPatch)),
      client.on("notes.changed", (data) => this.applyNotesChange(data as NotesChange)),
      client.on("session.status", (data) => this.setStatus(data as SessionStatus)),
      client.on("history.state", (data) => this.setHistory(data as HistoryState)),
      client.onRefused(() => this.set({ restarted: true })),
      client.onConnection(({ connected, reconnected }) => {
        this.setConnected(connected);
        if (reconnected) void this.load(client);
      }),
    ];
    return () => offs.forEach((off) => off());
  }
}
