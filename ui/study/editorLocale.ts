// The block editor's dictionary for each interface language (the editor names Chinese
// variants by region).
const EDITOR_LOCALES = {
  en: "en",
  "zh-Hans": "zh",
  "zh-Hant": "zhTW",
  ja: "ja",
  ko: "ko",
  de: "de",
  fr: "fr",
  es: "es",
} as const;

export type EditorLocale = (typeof EDITOR_LOCALES)[keyof typeof EDITOR_LOCALES];

// The editor's locale for an interface language tag; English for any other.
export function editorLocaleOf(language: string): EditorLocale {
  return (EDITOR_LOCALES as Record<string, EditorLocale>)[language] ?? "en";
}
