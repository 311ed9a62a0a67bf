import type { Dictionary } from "@blocknote/core";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { editorLocaleOf } from "./editorLocale";

// The editor's dictionary in the interface language: undefined while its table loads (the
// tables of every language are one module, loaded with the editor on first need), null when
// it could not be loaded (the editor then uses its built-in English). After a change of
// language the previous dictionary is returned until the new one is there.
export function useEditorDictionary(): Dictionary | null | undefined {
  const { i18n } = useTranslation();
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
  return loaded?.dictionary;
}
