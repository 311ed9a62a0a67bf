import { describe, expect, it } from "vitest";
import { readTheme, themeColorSchemeManager, writeTheme } from "./themePreference";

function memory(entries: Record<string, string> = {}) {
  const map = new Map(Object.entries(entries));
  return {
    map,
    storage: {
      getItem: (key: string) => map.get(key) ?? null,
      setItem: (key: string, value: string) => void map.set(key, value),
      removeItem: (key: string) => void map.delete(key),
    },
  };
}

describe("the theme preference", () => {
  it.each([
    [undefined, "system", "auto"],
    ["light", "light", "light"],
    ["dark", "dark", "dark"],
    ["auto", "system", "auto"],
    ["Dark", "system", "auto"],
  ])("stored %s reads as %s (scheme %s)", (stored, theme, scheme) => {
    const { storage } = memory(stored === undefined ? {} : { "quorvel:theme": stored });
    expect(readTheme(storage)).toBe(theme);
    expect(themeColorSchemeManager(storage as unknown as Storage).get("light")).toBe(scheme);
  });

  it("stores light and dark, removes the key for the system's, and records when", () => {
    const { storage, map } = memory({ "quorvel:preference-times": '{"minimap":5}' });
    writeTheme(storage, "dark", 100);
    expect(map.get("quorvel:theme")).toBe("dark");
    expect(JSON.parse(map.get("quorvel:preference-times")!)).toEqual({ minimap: 5, theme: 100 });
    themeColorSchemeManager(storage as unknown as Storage).set("auto");
    expect(map.has("quorvel:theme")).toBe(false);
  });

  it("an unreadable record of times starts again", () => {
    const { storage, map } = memory({ "quorvel:preference-times": "[1,2]" });
    writeTheme(storage, "light", 7);
    expect(JSON.parse(map.get("quorvel:preference-times")!)).toEqual({ theme: 7 });
  });
});
