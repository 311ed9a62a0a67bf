import type { Transport, TransportHandlers } from "./transport";

export const RECONNECT_FIRST_DELAY_MS = 250;
export const RECONNECT_MAX_DELAY_MS = 5000;

// The wait before reconnect attempt `attempt` (0 for the first): doubling from 250 ms, at most
// 5 s.
export function reconnectDelay(attempt: number): number {
  return Math.min(RECONNECT_MAX_DELAY_MS, RECONNECT_FIRST_DELAY_MS * 2 ** Math.max(0, attempt));
}

// The minimal WebSocket surface used here, so tests can pass a fake.
export interface SocketLike {
  readonly readyState: number;
  onopen: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  send(text: string): void;
  close(): void;
}

// What a probe of the server learnt after a failed attempt: `refused` when the server answers
// but refuses this page (403: it was restarted with a new secret), `other` for anything else
// (not running, not reachable, or it would accept).
export type ProbeResult = "refused" | "other";

// `orvane serve` closes a WebSocket whose message is longer than this (host/server/serve.h,
// ServeOptions::max_message_bytes) before the engine sees it.
export const SERVE_MAX_MESSAGE_BYTES = 16 << 20;

export interface WebSocketTransportOptions {
  url: string;
  // Asked after every attempt that closed without opening; none means never refused.
  probe?: () => Promise<ProbeResult>;
  maxMessageBytes?: number;
  createSocket?: (url: string) => SocketLike;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

const OPEN = 1;

// The probe of a page served by `orvane serve`: a plain request with the page's cookie to the
// bridge's path. 403 is the server refusing the page's secret; the WebSocket handshake got the
// same answer, which the browser does not show.
export function probeServer(url: string): Promise<ProbeResult> {
  return fetch(url, { method: "HEAD", cache: "no-store", credentials: "same-origin" }).then(
    (response) => (response.status === 403 ? "refused" : "other"),
    () => "other",
  );
}

// `orvane serve`: one WebSocket to /bridge. A lost connection is opened again after a growing
// wait until it succeeds; the first open after a loss reports `reconnected`.
export class WebSocketTransport implements Transport {
  private socket: SocketLike | null = null;
  private handlers: TransportHandlers | null = null;
  private attempt = 0;
  private everOpened = false;
  private timer: unknown = null;
  private stopped = false;
  private refused = false;
  readonly maxMessageBytes: number | undefined;
  private readonly createSocket: (url: string) => SocketLike;
  private readonly setTimer: (run: () => void, ms: number) => unknown;
  private readonly clearTimer: (timer: unknown) => void;

  constructor(private readonly options: WebSocketTransportOptions) {
    this.maxMessageBytes = options.maxMessageBytes;
    this.createSocket =
      options.createSocket ?? ((url) => new WebSocket(url) as unknown as SocketLike);
    this.setTimer = options.setTimer ?? ((run, ms) => setTimeout(run, ms));
    this.clearTimer =
      options.clearTimer ?? ((timer) => clearTimeout(timer as ReturnType<typeof setTimeout>));
  }

  start(handlers: TransportHandlers): void {
    this.handlers = handlers;
    this.stopped = false;
    this.connect();
  }

  private connect(): void {
    this.timer = null;
    if (this.stopped || this.refused) return;
    const socket = this.createSocket(this.options.url);
    this.socket = socket;
    socket.onmessage = (event) => {
      if (this.socket === socket && typeof event.data === "string") {
        this.handlers?.onMessage(event.data);
      }
    };
    // A failed attempt reports an error and then a close; the close alone schedules the next.
    socket.onerror = () => {};
    let opened = false;
    socket.onopen = () => {
      if (this.socket !== socket) return;
      opened = true;
      const reconnected = this.everOpened;
      this.everOpened = true;
      this.attempt = 0;
      this.handlers?.onOpen(reconnected);
    };
    socket.onclose = () => {
      if (this.socket !== socket) return;
      this.socket = null;
      if (this.everOpened && this.attempt === 0) this.handlers?.onClose();
      if (this.stopped || this.refused) return;
      const delay = reconnectDelay(this.attempt);
      this.attempt += 1;
      this.timer = this.setTimer(() => this.connect(), delay);
      // A browser tells nothing of why a handshake failed: ask the server over plain HTTP.
      if (!opened && this.options.probe !== undefined) this.checkRefused(this.options.probe);
    };
  }

  private checkRefused(probe: () => Promise<ProbeResult>): void {
    probe().then(
      (result) => {
        // A socket that opened meanwhile, or a stop, settles it otherwise.
        if (result !== "refused" || this.stopped || this.refused || this.isOpen()) return;
        this.refused = true;
        if (this.timer !== null) this.clearTimer(this.timer);
        this.timer = null;
        const attempt = this.socket;
        this.socket = null;
        attempt?.close();
        this.handlers?.onRefused?.();
      },
      () => {},
    );
  }

  send(text: string): void {
    if (this.socket === null || this.socket.readyState !== OPEN) {
      throw new Error("The connection to Orvane is not open.");
    }
    this.socket.send(text);
  }

  isOpen(): boolean {
    return this.socket !== null && this.socket.readyState === OPEN;
  }

  stop(): void {
    this.stopped = true;
    if (this.timer !== null) this.clearTimer(this.timer);
    this.timer = null;
    const socket = this.socket;
    this.socket = null;
    socket?.close();
  }
}
