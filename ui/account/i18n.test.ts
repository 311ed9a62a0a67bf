import { describe, expect, test } from "vitest";
import { NAMESPACES, resourcesOf } from "./i18n";

describe("translation tables", () => {
  test("tables are grouped by language and namespace from their paths", () => {
    const resources = resourcesOf({
      "../locales/en/canvas.json": { a: "A" },
      "../locales/en/errors.json": { b: "B" },
      "../locales/de/canvas.json": { a: "Ä" },
      "../elsewhere/x.json": { ignored: true },
    });
    expect(resources).toEqual({
      en: { canvas: { a: "A" }, errors: { b: "B" } },
      de: { canvas: { a: "Ä" } },
    });
  });

  test("the English tables are found as namespaces", () => {
    expect([...NAMESPACES].sort()).toEqual([
      "canvas",
      "connections",
      "errors",
      "history",
      "search",
      "settings",
      "study",
    ]);
  });
});
