import i18next, { type i18n } from "i18next";
import { initReactI18next } from "react-i18next";
import canvas from "../locales/en/canvas.json";
import errors from "../locales/en/errors.json";
import settings from "../locales/en/settings.json";
import { LANGUAGES, readLanguageChoice, resolveLanguage, type Language } from "./languages";

// Translation tables by language, one object per namespace. Only English exists so far; the
// other languages fall back to it text by text.
const RESOURCES: Partial<Record<Language, Record<string, Record<string, unknown>>>> = {
  en: { canvas, errors, settings },
};

export const NAMESPACES = ["canvas", "errors", "settings"] as const;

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
    ns: [...NAMESPACES],
    defaultNS: "settings",
    interpolation: { escapeValue: false },
    returnNull: false,
  });
  document.documentElement.lang = language;
  return { i18n: i18next, language };
}
