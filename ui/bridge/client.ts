import { NativeTransport } from "./nativeTransport";
import type { Transport } from "./transport";
import { probeServer, SERVE_MAX_MESSAGE_BYTES, WebSocketTransport } from "./webSocketTransport";

// A failed command: `message` is the engine's one plain message.
export class BridgeError extends Error {
  constructor(
    message: string,
    readonly command: string,
  ) {
    super(message);
    this.name = "BridgeError";
  }
}

export const CONNECTION_LOST = "The connection to Orvane was lost.";
export const NO_ANSWER = "Orvane did not answer in time. Try again.";

// How long a request sent to the engine may wait for its answer. The engine answers every
// request, also one it had to drop; this bounds what a stuck engine can do to the page.
export const DEFAULT_REPLY_TIMEOUT_MS = 120_000;

export interface BridgeClientOptions {
  replyTimeoutMs?: number;
  // Timers, replaceable in tests.
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export const ORVANE_RESTARTED =
  "Orvane was restarted, so this page can no longer reach it. Open the address Orvane printed when it started.";

// A request text longer than the transport carries: refused here, with the limit, because the
// other end would drop the whole connection (and every request in flight) instead.
export function tooLargeMessage(limitBytes: number): string {
  const mb = limitBytes / (1024 * 1024);
  const limit = Number.isInteger(mb) ? `${mb} MB` : `${Math.round(limitBytes / 1024)} KB`;
  return `That is too large to send to Orvane: one change can be at most ${limit}.`;
}

// The UTF-8 length of `text`, counted without encoding it.
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let index = 0; index < text.length; index += 1) {
    const code = text.charCodeAt(index);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code <= 0xdbff && index + 1 < text.length) {
      const next = text.charCodeAt(index + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        index += 1;
      } else {
        bytes += 3;
      }
    } else bytes += 3;
  }
  return bytes;
}

type EventHandler = (data: unknown) => void;
type ConnectionHandler = (state: { connected: boolean; reconnected: boolean }) => void;

interface Pending {
  command: string;
  text: string;
  resolve: (result: unknown) => void;
  reject: (error: BridgeError) => void;
  timer?: unknown;
}

// The one client of the engine's command table, over whichever transport the page has.
// Requests made while the connection is down wait for it; requests in flight when it drops
// fail (the engine may or may not have run them, so they are not sent twice).
export class BridgeClient {
  private nextId = 1;
  private readonly inFlight = new Map<number, Pending>();
  private readonly waiting: number[] = [];
  private readonly waitingRequests = new Map<number, Pending>();
  private readonly eventHandlers = new Map<string, Set<EventHandler>>();
  private readonly connectionHandlers = new Set<ConnectionHandler>();
  private readonly refusedHandlers = new Set<() => void>();
  private refused = false;
  private started = false;

  private readonly replyTimeoutMs: number;
  private readonly setTimer: (run: () => void, ms: number) => unknown;
  private readonly clearTimer: (handle: unknown) => void;

  constructor(
    private readonly transport: Transport,
    options: BridgeClientOptions = {},
  ) {
    this.replyTimeoutMs = options.replyTimeoutMs ?? DEFAULT_REPLY_TIMEOUT_MS;
    this.setTimer = options.setTimer ?? ((run, ms) => setTimeout(run, ms));
    this.clearTimer =
      options.clearTimer ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    this.transport.start({
      onMessage: (text) => this.receive(text),
      onOpen: (reconnected) => {
        this.flush();
        for (const handler of [...this.connectionHandlers]) {
          handler({ connected: true, reconnected });
        }
      },
      onClose: () => {
        const lost = [...this.inFlight.values()];
        this.inFlight.clear();
        for (const pending of lost) {
          this.clearTimer(pending.timer);
          pending.reject(new BridgeError(CONNECTION_LOST, pending.command));
        }
        for (const handler of [...this.connectionHandlers]) {
          handler({ connected: false, reconnected: false });
        }
      },
      onRefused: () => {
        this.refused = true;
        const ids = this.waiting.splice(0);
        for (const id of ids) {
          const pending = this.waitingRequests.get(id);
          this.waitingRequests.delete(id);
          pending?.reject(new BridgeError(ORVANE_RESTARTED, pending.command));
        }
        for (const handler of [...this.refusedHandlers]) handler();
      },
    });
  }

