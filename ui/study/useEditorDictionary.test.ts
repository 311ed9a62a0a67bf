import * as locales from "@blocknote/core/locales";
import { describe, expect, test } from "vitest";
import { LANGUAGES } from "../account/languages";
import { editorLocaleOf } from "./editorLocale";
import { withPdfTexts } from "./useEditorDictionary";

const STUDY = import.meta.glob<Record<string, string>>("../locales/*/study.json", {
  eager: true,
  import: "default",
});

function studyTexts(language: string) {
  return STUDY[`../locales/${language}/study.json`] ?? {};
}

describe("the PDF block's labels", () => {
  test.each(LANGUAGES)("are the %s texts, where the editor looks them up", (language) => {
    const shared = locales[editorLocaleOf(language)];
    const before = JSON.stringify(shared);
    const texts = studyTexts(language);
    const pdf = { add: texts.addPdf!, upload: texts.uploadPdf!, embed: texts.embedPdf! };
    for (const label of Object.values(pdf)) expect(label).toMatch(/PDF/);
    if (language !== "en") {
      // Translated, not the English fallback.
      expect(pdf.add).not.toBe(studyTexts("en").addPdf);
    }

    const dictionary = withPdfTexts(shared, pdf);
    expect(dictionary.file_blocks.add_button_text.pdf).toBe(pdf.add);
    expect(dictionary.file_panel.upload.file_placeholder.pdf).toBe(pdf.upload);
    expect(dictionary.file_panel.embed.embed_button.pdf).toBe(pdf.embed);
    // The editor's own labels stay, and its shared table is not changed.
    expect(dictionary.file_blocks.add_button_text.file).toBe(
      shared.file_blocks.add_button_text.file,
    );
    expect(JSON.stringify(shared)).toBe(before);
  });
});
