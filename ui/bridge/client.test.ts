import { describe, expect, test } from "vitest";
import {
  BridgeClient,
  BridgeError,
  CONNECTION_LOST,
  NO_ANSWER,
  ORVANE_RESTARTED,
  utf8Length,
} from "./client";
import { NativeTransport } from "./nativeTransport";
import {
  reconnectDelay,
  WebSocketTransport,
  type ProbeResult,
  type SocketLike,
  type WebSocketTransportOptions,
} from "./webSocketTransport";

class FakeSocket implements SocketLike {
  readyState = 0;
  onopen: ((event: unknown) => void) | null = null;
  onclose: ((event: unknown) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  sent: string[] = [];
  send(text: string): void {
    if (this.readyState !== 1) throw new Error("not open");
    this.sent.push(text);
  }
  close(): void {
    this.drop();
  }
  open(): void {
    this.readyState = 1;
    this.onopen?.({});
  }
  drop(): void {
    this.readyState = 3;
    this.onclose?.({});
  }
  deliver(message: unknown): void {
    this.onmessage?.({ data: JSON.stringify(message) });
  }
  lastRequest(): { id: number; cmd: string; args: unknown } {
    return JSON.parse(this.sent[this.sent.length - 1] ?? "null");
  }
}

function setup(options: Partial<WebSocketTransportOptions> = {}) {
  const sockets: FakeSocket[] = [];
  const timers: { run: () => void; ms: number; cleared?: boolean }[] = [];
  const transport = new WebSocketTransport({
    ...options,
    url: "ws://test/bridge",
    createSocket: () => {
      const socket = new FakeSocket();
      sockets.push(socket);
      return socket;
    },
    setTimer: (run, ms) => {
      timers.push({ run, ms });
      return timers.length;
    },
    clearTimer: (timer) => {
      const entry = timers[(timer as number) - 1];
      if (entry !== undefined) entry.cleared = true;
    },
  });
  const replyTimers = new Map<number, { run: () => void; ms: number }>();
  let lastTimer = 0;
  const client = new BridgeClient(transport, {
    replyTimeoutMs: 1000,
    setTimer: (run, ms) => {
      lastTimer += 1;
      replyTimers.set(lastTimer, { run, ms });
      return lastTimer;
    },
    clearTimer: (handle) => replyTimers.delete(handle as number),
  });
  client.start();
  const current = () => sockets[sockets.length - 1]!;
  return { client, sockets, timers, current, replyTimers };
}

describe("BridgeClient reply timeout", () => {
  test("a request the engine never answers fails; answered ones stop their timer", async () => {
    const { client, current, replyTimers } = setup();
    const waiting = client.invoke("session.flush");
    // Time spent without a connection does not count.
    expect(replyTimers.size).toBe(0);
    current().open();
    const answered = client.invoke("session.status");
    current().deliver({ id: current().lastRequest().id, ok: true, result: 1 });
    await expect(answered).resolves.toBe(1);
    expect([...replyTimers.values()].map((t) => t.ms)).toEqual([1000]);
    for (const timer of [...replyTimers.values()]) timer.run();
    await expect(waiting).rejects.toEqual(new BridgeError(NO_ANSWER, "session.flush"));
  });
});

describe("BridgeClient over the WebSocket", () => {
  test("a request waits for the connection, then resolves with its result", async () => {
    const { client, current } = setup();
    const reply = client.invoke("space.open", { a: 1 });
    expect(current().sent).toEqual([]);
    current().open();
    const request = current().lastRequest();
    expect(request).toMatchObject({ cmd: "space.open", args: { a: 1 } });
    current().deliver({ id: request.id, ok: true, result: { documentId: "d" } });
    await expect(reply).resolves.toEqual({ documentId: "d" });
  });

  test("a failed command rejects with the engine's message", async () => {
    const { client, current } = setup();
    current().open();
    const reply = client.invoke("canvas.moveItems");
    current().deliver({ id: current().lastRequest().id, ok: false, error: "Unknown canvas." });
    await expect(reply).rejects.toEqual(new BridgeError("Unknown canvas.", "canvas.moveItems"));
    await expect(reply).rejects.toHaveProperty("message", "Unknown canvas.");
  });

  test("replies are matched by id, whatever their order", async () => {
    const { client, current } = setup();
    current().open();
    const first = client.invoke("a");
    const firstId = current().lastRequest().id;
    const second = client.invoke("b");
    const secondId = current().lastRequest().id;
    current().deliver({ id: secondId, ok: true, result: 2 });
    current().deliver({ id: firstId, ok: true, result: 1 });
    await expect(Promise.all([first, second])).resolves.toEqual([1, 2]);
  });

  test("events reach their subscribers until they unsubscribe", () => {
    const { client, current } = setup();
    current().open();
    const seen: unknown[] = [];
    const off = client.on("history.state", (data) => seen.push(data));
    client.on("other", () => seen.push("wrong"));
    current().deliver({ event: "history.state", data: { canUndo: true, canRedo: false } });
    off();
    current().deliver({ event: "history.state", data: { canUndo: false, canRedo: false } });
    expect(seen).toEqual([{ canUndo: true, canRedo: false }]);
  });

  test("unreadable messages are ignored", async () => {
    const { client, current } = setup();
    current().open();
    const reply = client.invoke("x");
    current().onmessage?.({ data: "{not json" });
    current().deliver({ id: current().lastRequest().id, ok: true });
    await expect(reply).resolves.toBeNull();
  });

  test("a lost connection fails requests in flight and reconnects with growing waits", async () => {
    const { client, current, sockets, timers } = setup();
    const states: unknown[] = [];
    client.onConnection((state) => states.push(state));
    current().open();
    const lost = client.invoke("canvas.addNote");
    current().drop();
    await expect(lost).rejects.toHaveProperty("message", CONNECTION_LOST);

    // Two failed attempts, then success.
    timers[0]!.run();
    current().drop();
    timers[1]!.run();
    current().drop();
    timers[2]!.run();
    const later = client.invoke("document.snapshot");
    current().open();
    expect(timers.map((timer) => timer.ms)).toEqual([250, 500, 1000]);
    expect(sockets).toHaveLength(4);
    expect(states).toEqual([
      { connected: true, reconnected: false },
      { connected: false, reconnected: false },
      { connected: true, reconnected: true },
    ]);
    expect(current().lastRequest().cmd).toBe("document.snapshot");
    current().deliver({ id: current().lastRequest().id, ok: true, result: "doc" });
    await expect(later).resolves.toBe("doc");
  });

  test("stop closes the socket and schedules no reconnect", () => {
    const { client, timers } = setup();
    client.stop();
    expect(timers).toEqual([]);
  });
});

describe("a restarted server", () => {
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  test("a handshake the server refuses stops the attempts and says how to reopen", async () => {
    const probes: ProbeResult[] = ["other", "refused"];
    const { client, current, sockets, timers } = setup({
      probe: () => Promise.resolve(probes.shift() ?? "refused"),
    });
    let refused = 0;
    client.onRefused(() => (refused += 1));
    current().open();
    current().drop(); // the server went away: an opened socket's loss asks nothing
    expect(probes).toHaveLength(2);
    timers[0]!.run();
    current().drop(); // not running yet: keep trying
    await settle();
    expect(refused).toBe(0);
    expect(timers[1]!.cleared).toBeUndefined();
    const waiting = client.invoke("document.snapshot").catch((error: unknown) => error);
    timers[1]!.run();
    current().drop(); // running again, with a new secret
    await settle();
    expect(refused).toBe(1);
    expect(timers[2]!.cleared).toBe(true);
    expect(await waiting).toHaveProperty("message", ORVANE_RESTARTED);
    await expect(client.invoke("document.snapshot")).rejects.toHaveProperty(
      "message",
      ORVANE_RESTARTED,
    );
    expect(sockets).toHaveLength(3);
  });

  test("a refusal learnt after a later attempt opened changes nothing", async () => {
    let answer: (result: ProbeResult) => void = () => {};
    const { client, current, timers } = setup({
      probe: () => new Promise((resolve) => (answer = resolve)),
    });
    let refused = 0;
    client.onRefused(() => (refused += 1));
    current().drop();
    timers[0]!.run();
    current().open();
    answer("refused");
    await settle();
    expect(refused).toBe(0);
    await expect(
      (async () => {
        const reply = client.invoke("history.state");
        current().deliver({ id: current().lastRequest().id, ok: true, result: 1 });
        return reply;
      })(),
    ).resolves.toBe(1);
  });
});

describe("requests larger than the transport takes", () => {
  test("are refused with the limit, and the connection stays", async () => {
    const { client, current } = setup({ maxMessageBytes: 1024 });
    current().open();
    const states: unknown[] = [];
    client.onConnection((state) => states.push(state));
    const big = client.invoke("canvas.commitText", { text: "é".repeat(600) });
    await expect(big).rejects.toBeInstanceOf(BridgeError);
    await expect(big).rejects.toHaveProperty(
      "message",
      "That is too large to send to Orvane: one change can be at most 1 KB.",
    );
    expect(current().sent).toEqual([]);
    // Just under the limit goes out.
    const fits = client.invoke("canvas.commitText", { text: "a".repeat(900) });
    expect(current().lastRequest().cmd).toBe("canvas.commitText");
    current().deliver({ id: current().lastRequest().id, ok: true, result: null });
    await expect(fits).resolves.toBeNull();
    expect(states).toEqual([]);
  });

  // A lone surrogate is sent as U+FFFD by the socket: three bytes.
  test.each([
    ["ascii", "abc", 3],
    ["two-byte", "\u00e9", 2],
    ["three-byte", "\u20ac", 3],
    ["surrogate pair", "\ud83d\ude00", 4],
    ["lone surrogate", "a\ud83d", 4],
  ])("utf8Length of %s", (_name, text, bytes) => {
    expect(utf8Length(text)).toBe(bytes);
    expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
  });
});

describe("reconnectDelay", () => {
  test.each([
    [0, 250],
    [1, 500],
    [4, 4000],
    [5, 5000],
    [30, 5000],
  ])("attempt %i waits %i ms", (attempt, ms) => {
    expect(reconnectDelay(attempt)).toBe(ms);
  });
});

describe("BridgeClient over the desktop handler", () => {
  function nativeSetup(invoke: (text: string) => Promise<string>) {
    const target = new EventTarget() as unknown as Window;
    const client = new BridgeClient(new NativeTransport({ invoke }, target));
    client.start();
    return { client, target };
  }

  test("replies come back through the handler's promise", async () => {
    const { client } = nativeSetup(async (text) => {
      const { id, cmd } = JSON.parse(text) as { id: number; cmd: string };
      return JSON.stringify({ id, ok: true, result: cmd });
    });
    await expect(client.invoke("history.undo")).resolves.toBe("history.undo");
  });

  test("a rejected handler call fails the request", async () => {
    const { client } = nativeSetup(async () => {
      throw new Error("handler gone");
    });
    await expect(client.invoke("x")).rejects.toHaveProperty("message", "Error: handler gone");
  });

  test("events arrive as orvane-event message events", () => {
    const { client, target } = nativeSetup(async () => "{}");
    const seen: unknown[] = [];
    client.on("session.status", (data) => seen.push(data));
    target.dispatchEvent(
      new MessageEvent("orvane-event", {
        data: JSON.stringify({ event: "session.status", data: { error: "Disk full" } }),
      }),
    );
    expect(seen).toEqual([{ error: "Disk full" }]);
  });
});
