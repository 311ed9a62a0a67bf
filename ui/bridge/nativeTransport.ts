import type { Transport, TransportHandlers } from "./transport";

// What the desktop window injects before the page starts.
export interface OrvaneNative {
  invoke(requestText: string): Promise<string>;
  // Where the window's media player reads video and audio: an asset id is added to it. Null
  // when the window's media server could not start.
  readonly mediaBase?: string | null;
}

declare global {
  interface Window {
    orvaneNative?: OrvaneNative;
  }
}

// The desktop window: each request is one promise of its reply text; events arrive as
// "orvane-event" message events on the window. The channel never drops.
export class NativeTransport implements Transport {
  private handlers: TransportHandlers | null = null;
  private readonly onEvent = (event: Event) => {
    const data = (event as MessageEvent).data;
    if (typeof data === "string") this.handlers?.onMessage(data);
  };

  constructor(
    private readonly native: OrvaneNative,
    private readonly target: Window = window,
  ) {}

  start(handlers: TransportHandlers): void {
    this.handlers = handlers;
    this.target.addEventListener("orvane-event", this.onEvent);
    handlers.onOpen(false);
  }

  send(text: string): void {
    this.native.invoke(text).then(
      (reply) => this.handlers?.onMessage(reply),
      (error: unknown) => {
        // A rejected call still owes its request a reply: make one from the failure.
        let id: unknown = null;
        try {
          id = (JSON.parse(text) as { id?: unknown }).id;
        } catch {
          id = null;
        }
        this.handlers?.onMessage(JSON.stringify({ id, ok: false, error: String(error) }));
      },
    );
  }

  isOpen(): boolean {
    return this.handlers !== null;
  }

  stop(): void {
    this.target.removeEventListener("orvane-event", this.onEvent);
    this.handlers = null;
  }
}
