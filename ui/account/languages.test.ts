import { describe, expect, test } from "vitest";
import { detectLanguage, readLanguageChoice, resolveLanguage } from "./languages";

describe("languages", () => {
  test.each<[string[], string]>([
    [["zh-TW"], "zh-Hant"],
    [["zh-Hant-HK"], "zh-Hant"],
    [["zh-CN"], "zh-Hans"],
    [["zh"], "zh-Hans"],
    [["ja-JP"], "ja"],
    [["it", "de-AT"], "de"],
    [["en-GB", "fr"], "en"],
    [["esperanto"], "en"],
    [[], "en"],
  ])("detects %j as %s", (tags, expected) => {
    expect(detectLanguage(tags)).toBe(expected);
  });

  test.each<[string | null, string]>([
    ["fr", "fr"],
    ["pseudo", "pseudo"],
    ["klingon", "system"],
    [null, "system"],
  ])("a stored choice %s reads as %s", (stored, expected) => {
    expect(readLanguageChoice({ getItem: () => stored })).toBe(expected);
  });

  test("system resolves through the browser; a code stays itself", () => {
    expect(resolveLanguage("system", ["ko-KR"])).toBe("ko");
    expect(resolveLanguage("es", ["ko-KR"])).toBe("es");
  });
});
