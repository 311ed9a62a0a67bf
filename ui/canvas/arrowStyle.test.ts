import { describe, expect, test } from "vitest";
import { ARROW_STYLE_KEY, readArrowStyle, rememberArrowStyle } from "./arrowStyle";

function memoryStorage(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  return {
    values,
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => void values.set(key, value),
  };
}

const DEFAULT = { color: "#1e1e1e", stroke: "bold", dash: "solid", heads: "end", curved: false };

describe("arrow style memory", () => {
  test.each([
    ["nothing stored", null, DEFAULT],
    ["not JSON", "{bold", DEFAULT],
    ["a list", "[1,2]", DEFAULT],
    [
      "a full style",
      JSON.stringify({
        color: "#e03131",
        stroke: "thin",
        dash: "dotted",
        heads: "both",
        curved: true,
      }),
      { color: "#e03131", stroke: "thin", dash: "dotted", heads: "both", curved: true },
    ],
    ["a named colour", JSON.stringify({ color: "blue" }), { ...DEFAULT, color: "blue" }],
    [
      "bad fields fall back one by one",
      JSON.stringify({ color: "chartreuse", stroke: "heavy", dash: "dashed", heads: 2 }),
      { ...DEFAULT, dash: "dashed" },
    ],
    ["curved only when stored as true", JSON.stringify({ curved: "true" }), DEFAULT],
    ["a colour that is not hex", JSON.stringify({ color: "#12345" }), DEFAULT],
  ])("%s", (_name, stored, expected) => {
    const storage = memoryStorage(stored === null ? {} : { [ARROW_STYLE_KEY]: stored });
    expect(readArrowStyle(storage)).toEqual(expected);
  });

  test("each pick is merged into what is remembered", () => {
    const storage = memoryStorage({ [ARROW_STYLE_KEY]: JSON.stringify({ stroke: "extra" }) });
    rememberArrowStyle(storage, { color: "#2f9e44" });
    rememberArrowStyle(storage, { curved: true });
    expect(readArrowStyle(storage)).toEqual({
      ...DEFAULT,
      stroke: "extra",
      color: "#2f9e44",
      curved: true,
    });
  });

  test("a refusing storage gives the default and takes picks without throwing", () => {
    const refusing = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    };
    expect(readArrowStyle(refusing)).toEqual(DEFAULT);
    expect(rememberArrowStyle(refusing, { heads: "none" })).toEqual({ ...DEFAULT, heads: "none" });
  });
});
