import { describe, expect, test } from "vitest";
import { BridgeClient } from "../bridge/client";
import type { Transport, TransportHandlers } from "../bridge/transport";
import { WorkspaceStore } from "./workspaceStore";

// An engine stand-in: answers commands from a table and can send events.
class FakeEngine implements Transport {
  handlers: TransportHandlers | null = null;
  open = false;
  commands: string[] = [];
  // Events sent just before the reply of the named command (as the engine would).
  eventsBefore = new Map<string, unknown[]>();
  constructor(private readonly answers: Record<string, () => unknown>) {}
  start(handlers: TransportHandlers) {
    this.handlers = handlers;
    this.open = true;
    handlers.onOpen(false);
  }
  send(text: string) {
    const { id, cmd } = JSON.parse(text) as { id: number; cmd: string };
    this.commands.push(cmd);
    // Each message in a task of its own, as a socket delivers them.
    setTimeout(() => {
      for (const event of this.eventsBefore.get(cmd) ?? []) this.emit(event);
      const answer = this.answers[cmd];
      const reply =
        answer === undefined
          ? { id, ok: false, error: `Unknown command ${cmd}` }
          : { id, ok: true, result: answer() };
      this.handlers?.onMessage(JSON.stringify(reply));
    }, 0);
  }
  emit(message: unknown) {
    this.handlers?.onMessage(JSON.stringify(message));
  }
  isOpen() {
    return this.open;
  }
  stop() {}
}

const root = (items: unknown[]) => ({
  id: "root",
  name: "Home",
  kind: "canvas",
  xynode: { id: "root", type: "canvas", position: { x: 0, y: 0 }, data: {} },
  items,
  edges: [],
});
const sticky = (id: string, x: number) => ({
  id,
  name: "",
  kind: "node",
  xynode: { id, type: "sticky", position: { x, y: 0 }, data: { text: id } },
});

function setup(items: unknown[] = [sticky("a", 0)], seq = 1) {
  let document = { documentId: "doc", version: 1, root: root(items), seq };
  const engine = new FakeEngine({
    "space.open": () => ({ documentId: "doc", status: { error: null } }),
    "document.snapshot": () => document,
    "notes.index": () => ({ n1: { preview: "Hello", plainText: "Hello" } }),
    "history.state": () => ({ canUndo: true, canRedo: false }),
  });
  const client = new BridgeClient(engine);
  const store = new WorkspaceStore();
  store.attach(client);
  client.start();
  return {
    engine,
    client,
    store,
    setDocument: (next: unknown[], nextSeq = seq) => {
      document = { documentId: "doc", version: 1, root: root(next), seq: nextSeq };
    },
  };
}

const movePatch = (x: number, seq?: number) => ({
  event: "document.patch",
  data: {
    seq,
    documentId: "doc",
    canvases: [],
    items: [{ ...sticky("a", x), parentId: "root" }],
    removed: [],
  },
});

describe("WorkspaceStore", () => {
  test("load opens the space and reads the document, notes and undo state", async () => {
    const { client, store, engine } = setup();
    await store.load(client);
    const state = store.getState();
    expect(engine.commands[0]).toBe("space.open");
    expect(state.loaded).toBe(true);
    expect(state.mirror.items.get("a")?.xynode.position.x).toBe(0);
    expect(state.notes.n1?.preview).toBe("Hello");
    expect(state.history).toEqual({ canUndo: true, canRedo: false });
  });

  test("patches after the snapshot are applied; those before it are already in it", async () => {
    const { client, store, engine } = setup();
    engine.eventsBefore.set("document.snapshot", [movePatch(999, 1)]);
    await store.load(client);
    // The fake's snapshot (seq 1) does not hold 999: had patch 1 been applied, it would show.
    expect(store.getState().mirror.items.get("a")?.xynode.position.x).toBe(0);
    engine.emit(movePatch(40, 2));
    expect(store.getState().mirror.items.get("a")?.xynode.position.x).toBe(40);
  });

  test("a change made between the snapshot and the last reply of the load is kept", async () => {
    const { client, store, engine } = setup();
    // Another tab moves the card after the snapshot was answered, before notes.index is.
    engine.eventsBefore.set("notes.index", [movePatch(70, 2)]);
    await store.load(client);
    expect(store.getState().mirror.items.get("a")?.xynode.position.x).toBe(70);
    engine.emit(movePatch(80, 3));
    expect(store.getState().mirror.items.get("a")?.xynode.position.x).toBe(80);
  });

  test("notes index changes are followed; those the index read includes are not applied twice", async () => {
    const { client, store, engine } = setup();
    const notesChange = (changed: Record<string, unknown>, removed: string[] = []) => ({
      event: "notes.changed",
      data: { changed, removed },
    });
    // Before the index reply: an older state the reply already includes (and supersedes).
    engine.eventsBefore.set("notes.index", [notesChange({ n1: { preview: "Old" } })]);
    // After it, before the load ends: a newer change that the reply does not hold.
    engine.eventsBefore.set("history.state", [notesChange({ n2: { preview: "Copy" } })]);
    await store.load(client);
    expect(store.getState().notes.n1?.preview).toBe("Hello");
    expect(store.getState().notes.n2?.preview).toBe("Copy");

    engine.emit(notesChange({ n1: { preview: "Edited" } }, ["n2"]));
    expect(store.getState().notes.n1?.preview).toBe("Edited");
    expect(store.getState().notes.n2).toBeUndefined();
  });

  test("a missed patch makes the store read the document again", async () => {
    const { client, store, engine, setDocument } = setup();
    await store.load(client);
    setDocument([sticky("a", 500)], 3);
    engine.emit(movePatch(60, 3)); // patch 2 never arrived
    await new Promise((resolve) => setTimeout(resolve, 0));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(engine.commands.filter((c) => c === "document.snapshot")).toHaveLength(2);
    expect(store.getState().mirror.items.get("a")?.xynode.position.x).toBe(500);
    engine.emit(movePatch(61, 4));
    expect(store.getState().mirror.items.get("a")?.xynode.position.x).toBe(61);
  });

  test("status and history events update the state; repeats notify nobody", async () => {
    const { client, store, engine } = setup();
    await store.load(client);
    let notified = 0;
    store.subscribe(() => notified++);
    engine.emit({ event: "session.status", data: { error: "Disk full" } });
    engine.emit({ event: "session.status", data: { error: "Disk full" } });
    engine.emit({ event: "history.state", data: { canUndo: false, canRedo: true } });
    expect(store.getState().status.error).toBe("Disk full");
    expect(store.getState().history).toEqual({ canUndo: false, canRedo: true });
    expect(notified).toBe(2);
  });

  test("a reconnect reads the snapshot again", async () => {
    const { client, store, engine, setDocument } = setup();
    await store.load(client);
    setDocument([sticky("a", 0), sticky("b", 5)]);
    engine.handlers?.onClose();
    expect(store.getState().connected).toBe(false);
    engine.handlers?.onOpen(true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(store.getState().connected).toBe(true);
    expect(store.getState().mirror.items.has("b")).toBe(true);
  });

  test("a failed open is kept for the view to show", async () => {
    const engine = new FakeEngine({});
    const client = new BridgeClient(engine);
    const store = new WorkspaceStore();
    client.start();
    await store.load(client);
    expect(store.getState().loaded).toBe(false);
    expect(store.getState().openError).toHaveProperty("message", "Unknown command space.open");
  });
});
