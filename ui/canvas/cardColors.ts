// The colours cards are drawn in: palettes, colour arithmetic and each kind's look.
import type { CanvasChild } from "../storage/records";
import { stringOf } from "./recordFields";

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
