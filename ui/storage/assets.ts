// Files of the open space (pictures, documents, media) reach the page by address and arrive
// by HTTP, never as base64 inside bridge messages: the desktop window's orvane-app scheme and
// `orvane serve` both answer GET /asset/<id> and POST /asset on the page's own origin, so one
// address works on both. The paths are absolute ("/asset/..."), so a page shown under an
// interface route (/s/<id>) still reaches them.
//
// Display: pictures, documents and (in a browser) video and audio use assetUrl(id) directly as
// <img>/<video>/<audio> sources. The answers are content-addressed and marked immutable, so
// the browser's own cache keeps what scrolls out of view, and media seek with byte ranges; no
// bytes are held here. The one exception is video and audio in the desktop window, whose media
// player cannot read the app scheme: displayUrls.ts gives those the window's media server's
// address. A viewer that parses the bytes itself (PDF) fetches assetUrl(id).

import { errorMessage } from "../bridge/errorMessage";

// What the engine's importer answers for a stored file: what `canvas.addFiles` makes the
// file's card from (kind, natural size, thumbnail, page count...), and a `notice` for the user
// when the file was not what it said it was (a damaged picture kept as a plain file). `size`
// is the stored file's, which differs from the upload's for a picture re-encoded for storage.
export interface ImportedAsset {
  assetId: string;
  mimeType: string;
  fileName: string;
  size: number;
  kind?: string;
  naturalWidth?: number;
  naturalHeight?: number;
  thumbnailId?: string | null;
  pageCount?: number;
  duration?: number;
  previewWidth?: number;
  previewHeight?: number;
  notice?: string;
}

export interface UploadProgress {
  loaded: number;
  total: number;
}

// The parts of XMLHttpRequest an upload uses (a fake stands in for it in tests).
export interface UploadRequest {
  open(method: string, url: string): void;
  setRequestHeader(name: string, value: string): void;
  send(body: Blob | ArrayBuffer): void;
  abort(): void;
  getResponseHeader(name: string): string | null;
  readonly status: number;
  readonly statusText: string;
  readonly responseText: string;
  upload: { onprogress: ((event: ProgressEvent) => void) | null };
  onload: ((event: ProgressEvent) => void) | null;
  onerror: ((event: ProgressEvent) => void) | null;
  onabort: ((event: ProgressEvent) => void) | null;
}

export interface UploadOptions {
  // Called as the file's bytes leave (upload progress events), for a progress bar.
  onProgress?: (progress: UploadProgress) => void;
  signal?: AbortSignal;
  createRequest?: () => UploadRequest;
  // Waits before an upload the host was too busy for is sent again (a fake in tests).
  delay?: (ms: number) => Promise<void>;
  // Send the file's bytes read into memory instead of the file itself. Needed in the desktop
  // window (the default there): WebKitGTK gives the app scheme's handler only bodies held in
  // memory, so a Blob body arrives empty from XMLHttpRequest and crashes the web view from
  // fetch. In a browser the file itself streams from disk.
  sendBytes?: boolean;
}

// The host refuses larger uploads (413) before reading them; checking here first gives the
// user a clear message instead of a connection dropped halfway through a large file.
export const MAX_UPLOAD_BYTES = 512 * 1024 * 1024;
// Files above this size are worth a progress bar; smaller ones are stored in a blink.
export const PROGRESS_THRESHOLD_BYTES = 8 * 1024 * 1024;

export const UPLOAD_TOO_LARGE =
  "This file is larger than 512 MB, the largest file Orvane can store.";
export const UPLOAD_FAILED = "The file could not be added.";
export const UPLOAD_UNREACHABLE = "The file could not be sent. Check that Orvane is still running.";
export const UPLOAD_CANCELLED = "Adding the file was cancelled.";
export const UPLOAD_INCOMPLETE = "The file could not be read completely. Try adding it again.";

function inDesktopWindow(): boolean {
  return typeof location !== "undefined" && location.protocol === "orvane-app:";
}

const ASSET_ID = /^[0-9a-f]{64}$/;

export function isAssetId(id: string): boolean {
  return ASSET_ID.test(id);
}

// The address of an asset's bytes on the page's own origin.
export function assetUrl(id: string): string {
  if (!isAssetId(id)) throw new Error(`Not an asset id: ${id}`);
  return `/asset/${id}`;
}

// The record and the number of bytes the host received, which the host answers beside it.
function parseImported(text: string): { imported: ImportedAsset; received: number } | undefined {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (value === null || typeof value !== "object") return undefined;
  const record = value as Record<string, unknown>;
  if (
    typeof record.assetId !== "string" ||
    !isAssetId(record.assetId) ||
    typeof record.mimeType !== "string" ||
    typeof record.fileName !== "string" ||
    typeof record.size !== "number" ||
    typeof record.received !== "number" ||
    (record.notice !== undefined && typeof record.notice !== "string")
  ) {
    return undefined;
  }
  const { received, ...imported } = record;
  return { imported: imported as unknown as ImportedAsset, received: received as number };
}

