import i18next, { type i18n } from "i18next";
import { initReactI18next } from "react-i18next";
import { LANGUAGES, readLanguageChoice, resolveLanguage, type Language } from "./languages";

// Every table under locales/<language>/<namespace>.json is picked up: a new language is a new
// folder. Missing texts fall back to English one by one.
const TABLES = import.meta.glob<Record<string, unknown>>("../locales/*/*.json", {
  eager: true,
  import: "default",
});

export function resourcesOf(
  tables: Record<string, Record<string, unknown>>,
): Record<string, Record<string, Record<string, unknown>>> {
  const resources: Record<string, Record<string, Record<string, unknown>>> = {};
  for (const [path, table] of Object.entries(tables)) {
    const match = /locales\/([^/]+)\/([^/]+)\.json$/.exec(path);
    if (match === null) continue;
    const [, language, namespace] = match as unknown as [string, string, string];
    (resources[language] ??= {})[namespace] = table;
  }
  return resources;
}

const RESOURCES = resourcesOf(TABLES);
export const NAMESPACES = Object.keys(RESOURCES.en ?? {});

// Sets the interface language from the stored choice and the browser, before anything shows.
export async function setUpLanguage(): Promise<{ i18n: i18n; language: Language }> {
  const language = resolveLanguage(
    readLanguageChoice(window.localStorage),
    navigator.languages ?? [navigator.language],
  );
  await i18next.use(initReactI18next).init({
    resources: RESOURCES,
    lng: language,
    supportedLngs: [...LANGUAGES],
    fallbackLng: "en",
    ns: NAMESPACES,
    defaultNS: "settings",
    interpolation: { escapeValue: false },
    returnNull: false,
  });
  document.documentElement.lang = language;
  return { i18n: i18next, language };
}
