import {
  ARROW_DASHES,
  ARROW_HEADS,
  ARROW_STROKES,
  type ArrowDash,
  type ArrowHeads,
  type ArrowStroke,
} from "./arrowGeometry";

export const ARROW_STYLE_KEY = "quorvel:arrow-style";

// The look of the next arrow drawn, remembered from every style picked on any arrow.
export interface ArrowStyle {
  color: string;
  stroke: ArrowStroke;
  dash: ArrowDash;
  heads: ArrowHeads;
  curved: boolean;
}

export const DEFAULT_ARROW_STYLE: Readonly<ArrowStyle> = {
  color: "#1e1e1e",
  stroke: "bold",
  dash: "solid",
  heads: "end",
  curved: false,
};

// The colours an arrow can be given by name, as the engine stores them.
export const NAMED_ARROW_COLORS: Readonly<Record<string, string>> = {
  ink: "#1e1e1e",
  red: "#e03131",
  green: "#2f9e44",
  blue: "#1971c2",
  orange: "#f08c00",
};

// The arrow palette, in the order it is offered.
export const ARROW_PALETTE: readonly string[] = [
  "#1e1e1e",
  "#495057",
  "#adb5bd",
  "#e03131",
  "#f76707",
  "#f59f00",
  "#ffd43b",
  "#82c91e",
  "#2f9e44",
  "#0ca678",
  "#1098ad",
  "#1971c2",
  "#4c6ef5",
  "#7048e8",
  "#ae3ec9",
  "#e64980",
  "#f783ac",
  "#a0522d",
];

const HEX = /^#(?:[0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i;

function isColor(value: unknown): value is string {
  return typeof value === "string" && (HEX.test(value) || value in NAMED_ARROW_COLORS);
}

function oneOf<T extends string>(allowed: readonly T[], value: unknown, fallback: T): T {
  return (allowed as readonly unknown[]).includes(value) ? (value as T) : fallback;
}

// A stored style read field by field: each missing or unknown field takes its default, so one
// bad field never costs the others.
export function parseArrowStyle(stored: string | null): ArrowStyle {
  let value: unknown = null;
  try {
    value = stored === null ? null : JSON.parse(stored);
  } catch {
    // Unreadable: every field takes its default.
  }
  const record: Record<string, unknown> =
    typeof value === "object" && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : {};
  return {
    color: isColor(record.color) ? record.color : DEFAULT_ARROW_STYLE.color,
    stroke: oneOf(ARROW_STROKES, record.stroke, DEFAULT_ARROW_STYLE.stroke),
    dash: oneOf(ARROW_DASHES, record.dash, DEFAULT_ARROW_STYLE.dash),
    heads: oneOf(ARROW_HEADS, record.heads, DEFAULT_ARROW_STYLE.heads),
    curved: record.curved === true,
  };
}

export function readArrowStyle(storage: Pick<Storage, "getItem">): ArrowStyle {
  let stored: string | null = null;
  try {
    stored = storage.getItem(ARROW_STYLE_KEY);
  } catch {
    // Storage can be refused (privacy settings): the default style.
  }
  return parseArrowStyle(stored);
}

// Merges a pick (one or more fields) into the remembered style and answers the new style.
export function rememberArrowStyle(
  storage: Pick<Storage, "getItem" | "setItem">,
  pick: Partial<ArrowStyle>,
): ArrowStyle {
  const next = { ...readArrowStyle(storage), ...pick };
  try {
    storage.setItem(ARROW_STYLE_KEY, JSON.stringify(next));
  } catch {
    // Not remembered this time; the pick still applies to the arrow.
  }
  return next;
}
