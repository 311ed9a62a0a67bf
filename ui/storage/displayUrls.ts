// Display addresses for assets, where a direct address does not do.
//
// Pictures, documents and, in a browser, video and audio use assetUrl(id) directly (see
// assets.ts). In the desktop window, WebKitGTK's media player cannot read a custom scheme
// (it hands the address to GStreamer, which has no source for orvane-app:), so <video> and
// <audio> there play from the window's media server on 127.0.0.1 (orvaneNative.mediaBase +
// id), which streams byte ranges like the asset route. Only when that server could not start
// do they get an object URL of the bytes fetched once through the scheme. Those bytes live in
// memory, so the object URLs are shared and counted: per asset id one entry {object URL, byte
// size, users, idle since}. A card acquires on show and releases on hide; an entry no card
// uses stays for a while (60 s) and within a budget (64 MiB of idle entries) so that cards
// scrolling in and out do not load their files again, and is revoked after that.

import { assetUrl } from "./assets";

export const IDLE_KEEP_MS = 60_000;
export const IDLE_BUDGET_BYTES = 64 * 1024 * 1024;

interface Entry {
  url: string;
  size: number;
  users: number;
  idleSince: number; // meaningful when users === 0
}

// What the cache needs from the page (fakes stand in for them in tests).
export interface DisplayUrlDeps {
  // The asset's bytes, or undefined when the space has no such asset.
  load(id: string): Promise<Blob | undefined>;
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  now(): number;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(timer: unknown): void;
}

export class DisplayUrlCache {
  private readonly entries = new Map<string, Entry>();
  private readonly loads = new Map<string, Promise<Blob | undefined>>();
  private timer: unknown = undefined;

  constructor(private readonly deps: DisplayUrlDeps) {}

  // An object URL of the asset's bytes, with one more user; undefined when there are no bytes
  // (nothing to release then). Concurrent first acquisitions of one id share one load.
  async acquire(id: string): Promise<string | undefined> {
    const existing = this.entries.get(id);
    if (existing !== undefined) {
      existing.users += 1;
      return existing.url;
    }
    let load = this.loads.get(id);
    if (load === undefined) {
      load = this.deps.load(id).finally(() => this.loads.delete(id));
      this.loads.set(id, load);
    }
    const blob = await load;
    if (blob === undefined) return undefined;
    // Another acquisition of the same load may have made the entry meanwhile.
    const made = this.entries.get(id);
    if (made !== undefined) {
      made.users += 1;
      return made.url;
    }
    const entry = { url: this.deps.createObjectURL(blob), size: blob.size, users: 1, idleSince: 0 };
    this.entries.set(id, entry);
    return entry.url;
  }

  // One user fewer. The last release makes the entry idle; idle entries are pruned now and
  // again IDLE_KEEP_MS after the latest release.
  release(id: string): void {
    const entry = this.entries.get(id);
    if (entry === undefined || entry.users === 0) return;
    entry.users -= 1;
    if (entry.users > 0) return;
    entry.idleSince = this.deps.now();
    this.prune();
    if (this.timer !== undefined) this.deps.clearTimer(this.timer);
    this.timer = this.deps.setTimer(() => {
      this.timer = undefined;
      this.prune();
    }, IDLE_KEEP_MS);
  }

  // Oldest idle first, against the total size of all idle entries: an entry idle for less
  // than IDLE_KEEP_MS is kept while that total is within IDLE_BUDGET_BYTES; every other idle
  // entry is revoked and removed, and its size leaves the total.
  prune(): void {
    const now = this.deps.now();
    const idle = [...this.entries].filter(([, e]) => e.users === 0);
    idle.sort(([, a], [, b]) => a.idleSince - b.idleSince);
    let total = idle.reduce((sum, [, e]) => sum + e.size, 0);
    for (const [id, entry] of idle) {
      if (now - entry.idleSince < IDLE_KEEP_MS && total <= IDLE_BUDGET_BYTES) continue;
      this.deps.revokeObjectURL(entry.url);
      this.entries.delete(id);
      total -= entry.size;
    }
  }

  // Revokes everything (the space closed); later releases of old ids do nothing.
  clear(): void {
    for (const entry of this.entries.values()) this.deps.revokeObjectURL(entry.url);
    this.entries.clear();
    if (this.timer !== undefined) this.deps.clearTimer(this.timer);
    this.timer = undefined;
  }
}

// Whether an asset of this type is played by the desktop window's media player.
function isMedia(mimeType: string, inDesktopWindow: boolean): boolean {
  return inDesktopWindow && (mimeType.startsWith("video/") || mimeType.startsWith("audio/"));
}

// Whether an asset of this type needs an object URL to be shown on this page: media in the
// desktop window when it has no media server (`mediaBase` null).
export function needsObjectUrl(
  mimeType: string,
  inDesktopWindow = isDesktopWindow(),
  mediaBase = nativeMediaBase(),
): boolean {
  return isMedia(mimeType, inDesktopWindow) && mediaBase === null;
}

// The direct address to show an asset with: the media server's for media in the desktop
// window when it has one, else the asset route's.
export function directAssetUrl(
  id: string,
  mimeType: string,
  inDesktopWindow = isDesktopWindow(),
  mediaBase = nativeMediaBase(),
): string {
  const url = assetUrl(id); // checks the id
  return isMedia(mimeType, inDesktopWindow) && mediaBase !== null ? mediaBase + id : url;
}

function isDesktopWindow(): boolean {
  return typeof location !== "undefined" && location.protocol === "orvane-app:";
}

function nativeMediaBase(): string | null {
  const base = typeof window !== "undefined" ? window.orvaneNative?.mediaBase : undefined;
  return typeof base === "string" && base !== "" ? base : null;
}

async function fetchAsset(id: string): Promise<Blob | undefined> {
  const response = await fetch(assetUrl(id));
  if (response.status === 404) return undefined;
  if (!response.ok) throw new Error(`Reading the file failed (${response.status})`);
  return response.blob();
}

let shared: DisplayUrlCache | undefined;

// A cache of object URLs on this page's own URL, clock and timers, made from `load`.
export function pageDisplayUrlCache(load: (id: string) => Promise<Blob | undefined>) {
  return new DisplayUrlCache({
    load,
    createObjectURL: (blob) => URL.createObjectURL(blob),
    revokeObjectURL: (url) => URL.revokeObjectURL(url),
    now: () => Date.now(),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
  });
}

function sharedCache(): DisplayUrlCache {
  shared ??= pageDisplayUrlCache(fetchAsset);
  return shared;
}

// The address to show an asset of `mimeType` with: the direct address (directAssetUrl), or
// (video and audio in a desktop window without its media server) a shared object URL. Pair
// every acquisition with a releaseAssetUrl of the same id and type. Undefined when the space
// has no such asset.
export async function acquireAssetUrl(id: string, mimeType: string): Promise<string | undefined> {
  if (!needsObjectUrl(mimeType)) return directAssetUrl(id, mimeType);
  return sharedCache().acquire(id);
}

export function releaseAssetUrl(id: string, mimeType: string): void {
  if (needsObjectUrl(mimeType)) sharedCache().release(id);
}
