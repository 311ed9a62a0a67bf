import { describe, expect, test } from "vitest";
import {
  DisplayUrlCache,
  IDLE_KEEP_MS,
  directAssetUrl,
  needsObjectUrl,
  type DisplayUrlDeps,
} from "./displayUrls";

const MiB = 1024 * 1024;

// A cache over fake loads, object URLs, clock and timer.
function setup(sizes: Record<string, number>) {
  let now = 1_000;
  let timer: { run: () => void; at: number } | undefined;
  const loads: string[] = [];
  const live = new Set<string>();
  const revoked: string[] = [];
  let made = 0;
  const deps: DisplayUrlDeps = {
    load: async (id) => {
      loads.push(id);
      const size = sizes[id];
      return size === undefined ? undefined : ({ size } as Blob);
    },
    createObjectURL: () => {
      const url = `blob:${++made}`;
      live.add(url);
      return url;
    },
    revokeObjectURL: (url) => {
      live.delete(url);
      revoked.push(url);
    },
    now: () => now,
    setTimer: (run, ms) => {
      timer = { run, at: now + ms };
      return timer;
    },
    clearTimer: (t) => {
      if (timer === t) timer = undefined;
    },
  };
  const cache = new DisplayUrlCache(deps);
  return {
    cache,
    loads,
    live,
    revoked,
    advance(ms: number) {
      now += ms;
      if (timer !== undefined && timer.at <= now) {
        const due = timer;
        timer = undefined;
        due.run();
      }
    },
  };
}

describe("DisplayUrlCache", () => {
  test("users share one load and one URL; it stays until the last release", async () => {
    const t = setup({ a: 10 });
    const [first, second] = await Promise.all([t.cache.acquire("a"), t.cache.acquire("a")]);
    expect(first).toBe("blob:1");
    expect(second).toBe("blob:1");
    expect(t.loads).toEqual(["a"]);
    t.cache.release("a");
    t.advance(IDLE_KEEP_MS * 2);
    expect(t.live.has("blob:1")).toBe(true); // one user left
    t.cache.release("a");
    t.advance(IDLE_KEEP_MS - 1);
    expect(t.live.has("blob:1")).toBe(true); // idle, kept for a while
    // Shown again while idle: the same URL, no new load.
    expect(await t.cache.acquire("a")).toBe("blob:1");
    expect(t.loads).toEqual(["a"]);
    t.cache.release("a");
    t.advance(IDLE_KEEP_MS);
    expect(t.revoked).toEqual(["blob:1"]);
    // Released too often: nothing happens.
    t.cache.release("a");
  });

  test("the prune 60 s after the latest release revokes every entry idle that long", async () => {
    const t = setup({ a: 10, b: 10 });
    await t.cache.acquire("a");
    await t.cache.acquire("b");
    t.cache.release("a");
    t.advance(30_000);
    t.cache.release("b"); // moves the timer to 60 s from now
    t.advance(30_000);
    expect(t.revoked).toEqual([]);
    t.advance(30_000);
    expect(t.revoked).toEqual(["blob:1", "blob:2"]);
  });

  test("idle entries over the budget go at once, oldest idle first", async () => {
    const t = setup({ old: 40 * MiB, newer: 20 * MiB, last: 10 * MiB, used: 100 * MiB });
    for (const id of ["old", "newer", "last", "used"]) await t.cache.acquire(id);
    t.cache.release("old");
    t.advance(1);
    t.cache.release("newer");
    expect(t.revoked).toEqual([]); // 60 MiB idle: within the budget
    t.advance(1);
    t.cache.release("last"); // 70 MiB idle: the oldest goes, and the rest fit
    expect(t.revoked).toEqual(["blob:1"]);
    expect(t.live.has("blob:2") && t.live.has("blob:3")).toBe(true);
    expect(t.live.has("blob:4")).toBe(true); // in use, whatever its size
  });

  test("an asset without bytes gives no URL and nothing to release", async () => {
    const t = setup({});
    expect(await t.cache.acquire("missing")).toBeUndefined();
    t.cache.release("missing");
    // Asked again later, it is loaded again (it may have arrived since).
    expect(await t.cache.acquire("missing")).toBeUndefined();
    expect(t.loads).toEqual(["missing", "missing"]);
  });

  test("clear revokes everything", async () => {
    const t = setup({ a: 1, b: 1 });
    await t.cache.acquire("a");
    await t.cache.acquire("b");
    t.cache.release("b");
    t.cache.clear();
    expect(t.live.size).toBe(0);
    t.cache.release("a");
    expect(t.revoked).toEqual(["blob:1", "blob:2"]);
  });
});

const ID = "ab".repeat(32);
const MEDIA = "http://127.0.0.1:9/media/s/";

test.each([
  // type, in the window, media base, needs an object URL, direct address
  ["video/mp4", true, MEDIA, false, MEDIA + ID],
  ["audio/mpeg", true, MEDIA, false, MEDIA + ID],
  ["video/mp4", true, null, true, `/asset/${ID}`], // no media server: bytes from memory
  ["image/png", true, MEDIA, false, `/asset/${ID}`],
  ["application/pdf", true, null, false, `/asset/${ID}`],
  ["video/mp4", false, null, false, `/asset/${ID}`], // a browser plays the asset route
])("%s in the window %s with media base %s", (mime, inWindow, base, objectUrl, direct) => {
  expect(needsObjectUrl(mime, inWindow, base)).toBe(objectUrl);
  expect(directAssetUrl(ID, mime, inWindow, base)).toBe(direct);
});
