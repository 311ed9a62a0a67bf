// How cards look, as pure functions of their records: sizes, names and colours.
import type { CanvasChild, ItemRecord } from "../storage/records";

export interface Size {
  width: number;
  height: number;
}

export const DEFAULT_SIZES: Readonly<Record<string, Size>> = {
  blockNote: { width: 160, height: 226 },
  image: { width: 320, height: 240 },
  file: { width: 240, height: 88 },
  excerpt: { width: 260, height: 96 },
  link: { width: 300, height: 260 },
  text: { width: 260, height: 56 },
  sticky: { width: 200, height: 200 },
  arrow: { width: 160, height: 40 },
  section: { width: 720, height: 480 },
  canvas: { width: 240, height: 200 },
};
export const COLLAPSED_SIZE: Size = { width: 268, height: 64 };
const FALLBACK_SIZE: Size = { width: 200, height: 120 };

// Kinds whose height follows their content and is never stored.
const CONTENT_HEIGHT = new Set(["text", "excerpt"]);

// The box a card takes on its canvas: fixed sizes for folders, collapsed cards and notes; else
// the stored size, then the size last measured, then the kind's default.
export function cardSize(child: CanvasChild): Size {
  if (child.kind === "canvas") return DEFAULT_SIZES.canvas!;
  if (child.collapsed === true) return COLLAPSED_SIZE;
  const type = child.xynode.type;
  if (type === "blockNote") return DEFAULT_SIZES.blockNote!;
  const fallback = DEFAULT_SIZES[type] ?? FALLBACK_SIZE;
  const { width, height, measured } = child.xynode;
  const pick = (stored: number | undefined, seen: number | undefined, otherwise: number) =>
    stored !== undefined && stored > 0 ? stored : seen !== undefined && seen > 0 ? seen : otherwise;
  return {
    width: pick(width, measured?.width, fallback.width),
    height: CONTENT_HEIGHT.has(type)
      ? pick(undefined, measured?.height, fallback.height)
      : pick(height, measured?.height, fallback.height),
  };
}

export function hasContentHeight(type: string): boolean {
  return CONTENT_HEIGHT.has(type);
}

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

