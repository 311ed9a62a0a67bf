import { STICKY_STYLES, type StickyStyle } from "./cardColors";

export const STICKY_STYLE_KEY = "quorvel:sticky-style";

// The sticky style last chosen from the toolbar; classic when none or an unknown one is stored.
export function readStickyStyle(storage: Pick<Storage, "getItem">): StickyStyle {
  let stored: string | null = null;
  try {
    stored = storage.getItem(STICKY_STYLE_KEY);
  } catch {
    // Storage can be refused (privacy settings): fall back to the default.
  }
  return (STICKY_STYLES as readonly string[]).includes(stored ?? "")
    ? (stored as StickyStyle)
    : "classic";
}

export function rememberStickyStyle(storage: Pick<Storage, "setItem">, style: StickyStyle): void {
  try {
    storage.setItem(STICKY_STYLE_KEY, style);
  } catch {
    // Not remembered this time; the sticky is still made.
  }
}
