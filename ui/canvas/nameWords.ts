import i18next from "i18next";
import type { NameWords } from "./cardLook";

let cached: { language: string; words: NameWords } | null = null;

// The fallback words of card names in the current language, made once per language so that
// thousands of cards do not each subscribe to the translations.
export function nameWords(): NameWords {
  const language = i18next.language ?? "en";
  if (cached !== null && cached.language === language) return cached.words;
  const t = (key: string) => i18next.t(`canvas:cards.${key}`);
  const words: NameWords = {
    untitled: t("untitled"),
    text: t("text"),
    sticky: t("sticky"),
    image: t("image"),
    excerpt: t("excerpt"),
    regionExcerpt: t("regionExcerpt"),
    arrow: t("arrow"),
    section: t("section"),
    file: t("file"),
    link: t("link"),
  };
  cached = { language, words };
  return words;
}