  stop(): void {
    this.transport.stop();
    this.started = false;
  }

  invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    const id = this.nextId++;
    const text = JSON.stringify({ id, cmd: command, args });
    const limit = this.transport.maxMessageBytes;
    // Cheap first: a text of at most limit/3 UTF-16 units cannot exceed the limit.
    if (limit !== undefined && text.length > limit / 3 && utf8Length(text) > limit) {
      return Promise.reject(new BridgeError(tooLargeMessage(limit), command));
    }
    if (this.refused) return Promise.reject(new BridgeError(ORVANE_RESTARTED, command));
    return new Promise<T>((resolve, reject) => {
      const pending: Pending = {
        command,
        text,
        resolve: resolve as (result: unknown) => void,
        reject,
      };
      if (this.transport.isOpen()) {
        this.sendNow(id, pending);
      } else {
        this.waiting.push(id);
        this.waitingRequests.set(id, pending);
      }
    });
  }

  // Subscribes to one engine event; returns the unsubscribe function.
  on(event: string, handler: EventHandler): () => void {
    let handlers = this.eventHandlers.get(event);
    if (handlers === undefined) {
      handlers = new Set();
      this.eventHandlers.set(event, handlers);
    }
    handlers.add(handler);
    return () => {
      handlers.delete(handler);
    };
  }

  // Hears that the server refuses this page for good (Orvane was restarted).
  onRefused(handler: () => void): () => void {
    this.refusedHandlers.add(handler);
    return () => {
      this.refusedHandlers.delete(handler);
    };
  }

  // Hears every change of the connection (opened, lost, opened again after a loss).
  onConnection(handler: ConnectionHandler): () => void {
    this.connectionHandlers.add(handler);
    return () => {
      this.connectionHandlers.delete(handler);
    };
  }

  private sendNow(id: number, pending: Pending): void {
    this.inFlight.set(id, pending);
    try {
      this.transport.send(pending.text);
    } catch {
      // The connection closed between the check and the send: wait for the next one.
      this.inFlight.delete(id);
      this.waiting.push(id);
      this.waitingRequests.set(id, pending);
      return;
    }
    // Only time spent waiting for the engine counts, not time waiting for a connection.
    pending.timer = this.setTimer(() => {
      if (this.inFlight.get(id) !== pending) return;
      this.inFlight.delete(id);
      pending.reject(new BridgeError(NO_ANSWER, pending.command));
    }, this.replyTimeoutMs);
  }

  private flush(): void {
    const ids = this.waiting.splice(0);
    for (const id of ids) {
      const pending = this.waitingRequests.get(id);
      this.waitingRequests.delete(id);
      if (pending !== undefined) this.sendNow(id, pending);
    }
  }

  private receive(text: string): void {
    let message: unknown;
    try {
      message = JSON.parse(text);
    } catch {
      console.warn("Orvane: ignored an unreadable message from the engine");
      return;
    }
    if (message === null || typeof message !== "object") return;
    const record = message as Record<string, unknown>;
    if (typeof record.event === "string") {
      const handlers = this.eventHandlers.get(record.event);
      if (handlers === undefined) return;
      for (const handler of [...handlers]) handler(record.data);
      return;
    }
    if (typeof record.id !== "number") return;
    const pending = this.inFlight.get(record.id);
    if (pending === undefined) return;
    this.inFlight.delete(record.id);
    this.clearTimer(pending.timer);
    if (record.ok === true) {
      pending.resolve(record.result ?? null);
    } else {
      const error = typeof record.error === "string" ? record.error : String(record.error);
      pending.reject(new BridgeError(error, pending.command));
    }
  }
}

// The page's transport: the desktop window's handler when present, else the WebSocket at
// /bridge on the page's own origin.
export function createDefaultTransport(): Transport {
  if (typeof window !== "undefined" && window.orvaneNative !== undefined) {
    return new NativeTransport(window.orvaneNative);
  }
  const scheme = window.location.protocol === "https:" ? "wss" : "ws";
  return new WebSocketTransport({
    url: `${scheme}://${window.location.host}/bridge`,
    probe: () => probeServer(`${window.location.origin}/bridge`),
    maxMessageBytes: SERVE_MAX_MESSAGE_BYTES,
  });
}
