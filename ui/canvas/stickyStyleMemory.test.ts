import { describe, expect, test } from "vitest";
import { readStickyStyle, rememberStickyStyle, STICKY_STYLE_KEY } from "./stickyStyleMemory";

function memoryStorage(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  return {
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => void values.set(key, value),
  };
}

describe("sticky style memory", () => {
  test.each([
    ["nothing stored", {}, "classic"],
    ["a known style", { [STICKY_STYLE_KEY]: "polaroid" }, "polaroid"],
    ["an unknown style", { [STICKY_STYLE_KEY]: "glitter" }, "classic"],
  ])("%s reads as %s", (_name, initial, expected) => {
    expect(readStickyStyle(memoryStorage(initial))).toBe(expected);
  });

  test("a remembered style reads back; a refusing storage falls back", () => {
    const storage = memoryStorage();
    rememberStickyStyle(storage, "torn");
    expect(readStickyStyle(storage)).toBe("torn");
    const refusing = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    };
    expect(() => rememberStickyStyle(refusing, "torn")).not.toThrow();
    expect(readStickyStyle(refusing)).toBe("classic");
  });
});