function stringOf(value: unknown): string {
  return typeof value === "string" ? value : "";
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

// Colours ---------------------------------------------------------------------------------

export const STICKY_COLORS: Readonly<Record<string, string>> = {
  yellow: "#f3e6a6",
  pink: "#f1c6d3",
  green: "#b8dcc8",
  blue: "#b9cdea",
  purple: "#c9c2ec",
  peach: "#f4c9a6",
  white: "#f7f4ee",
  dark: "#2b2c2e",
};

export const STICKY_STYLES = [
  "classic",
  "ticket",
  "notebook",
  "pinned",
  "grid",
  "taped",
  "stamp",
  "polaroid",
  "torn",
  "dated",
] as const;
export type StickyStyle = (typeof STICKY_STYLES)[number];

// The paper colour a new sticky of each style gets.
export const STICKY_STYLE_COLORS: Readonly<Record<StickyStyle, string>> = {
  classic: "yellow",
  ticket: "green",
  notebook: "peach",
  pinned: "blue",
  grid: "green",
  taped: "pink",
  stamp: "purple",
  polaroid: "white",
  torn: "peach",
  dated: "green",
};

export const STICKY_FONT_SIZES = [12, 14, 15, 16, 18, 20, 24, 28, 32, 40, 48] as const;

// Channels of a #rgb or #rrggbb colour, or null when it is not one.
export function parseHex(color: string): [number, number, number] | null {
  const match = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(color.trim());
  if (match === null) return null;
  let digits = match[1]!;
  if (digits.length === 3) digits = [...digits].map((digit) => digit + digit).join("");
  return [0, 2, 4].map((at) => parseInt(digits.slice(at, at + 2), 16)) as [number, number, number];
}

// Relative luminance; an unreadable colour counts as 1 (light).
export function luminance(color: string): number {
  const channels = parseHex(color);
  if (channels === null) return 1;
  const [r, g, b] = channels.map((channel) => {
    const c = channel / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  }) as [number, number, number];
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function isDark(color: string): boolean {
  return luminance(color) < 0.3;
}

export function isNearWhite(color: string): boolean {
  const channels = parseHex(color);
  if (channels === null) return false;
  return channels.every((c) => c >= 232) && Math.max(...channels) - Math.min(...channels) <= 16;
}

export interface StickyLook {
  background: string;
  ink: string;
  style: StickyStyle;
  fontSize: number;
  bold: boolean;
  align: "left" | "center" | "right";
}

const SIX_DIGIT_HEX = /^#[0-9a-f]{6}$/i;

export function stickyLook(data: Readonly<Record<string, unknown>>): StickyLook {
  const tint = typeof data.tint === "string" && SIX_DIGIT_HEX.test(data.tint) ? data.tint : null;
  const named = STICKY_COLORS[stringOf(data.color)] ?? STICKY_COLORS.yellow!;
  const background = tint ?? named;
  const style = (STICKY_STYLES as readonly string[]).includes(stringOf(data.style))
    ? (data.style as StickyStyle)
    : "classic";
  const fontSize =
    typeof data.fontSize === "number" &&
    (STICKY_FONT_SIZES as readonly number[]).includes(data.fontSize)
      ? data.fontSize
      : 20;
  const align = data.align === "center" || data.align === "right" ? data.align : "left";
  return {
    background,
    ink: isDark(background) ? "#f5f5f4" : "#1d1d1f",
    style,
    fontSize,
    bold: data.bold !== false,
    align,
  };
}

export interface NoteLook {
  background: string | null;
  ink: string | null;
}

// A note card's own colour, or nulls for the default look (no colour or a near-white one).
export function noteLook(data: Readonly<Record<string, unknown>>): NoteLook {
  const color = stringOf(data.color);
  if (color === "" || isNearWhite(color) || parseHex(color) === null) {
    return { background: null, ink: null };
  }
  return { background: color, ink: isDark(color) ? "#f5f5f4" : "#1d1d1f" };
}

// The colours a collapsed card keeps from its expanded look: a note's own colour and a
// sticky's paper; nulls for the default strip.
export function collapsedLook(child: CanvasChild): NoteLook {
  if (child.kind === "canvas") return { background: null, ink: null };
  if (child.xynode.type === "blockNote") return noteLook(child.xynode.data);
  if (child.xynode.type === "sticky") {
    const look = stickyLook(child.xynode.data);
    return { background: look.background, ink: look.ink };
  }
  return { background: null, ink: null };
}

export const TEXT_SIZES = { sm: 14, md: 18, lg: 26, xl: 36 } as const;
export type TextSize = keyof typeof TEXT_SIZES;

export interface TextLook {
  size: TextSize;
  fontSize: number;
  bold: boolean;
  color: string;
  surface: boolean;
}

export function textLook(data: Readonly<Record<string, unknown>>): TextLook {
  const size: TextSize =
    data.size === "sm" || data.size === "lg" || data.size === "xl" ? data.size : "md";
  const surface = data.surface === "card";
  const color = typeof data.color === "string" && data.color !== "" ? data.color : null;
  return {
    size,
    fontSize: TEXT_SIZES[size],
    bold: size === "lg" || size === "xl",
    color: color ?? (surface ? "#202124" : "#2c2920"),
    surface,
  };
}

const FOLDER_PALETTE = {
  blue: { body: "#d4e6f4", ink: "#0f2f57", accent: "#7fb5e4" },
  pink: { body: "#f5dcd8", ink: "#5c1a0f", accent: "#e7a79d" },
  green: { body: "#d5ebda", ink: "#173f28", accent: "#86c296" },
  yellow: { body: "#f3e6bf", ink: "#56410c", accent: "#d4b35c" },
  purple: { body: "#ddd4f3", ink: "#34215f", accent: "#a08be0" },
} as const;
const FOLDER_ORDER = ["blue", "pink", "green", "yellow", "purple"] as const;

// The default palette entry of a folder: a stable hash of its id.
export function folderPalette(id: string): (typeof FOLDER_ORDER)[number] {
  let h = 0;
  for (let i = 0; i < id.length; i += 1) h = (Math.imul(h, 31) + id.charCodeAt(i)) | 0;
  return FOLDER_ORDER[Math.abs(h) % 5]!;
}

export function folderLook(id: string, data: Readonly<Record<string, unknown>>) {
  const color = stringOf(data.color);
  if (parseHex(color) !== null) {
    return { body: color, ink: isDark(color) ? "#ffffff" : mixIntoBlack(color, 0.28) };
  }
  const entry = FOLDER_PALETTE[folderPalette(id)];
  return { body: entry.body, ink: entry.ink };
}

// `share` of the colour mixed into black.
function mixIntoBlack(color: string, share: number): string {
  const channels = parseHex(color) ?? [0, 0, 0];
  return `#${channels
    .map((c) =>
      Math.round(c * share)
        .toString(16)
        .padStart(2, "0"),
    )
    .join("")}`;
}

// Card colours by name; any other value is a hex colour of its own.
export const CARD_COLORS: Readonly<Record<string, string>> = {
  yellow: "#f7c948",
  green: "#5ccf8f",
  blue: "#6ea8f7",
  pink: "#f584b1",
  purple: "#b48bf5",
};

export function cardHex(value: unknown): string {
  if (typeof value !== "string" || value === "") return CARD_COLORS.yellow!;
  return CARD_COLORS[value] ?? value;
}

export const SWATCH_PALETTE = [
  "#f7f8fa",
  "#fdf1a8",
  "#ffd9b8",
  "#fbd3dc",
  "#e3d7fb",
  "#cfe3fb",
  "#cdeee9",
  "#cdeccb",
  "#e8e2d5",
  "#f3b6b6",
  "#9cc5f0",
  "#2c2c2e",
  "#f6ca77",
  "#f5ad93",
  "#e7a6cf",
  "#bda9ed",
  "#b5d88b",
  "#8bd5c2",
] as const;

export const STICKY_TINT_PALETTE = [
  "#fff3a3",
  "#ffe066",
  "#ffd59e",
  "#ffb38a",
  "#ff8787",
  "#ffb3a7",
  "#ffb8d9",
  "#f783ac",
  "#e2b8ff",
  "#b197fc",
  "#b8c6ff",
  "#74c0fc",
  "#a8e1ff",
  "#a8f0d8",
  "#c8f5a8",
  "#e6e1d3",
  "#f7f4ee",
  "#3a3d45",
] as const;

// Kinds that can be shown collapsed.
const COLLAPSIBLE = new Set(["blockNote", "image", "file", "excerpt", "link", "sticky"]);
export function isCollapsible(child: CanvasChild): boolean {
  return child.kind !== "canvas" && COLLAPSIBLE.has(child.xynode.type);
}

// Kinds whose colour is the card colour set by `canvas.setColor`.
export function takesCardColor(child: CanvasChild): boolean {
  return child.kind === "canvas" || ["blockNote", "section"].includes(child.xynode.type);
}

// Kinds with a name of their own that the user can rename (stickies and text cards are named
// by their text).
export function isRenamable(child: CanvasChild): boolean {
  return child.kind === "canvas" || !["sticky", "text"].includes(child.xynode.type);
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

export function isCollapsed(child: CanvasChild): boolean {
  return child.kind !== "canvas" && child.collapsed === true;
}
