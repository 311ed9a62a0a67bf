// A transport carries request texts to the engine and brings back reply and event texts.
// Two exist: the desktop window's native handler and the WebSocket of `orvane serve`.

export interface TransportHandlers {
  // One reply or event text, in the order the engine sent it.
  onMessage(text: string): void;
  // The transport reached the engine; `reconnected` is true after a loss of the connection.
  onOpen(reconnected: boolean): void;
  // The connection was lost; requests in flight will get no reply.
  onClose(): void;
  // The server refuses this page for good (Orvane was restarted and no longer knows this
  // page's secret). No further attempt is made.
  onRefused?(): void;
}

export interface Transport {
  start(handlers: TransportHandlers): void;
  // Sends one request text. Throws when the transport cannot take it now.
  send(text: string): void;
  isOpen(): boolean;
  stop(): void;
  // The longest request text in bytes (UTF-8) the other end takes; longer ones must not be
  // sent. Undefined when there is no such bound.
  readonly maxMessageBytes?: number;
}
