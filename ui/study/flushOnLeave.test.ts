// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from "vitest";
import { FlushRegistry } from "../storage/flushRegistry";
import { flushOnLeave } from "./flushOnLeave";

function setVisibility(state: DocumentVisibilityState) {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
  document.dispatchEvent(new Event("visibilitychange"));
}

describe("flushOnLeave", () => {
  afterEach(() => setVisibility("visible"));

  test("flushes when the page is hidden or hidden away, and through the registry, until stopped", async () => {
    const registry = new FlushRegistry();
    const flush = vi.fn(() => Promise.resolve());
    const stop = flushOnLeave(flush, { document, window, registry });

    setVisibility("visible");
    expect(flush).toHaveBeenCalledTimes(0);
    setVisibility("hidden");
    expect(flush).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new Event("pagehide"));
    expect(flush).toHaveBeenCalledTimes(2);
    await registry.flushAll();
    expect(flush).toHaveBeenCalledTimes(3);

    stop();
    setVisibility("hidden");
    window.dispatchEvent(new Event("pagehide"));
    await registry.flushAll();
    expect(flush).toHaveBeenCalledTimes(3);
  });

  test("one editor's failed flush neither stops the registry nor the other editors' flushes", async () => {
    const registry = new FlushRegistry();
    const failing = vi.fn(() => Promise.reject(new Error("refused")));
    const other = vi.fn(() => Promise.resolve());
    registry.register(failing);
    flushOnLeave(other, { document, window, registry });
    await expect(registry.flushAll()).resolves.toBeUndefined();
    expect(failing).toHaveBeenCalledTimes(1);
    expect(other).toHaveBeenCalledTimes(1);
  });
});
