// The history panel's pure parts: the shapes the engine answers with, day labels, which rows a
// session shows, the version pairs whose change counts the list asks for, and which cards offer
// a history of their own.
import type { CanvasChild } from "../storage/records";

export interface VersionAuthor {
  readonly id: string;
  readonly name: string;
  readonly avatarUrl?: string;
}

export interface VersionRecord {
  readonly id: number;
  readonly createdAt: number;
  readonly day: string;
  readonly reason: string;
  readonly name?: string;
  readonly createdBy?: VersionAuthor;
  readonly noteCount: number;
  readonly canvasCount: number;
}

export interface VersionSession {
  readonly versions: readonly VersionRecord[];
  readonly first: number;
  readonly last: number;
}

export interface VersionDay {
  readonly day: string;
  readonly sessions: readonly VersionSession[];
}

// The answer of history.versions.
export interface VersionList {
  readonly days: readonly VersionDay[];
  readonly foldable: boolean;
}

export interface ChangeCounts {
  readonly added: number;
  readonly edited: number;
  readonly moved: number;
  readonly removed: number;
}

export interface CountPair {
  readonly newer: number;
  readonly older: number;
}

// One answer of history.counts.
export interface CountAnswer extends CountPair {
  readonly counts?: ChangeCounts;
  readonly error?: string;
}

export const COUNT_KINDS = ["added", "edited", "moved", "removed"] as const;
export type CountKind = (typeof COUNT_KINDS)[number];

// The key of a count pair in the panel's table of answers.
export const pairKey = (pair: CountPair): string => `${pair.newer}:${pair.older}`;

// The count kinds worth showing, in their fixed order: only the non-zero ones.
export function shownCounts(counts: ChangeCounts): { kind: CountKind; count: number }[] {
  return COUNT_KINDS.filter((kind) => counts[kind] > 0).map((kind) => ({
    kind,
    count: counts[kind],
  }));
}

// Every version of the list, newest first.
export function flatVersions(list: VersionList): VersionRecord[] {
  return list.days.flatMap((day) => day.sessions.flatMap((session) => session.versions));
}

// The version pairs whose counts the list shows, in the order they are asked: each version
// against the next older one, from the newest; then each session of several versions, from
// its newest version back to the version before the session. The oldest version has no pair.
// A pair already listed is not asked twice.
export function countPairs(list: VersionList): CountPair[] {
  const versions = flatVersions(list);
  const pairs: CountPair[] = [];
  const seen = new Set<string>();
  const add = (pair: CountPair) => {
    const key = pairKey(pair);
    if (seen.has(key)) return;
    seen.add(key);
    pairs.push(pair);
  };
  versions.forEach((version, index) => {
    const older = versions[index + 1];
    if (older !== undefined) add({ newer: version.id, older: older.id });
  });
  const sessions = list.days.flatMap((day) => day.sessions);
  for (const session of sessions) {
    if (session.versions.length < 2) continue;
    const pair = sessionPair(versions, session);
    if (pair !== null) add(pair);
  }
  return pairs;
}

// A folded session's pair: its newest version against the version taken before the session;
// none when the session holds the oldest version.
export function sessionPair(
  versions: readonly VersionRecord[],
  session: VersionSession,
): CountPair | null {
  const newest = session.versions[0];
  const oldest = session.versions[session.versions.length - 1];
  if (newest === undefined || oldest === undefined) return null;
  const before = versions[versions.findIndex((version) => version.id === oldest.id) + 1];
  return before === undefined ? null : { newer: newest.id, older: before.id };
}

// Splits `items` into runs of at most `size`, in order.
export function batches<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let start = 0; start < items.length; start += size) {
    out.push(items.slice(start, start + size));
  }
  return out;
}

