import { describe, expect, test } from "vitest";
import {
  chooseStartCanvas,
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
