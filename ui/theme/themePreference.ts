import type { MantineColorScheme, MantineColorSchemeManager } from "@mantine/core";

// The theme preference: light, dark, or the system's. Kept on the device under
// `quorvel:theme` (absent for the system's), with the time of each change under
// `quorvel:preference-times` so that a later account sync can tell which side is newer.
export type ThemePreference = "light" | "dark" | "system";

const THEME_KEY = "quorvel:theme";
const TIMES_KEY = "quorvel:preference-times";

// The stored preference; anything else reads as the system's.
export function readTheme(storage: Pick<Storage, "getItem">): ThemePreference {
  try {
    const value = storage.getItem(THEME_KEY);
    return value === "light" || value === "dark" ? value : "system";
  } catch {
    return "system";
  }
}

// Stores the preference and the time it changed. A storage that refuses (private mode, full)
// keeps the scheme for this page only.
export function writeTheme(
  storage: Pick<Storage, "getItem" | "setItem" | "removeItem">,
  theme: ThemePreference,
  now: number = Date.now(),
): void {
  try {
    if (theme === "system") storage.removeItem(THEME_KEY);
    else storage.setItem(THEME_KEY, theme);
    let times: Record<string, unknown> = {};
    try {
      const parsed: unknown = JSON.parse(storage.getItem(TIMES_KEY) ?? "{}");
      if (parsed !== null && typeof parsed === "object" && !Array.isArray(parsed)) {
        times = parsed as Record<string, unknown>;
      }
    } catch {
      // An unreadable record of times starts again.
    }
    storage.setItem(TIMES_KEY, JSON.stringify({ ...times, theme: now }));
  } catch (error: unknown) {
    console.warn("The theme could not be stored", error);
  }
}

const SCHEME_OF: Record<ThemePreference, MantineColorScheme> = {
  light: "light",
  dark: "dark",
  system: "auto",
};

// Mantine's colour scheme kept in the theme preference: "auto" is the system's. A change in
// another tab or window of the same origin follows here.
export function themeColorSchemeManager(storage: Storage): MantineColorSchemeManager {
  let listener: ((event: StorageEvent) => void) | null = null;
  return {
    get: () => SCHEME_OF[readTheme(storage)],
    set: (value) => writeTheme(storage, value === "auto" ? "system" : value),
    subscribe: (onUpdate) => {
      listener = (event) => {
        if (event.storageArea === storage && event.key === THEME_KEY) {
          onUpdate(SCHEME_OF[readTheme(storage)]);
        }
      };
      window.addEventListener("storage", listener);
    },
    unsubscribe: () => {
      if (listener !== null) window.removeEventListener("storage", listener);
      listener = null;
    },
    clear: () => writeTheme(storage, "system"),
  };
}