// The versions a session row shows. Unfolded (or with every save listed) all of them; folded,
// its newest version, then only those of the others that are manual or selected; `hidden` is
// how many the fold keeps out of sight.
export function sessionRows(
  session: VersionSession,
  unfolded: boolean,
  selectedId: number | null,
): { shown: VersionRecord[]; hidden: number } {
  if (unfolded || session.versions.length < 2) return { shown: [...session.versions], hidden: 0 };
  const [newest, ...rest] = session.versions;
  const kept = rest.filter((version) => version.reason === "manual" || version.id === selectedId);
  return { shown: [newest!, ...kept], hidden: rest.length - kept.length };
}

const pad = (value: number) => String(value).padStart(2, "0");

// The local calendar day of `ms`, "YYYY-MM-DD", as version records write it.
export function dayOf(ms: number): string {
  const date = new Date(ms);
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export type DayLabel = { kind: "today" } | { kind: "yesterday" } | { kind: "date"; text: string };

// A day group's heading: today, yesterday, or the day with its weekday, short month and day,
// and the year when it is not the current one.
export function dayLabel(day: string, now: number, locale: string): DayLabel {
  if (day === dayOf(now)) return { kind: "today" };
  const today = new Date(now);
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  if (day === dayOf(yesterday.getTime())) return { kind: "yesterday" };
  const [year, month, date] = day.split("-").map(Number) as [number, number, number];
  const at = new Date(year, month - 1, date);
  const text = at.toLocaleDateString(locale, {
    weekday: "short",
    month: "short",
    day: "numeric",
    ...(year === today.getFullYear() ? {} : { year: "numeric" }),
  });
  return { kind: "date", text };
}

// Hours and minutes, in the user's hour cycle (the locale's unless `hour12` is given).
export function clockTime(ms: number, locale: string, hour12?: boolean): string {
  return new Date(ms).toLocaleTimeString(locale, {
    hour: "numeric",
    minute: "2-digit",
    ...(hour12 === undefined ? {} : { hour12 }),
  });
}

// Short month, day and the time: how the panel writes a moment.
export function versionTime(ms: number, locale: string, hour12?: boolean): string {
  const date = new Date(ms).toLocaleDateString(locale, { month: "short", day: "numeric" });
  return `${date}, ${clockTime(ms, locale, hour12)}`;
}

// The preference keys of the panel, and how their stored values read.
export const GROUPING_KEY = "quorvel:history-grouping";
export const NAMED_ONLY_KEY = "quorvel:history-named-only";
export const DIFF_LAYOUT_KEY = "quorvel:history-diff-layout";

export const readGrouping = (stored: string | null): "all" | "sessions" =>
  stored === "all" ? "all" : "sessions";
export const readNamedOnly = (stored: string | null): boolean => stored === "true";
export const readDiffLayout = (stored: string | null): "split" | "unified" =>
  stored === "split" ? "split" : "unified";

// The cards whose single-item history the menu offers, and whose restore the engine accepts:
// note cards, sticky notes and PDF files.
export function offersHistory(child: CanvasChild): boolean {
  if (child.kind === "canvas") return false;
  const { type, data } = child.xynode;
  if (type === "blockNote" || type === "sticky") return true;
  return type === "file" && data.mimeType === "application/pdf";
}

// How many notes, folders and cards a version's root holds at any depth: folders are the
// canvases below the root, cards every other item; study canvases count as folders.
export function contentCounts(root: { readonly items?: readonly unknown[] }): {
  notes: number;
  folders: number;
  cards: number;
} {
  const out = { notes: 0, folders: 0, cards: 0 };
  const walk = (items: readonly unknown[]) => {
    for (const raw of items) {
      const item = raw as { kind?: string; items?: unknown[]; xynode?: { type?: string } };
      if (item.kind === "canvas") {
        out.folders += 1;
        walk(item.items ?? []);
      } else {
        out.cards += 1;
        if (item.xynode?.type === "blockNote") out.notes += 1;
      }
    }
  };
  walk(root.items ?? []);
  return out;
}
