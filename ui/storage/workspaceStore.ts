import type { BridgeClient } from "../bridge/client";
import { applyPatch, EMPTY_MIRROR, mirrorFromDocument, type Mirror } from "./mirror";
import type {
  DocumentPatch,
  HistoryState,
  NoteIndexEntry,
  SessionStatus,
  WorkspaceDocument,
} from "./records";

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
  // While a snapshot is being read, patches are dropped: they are already in it (events and
  // replies leave the engine in order on one channel).
  private reading = false;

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
    if (this.reading || !this.state.loaded) return;
    const mirror = applyPatch(this.state.mirror, patch);
    if (mirror !== this.state.mirror) this.set({ mirror });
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
    this.reading = true;
    try {
      // Marks on the page's timeline, for the interface benchmark's breakdown.
      performance.mark("orvane:open-start");
      // Sent together: the engine runs them in order, and every command but space.open waits
      // for the space to be open, so the reads need no round trip of their own.
      const [opened, document, notes, history] = await Promise.all([
        client.invoke<{ documentId: string; status: SessionStatus }>("space.open"),
        client.invoke<WorkspaceDocument>("document.snapshot"),
        client.invoke<Record<string, NoteIndexEntry>>("notes.index"),
        client.invoke<HistoryState>("history.state"),
      ]);
      performance.mark("orvane:document-read");
      this.reading = false;
      this.set({
        loaded: true,
        openError: null,
        mirror: mirrorFromDocument(document),
        notes: notes ?? {},
        history,
        status: opened.status ?? { error: null },
      });
    } catch (error) {
      this.reading = false;
      this.set({ openError: error });
    }
  }

  // Reads the notes' index again: after a command that made notes the document's patches do
  // not describe (copies made by a duplicate). A failure keeps the index as it was.
  async refreshNotes(client: BridgeClient): Promise<void> {
    try {
      const notes = await client.invoke<Record<string, NoteIndexEntry>>("notes.index");
      if (this.state.loaded) this.set({ notes: notes ?? {} });
    } catch (error) {
      console.warn("Reading the notes' index failed", error);
    }
  }

  // Follows the engine's events and the connection; returns the function that stops it.
  attach(client: BridgeClient): () => void {
    const offs = [
      client.on("document.patch", (data) => this.applyPatch(data as DocumentPatch)),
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
