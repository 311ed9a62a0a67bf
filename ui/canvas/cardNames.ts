// The names and second lines cards show, as pure functions of their records.
import type { CanvasChild, ItemRecord } from "../storage/records";
import { stringOf } from "./recordFields";

// The first non-blank line, trimmed; over 120 characters it is cut to 119 and "…".
export function firstLine(text: string): string {
  for (const line of text.split(/\r?\n/)) {
    const trimmed = line.trim();
    if (trimmed !== "") return trimmed.length > 120 ? `${trimmed.slice(0, 119)}…` : trimmed;
  }
  return "";
}

export function noteTitle(name: string, plainText: string, untitled: string): string {
  return name.trim() || firstLine(plainText) || untitled;
}

// Words the names fall back to, in the interface language.
export interface NameWords {
  untitled: string;
  text: string;
  sticky: string;
  image: string;
  excerpt: string;
  regionExcerpt: string;
  arrow: string;
  section: string;
  file: string;
  link: string;
}

function hostOf(url: string): string {
  try {
    return new URL(url).host.replace(/^www\./, "");
  } catch {
    return url;
  }
}

// The shown name of a card or folder.
export function displayName(child: CanvasChild, notePlainText: string, words: NameWords): string {
  if (child.kind === "canvas") return child.name;
  const item: ItemRecord = child;
  const data = item.xynode.data;
  const name = item.name.trim();
  switch (item.xynode.type) {
    case "blockNote":
      return noteTitle(item.name, notePlainText, words.untitled);
    case "image":
      return name || stringOf(data.alt).trim() || words.image;
    case "file":
      return name || stringOf(data.fileName) || words.file;
    case "excerpt":
      return (
        name ||
        firstLine(stringOf(data.text)) ||
        (data.image !== undefined ? words.regionExcerpt : words.excerpt)
      );
    case "link":
      return name || stringOf(data.title).trim() || hostOf(stringOf(data.url)) || words.link;
    case "text":
      return firstLine(stringOf(data.text)) || words.text;
    case "sticky":
      return firstLine(stringOf(data.text)) || words.sticky;
    case "arrow":
      return name || words.arrow;
    case "section":
      return name || words.section;
    default:
      return name;
  }
}

// The words a collapsed card's second line may use.
export interface SubtitleWords {
  image: string;
  regionExcerpt: string;
  article: string;
  file: string;
  page: (count: number) => string;
  section: (count: number) => string;
  // "12 pages": a document's length, in the interface language.
  pages: (count: number) => string;
}

function oneLine(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

function formatDuration(seconds: number): string {
  const total = Math.round(seconds);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${s}` : `${m}:${s}`;
}

export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 ** 2) return `${Math.round(bytes / 1024)} KB`;
  if (bytes < 1024 ** 3) return `${Math.round(bytes / 1024 ** 2)} MB`;
  return `${(bytes / 1024 ** 3).toFixed(1)} GB`;
}

// "PDF · 12 pages · 2 MB", "Article · example.com".
export function fileSummary(data: Readonly<Record<string, unknown>>, words: SubtitleWords): string {
  const article = data.article as { url?: unknown; siteName?: unknown } | undefined;
  if (data.mimeType === "text/html" && article !== undefined && article !== null) {
    const site = stringOf(article.siteName) || hostOf(stringOf(article.url));
    return [words.article, site].filter((part) => part !== "").join(" · ");
  }
  const name = stringOf(data.fileName);
  const extension = /\.([a-z0-9]{1,8})$/i.exec(name)?.[1];
  const subtype = stringOf(data.mimeType).split("/")[1];
  const parts = [(extension ?? subtype ?? "").toUpperCase() || words.file];
  if (typeof data.pageCount === "number") {
    parts.push(words.pages(data.pageCount));
  } else if (typeof data.duration === "number" && data.duration > 0) {
    parts.push(formatDuration(data.duration));
  }
  if (typeof data.size === "number") parts.push(formatBytes(data.size));
  return parts.join(" · ");
}

// The short place label of an excerpt's source: "p. 3", "§ 2", "1:05", or empty for page 0.
export function shortPlaceLabel(source: unknown, words: SubtitleWords): string {
  if (typeof source !== "object" || source === null) return "";
  const { page, unit } = source as { page?: unknown; unit?: unknown };
  const count = typeof page === "number" ? page : 0;
  if (unit === "time") return formatDuration(count);
  if (count === 0) return "";
  return unit === "section" ? words.section(count) : words.page(count);
}

// The second line of a collapsed card.
export function collapsedSubtitle(
  child: CanvasChild,
  notePlainText: string,
  words: SubtitleWords,
): string {
  if (child.kind === "canvas") return "";
  const data = child.xynode.data;
  switch (child.xynode.type) {
    case "blockNote": {
      if (child.name.trim() !== "") return oneLine(notePlainText);
      const lines = notePlainText.split(/\r?\n/);
      const first = lines.findIndex((line) => line.trim() !== "");
      return first < 0 ? "" : oneLine(lines.slice(first + 1).join("\n"));
    }
    case "link":
      return stringOf(data.description) || stringOf(data.url);
    case "image": {
      const { naturalWidth: w, naturalHeight: h } = data;
      return typeof w === "number" && typeof h === "number" && w > 0 && h > 0
        ? `${w} × ${h}`
        : words.image;
    }
    case "file":
      return fileSummary(data, words);
    case "excerpt": {
      const body = data.image !== undefined ? words.regionExcerpt : oneLine(stringOf(data.text));
      return [shortPlaceLabel(data.source, words), body].filter((part) => part !== "").join(" · ");
    }
    case "sticky": {
      const lines = stringOf(data.text).split(/\r?\n/);
      const first = lines.findIndex((line) => line.trim() !== "");
      return first < 0 ? "" : oneLine(lines.slice(first + 1).join("\n"));
    }
    default:
      return "";
  }
}
