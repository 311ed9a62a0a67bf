// The interface languages and how the current one is chosen: a stored choice under
// "quorvel:language" (a listed code, else the system's), else the browser's preferred
// languages.

export const LANGUAGES = ["en", "zh-Hans", "zh-Hant", "ja", "ko", "de", "fr", "es"] as const;
export type Language = (typeof LANGUAGES)[number];
export type LanguageChoice = Language | "system" | "pseudo";

export const LANGUAGE_KEY = "quorvel:language";

export function readLanguageChoice(storage: Pick<Storage, "getItem">): LanguageChoice {
  const stored = storage.getItem(LANGUAGE_KEY);
  if (stored === "pseudo" || (LANGUAGES as readonly string[]).includes(stored ?? "")) {
    return stored as LanguageChoice;
  }
  return "system";
}

// The language of the browser's preferred tags, first match wins.
export function detectLanguage(preferred: readonly string[]): Language {
  for (const raw of preferred) {
    const tag = raw.toLowerCase();
    if (["zh-tw", "zh-hk", "zh-mo", "zh-hant"].some((prefix) => tag.startsWith(prefix))) {
      return "zh-Hant";
    }
    if (tag === "zh" || tag.startsWith("zh-")) return "zh-Hans";
    for (const code of ["ja", "ko", "de", "fr", "es", "en"] as const) {
      if (tag === code || tag.startsWith(`${code}-`)) return code;
    }
  }
  return "en";
}

// The language texts are shown in; `system` and `pseudo` resolve to the detected one.
export function resolveLanguage(choice: LanguageChoice, preferred: readonly string[]): Language {
  return choice === "system" || choice === "pseudo" ? detectLanguage(preferred) : choice;
}
