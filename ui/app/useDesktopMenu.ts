import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { useBridge } from "../storage/useBridge";

// The entries of the desktop window's menu bar that the page names (the window supplies the
// rest: About, Quit, Cut, Copy, ...), by the ids the window knows them by.
export const APP_MENU_IDS = [
  "app",
  "check-for-updates",
  "edit",
  "undo",
  "redo",
  "view",
  "search",
  "tasks",
  "comments",
  "window",
  "help",
  "keyboard-shortcuts",
  "send-feedback",
] as const;

function inDesktopWindow(): boolean {
  return typeof window !== "undefined" && window.orvaneNative !== undefined;
}

// In the desktop window: the menu bar gets its texts in the interface's language (at start and
// whenever the language changes; one build at a time), and a chosen page entry reaches
// `onItem` with its id. Elsewhere there is no menu bar and nothing happens.
export function useDesktopMenu(onItem: (id: string) => void) {
  const client = useBridge();
  const { t, i18n } = useTranslation("canvas");
  const language = i18n.language;
  const building = useRef<Promise<unknown>>(Promise.resolve());
  useEffect(() => {
    if (!inDesktopWindow()) return;
    const labels = Object.fromEntries(APP_MENU_IDS.map((id) => [id, t(`appMenu.${id}`)]));
    building.current = building.current
      .catch(() => undefined)
      .then(() => client.invoke("menu.set", { labels, feedback: false }))
      .catch((error: unknown) => console.warn("Could not install the desktop menu", error));
  }, [client, t, language]);

  const latest = useRef(onItem);
  latest.current = onItem;
  useEffect(
    () =>
      client.on("menu.activate", (data) => {
        const id = (data as { id?: unknown } | null)?.id;
        if (typeof id === "string") latest.current(id);
      }),
    [client],
  );
}
