import type { Dictionary } from "@blocknote/core";
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { editorLocaleOf } from "./editorLocale";

// The labels of the `pdf` block's add button, upload field and embed button.
export interface PdfTexts {
  add: string;
  upload: string;
  embed: string;
}

// `dictionary` with the `pdf` block's own labels, where the editor looks them up by block
// type (without them it would show its generic file labels). `dictionary` is not changed.
export function withPdfTexts(dictionary: Dictionary, texts: PdfTexts): Dictionary {
  const { file_blocks: blocks, file_panel: panel } = dictionary;
  return {
    ...dictionary,
    file_blocks: {
      ...blocks,
      add_button_text: { ...blocks.add_button_text, pdf: texts.add },
    },
    file_panel: {
      ...panel,
      upload: {
        ...panel.upload,
        file_placeholder: { ...panel.upload.file_placeholder, pdf: texts.upload },
      },
      embed: {
        ...panel.embed,
        embed_button: { ...panel.embed.embed_button, pdf: texts.embed },
      },
    },
  };
}

// The editor's dictionary in the interface language, with the `pdf` block's labels: undefined
// while its table loads (the tables of every language are one module, loaded with the editor
// on first need), null when it could not be loaded (the editor then uses its built-in English,
// and a PDF block its generic file labels). After a change of language the previous
// dictionary is returned until the new one is there.
export function useEditorDictionary(): Dictionary | null | undefined {
  const { t, i18n } = useTranslation("study");
  const locale = editorLocaleOf(i18n.language);
  const [loaded, setLoaded] = useState<{ dictionary: Dictionary | null } | null>(null);
  useEffect(() => {
    let current = true;
    import("@blocknote/core/locales").then(
      (locales) => {
        if (current) setLoaded({ dictionary: locales[locale] });
      },
      (error: unknown) => {
        console.warn("Loading the editor's texts failed", error);
        if (current) setLoaded((earlier) => earlier ?? { dictionary: null });
      },
    );
    return () => {
      current = false;
    };
  }, [locale]);
  const base = loaded?.dictionary;
  const add = t("addPdf");
  const upload = t("uploadPdf");
  const embed = t("embedPdf");
  return useMemo(
    () => (base ? withPdfTexts(base, { add, upload, embed }) : base),
    [base, add, upload, embed],
  );
}