// The message of a refused upload: the host's {"error": ...} text, else its status line.
function refusalMessage(request: UploadRequest): string {
  let body: unknown = request.responseText;
  try {
    body = JSON.parse(request.responseText);
  } catch {
    // a plain-text answer is its own message
  }
  if (request.status === 413) return UPLOAD_TOO_LARGE;
  return errorMessage(
    body,
    errorMessage({ status: request.status, statusText: request.statusText }, UPLOAD_FAILED),
  );
}

// The host stores a few uploads at once and asks the others to come back (503 with
// Retry-After): an upload is sent again up to this many times, waiting as asked (at most
// MAX_RETRY_WAIT_MS each time).
export const BUSY_RETRIES = 30;
const MAX_RETRY_WAIT_MS = 10_000;

// An answer asking to send the upload again later.
class HostBusy extends Error {
  constructor(
    message: string,
    readonly waitMs: number,
  ) {
    super(message);
  }
}

// Stores `file` in the open space and answers what the engine made of it. The file's name
// travels percent-encoded in X-File-Name, its type as the body's Content-Type (the engine
// trusts the bytes over it). The host answers the import record with `received`, the number
// of bytes that arrived: an answer for fewer bytes than the file has is a failure. Fails with
// an Error whose message is one plain line for the user.
export async function uploadAsset(
  file: File | Blob,
  options: UploadOptions = {},
): Promise<ImportedAsset> {
  if (file.size > MAX_UPLOAD_BYTES) throw new Error(UPLOAD_TOO_LARGE);
  let body: Blob | ArrayBuffer = file;
  if (options.sendBytes ?? inDesktopWindow()) {
    try {
      body = await file.arrayBuffer();
    } catch (error) {
      throw new Error(errorMessage(error, UPLOAD_INCOMPLETE));
    }
  }
  const delay = options.delay ?? ((ms: number) => new Promise((r) => setTimeout(r, ms)));
  for (let attempt = 0; ; attempt++) {
    try {
      return await send(file, body, options);
    } catch (error) {
      if (!(error instanceof HostBusy)) throw error;
      if (attempt >= BUSY_RETRIES) throw new Error(error.message);
      await delay(error.waitMs);
      if (options.signal?.aborted) throw new Error(UPLOAD_CANCELLED);
    }
  }
}

// The wait a busy host asked for (Retry-After in seconds), or undefined when it did not ask.
function retryWaitMs(request: UploadRequest): number | undefined {
  if (request.status !== 503) return undefined;
  const header = request.getResponseHeader("Retry-After")?.trim() ?? "";
  if (!/^\d+$/.test(header)) return undefined; // absent, or a date: not a short wait
  const seconds = Number(header);
  return Math.min(seconds * 1000, MAX_RETRY_WAIT_MS);
}

function send(
  file: File | Blob,
  body: Blob | ArrayBuffer,
  options: UploadOptions,
): Promise<ImportedAsset> {
  return new Promise((resolve, reject) => {
    if (options.signal?.aborted) {
      reject(new Error(UPLOAD_CANCELLED));
      return;
    }
    const request = options.createRequest?.() ?? new XMLHttpRequest();
    const name = "name" in file && typeof file.name === "string" ? file.name : "";
    const onAbortSignal = () => request.abort();
    const settle = () => options.signal?.removeEventListener("abort", onAbortSignal);
    request.open("POST", "/asset");
    request.setRequestHeader("X-File-Name", encodeURIComponent(name));
    if (file.type !== "") request.setRequestHeader("Content-Type", file.type);
    let reported = 0;
    request.upload.onprogress = (event) => {
      if (!event.lengthComputable) return;
      reported = event.loaded;
      options.onProgress?.({ loaded: event.loaded, total: event.total });
    };
    request.onload = () => {
      settle();
      if (request.status !== 200) {
        const waitMs = retryWaitMs(request);
        const message = refusalMessage(request);
        reject(waitMs === undefined ? new Error(message) : new HostBusy(message, waitMs));
        return;
      }
      const answer = parseImported(request.responseText);
      if (answer === undefined) {
        reject(new Error(UPLOAD_FAILED));
      } else if (answer.received !== file.size) {
        // Never a success for bytes that did not all arrive (the record is then not used). What
        // was stored may rightly be smaller: a large picture is re-encoded for storage.
        reject(new Error(UPLOAD_INCOMPLETE));
      } else {
        // The window's scheme reports no progress while sending: the bar still ends full.
        if (reported < file.size) options.onProgress?.({ loaded: file.size, total: file.size });
        resolve(answer.imported);
      }
    };
    request.onerror = () => {
      settle();
      reject(new Error(UPLOAD_UNREACHABLE));
    };
    request.onabort = () => {
      settle();
      reject(new Error(UPLOAD_CANCELLED));
    };
    options.signal?.addEventListener("abort", onAbortSignal);
    request.send(body);
  });
}
