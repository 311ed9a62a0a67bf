import * as locales from "@blocknote/core/locales";
import { describe, expect, test } from "vitest";
import { LANGUAGES } from "../account/languages";
import { editorLocaleOf } from "./editorLocale";

describe("editorLocaleOf", () => {
  test.each([
    ["zh-Hans", "zh"],
    ["zh-Hant", "zhTW"],
    ["de", "de"],
    ["a language the editor lacks", "en"],
  ])("%s", (language, locale) => {
    expect(editorLocaleOf(language)).toBe(locale);
  });

  test("every interface language has a dictionary of the editor", () => {
    for (const language of LANGUAGES) {
      expect(locales[editorLocaleOf(language)], language).toBeDefined();
    }
  });
});
