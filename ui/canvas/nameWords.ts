import i18next from "i18next";
import type { NameWords, SubtitleWords } from "./cardNames";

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

let cachedSubtitle: { language: string; words: SubtitleWords } | null = null;

// The words of collapsed cards' second lines in the current language, made once per language.
export function subtitleWords(): SubtitleWords {
  const language = i18next.language ?? "en";
  if (cachedSubtitle !== null && cachedSubtitle.language === language) return cachedSubtitle.words;
  const t = (key: string, count?: number) =>
    i18next.t(`canvas:cards.${key}`, count === undefined ? {} : { count });
  const words: SubtitleWords = {
    image: t("image"),
    regionExcerpt: t("regionExcerpt"),
    article: t("article"),
    file: t("file"),
    page: (count) => t("pageShort", count),
    section: (count) => t("sectionShort", count),
    pages: (count) => t("pages", count),
  };
  cachedSubtitle = { language, words };
  return words;
}
