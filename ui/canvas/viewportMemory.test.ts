import { describe, expect, test } from "vitest";
import type { ItemRecord } from "../storage/records";
import {
  chooseStartCanvas,
  contentBounds,
  openingViewport,
  readViewport,
  viewportKey,
  lastCanvasKey,
  writeViewport,
} from "./viewportMemory";

function memoryStorage(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  return {
    values,
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => void values.set(key, value),
  };
}

describe("viewport memory", () => {
  test("keys: the default space has no suffix", () => {
    expect(viewportKey("root")).toBe("quorvel:viewport:root");
    expect(viewportKey("c1", "s1")).toBe("quorvel:viewport:s1:c1");
    expect(lastCanvasKey()).toBe("quorvel:last-canvas");
    expect(lastCanvasKey("s1")).toBe("quorvel:last-canvas:s1");
  });

  test("a written viewport reads back", () => {
    const storage = memoryStorage();
    writeViewport(storage, "root", { x: -10.5, y: 3, zoom: 0.25 });
    expect(readViewport(storage, "root")).toEqual({ x: -10.5, y: 3, zoom: 0.25 });
  });

  test.each([
    ["not JSON", "{"],
    ["zoom 0", '{"x":0,"y":0,"zoom":0}'],
    ["a missing member", '{"x":0,"zoom":1}'],
    ["a string number", '{"x":"0","y":0,"zoom":1}'],
    ["null", "null"],
  ])("an invalid stored value is ignored: %s", (_name, text) => {
    expect(readViewport(memoryStorage({ "quorvel:viewport:root": text }), "root")).toBeNull();
  });

  test("an invalid viewport is not written", () => {
    const storage = memoryStorage();
    writeViewport(storage, "root", { x: NaN, y: 0, zoom: 1 });
    expect(storage.values.size).toBe(0);
  });

  test.each<[string | undefined, boolean, string]>([
    [undefined, true, "root"],
    ["folder", true, "folder"],
    ["gone", false, "root"],
  ])("start canvas with last %s (exists: %s) is %s", (last, exists, expected) => {
    const storage = memoryStorage(last === undefined ? {} : { "quorvel:last-canvas": last });
    expect(chooseStartCanvas(storage, () => exists)).toBe(expected);
  });
});

function sticky(x: number, y: number): ItemRecord {
  return {
    id: `${x},${y}`,
    name: "",
    kind: "node",
    parentId: "root",
    xynode: { id: "s", type: "sticky", position: { x, y }, data: {} },
  };
}

describe("opening viewport", () => {
  test("the bounds cover every card with its size", () => {
    expect(contentBounds([sticky(0, 0), sticky(1000, -50)])).toEqual({
      x: 0,
      y: -50,
      width: 1200,
      height: 250,
    });
    expect(contentBounds([])).toBeNull();
  });

  test("a small canvas fits at zoom 1 at most, centred", () => {
    const viewport = openingViewport([sticky(0, 0)], 1000, 800, () => null);
    expect(viewport.zoom).toBe(1);
    // The 200 × 200 card sits in the middle of the 1000 × 800 window.
    expect(viewport.x).toBeCloseTo(400);
    expect(viewport.y).toBeCloseTo(300);
  });

  test("a wide canvas zooms out to fit with padding, not below the minimum", () => {
    const wide = openingViewport([sticky(0, 0), sticky(4000, 0)], 1000, 800, () => null);
    expect(wide.zoom).toBeGreaterThan(0.1);
    // The 4200 units of content take 1000 / 1.2 pixels.
    expect(wide.zoom).toBeCloseTo(1000 / (4200 * 1.2));
    const huge = openingViewport([sticky(0, 0), sticky(400000, 0)], 1000, 800, () => null);
    expect(huge.zoom).toBe(0.1);
  });

  test("an empty canvas starts at its stored viewport, else the default", () => {
    const stored = { x: 5, y: 6, zoom: 0.5 };
    expect(openingViewport([], 1000, 800, () => stored)).toEqual(stored);
    expect(openingViewport([], 1000, 800, () => null)).toEqual({ x: 80, y: 80, zoom: 1 });
  });
});
