import { Alert, Loader, Text, useMantineColorScheme } from "@mantine/core";
import { ReactFlowProvider } from "@xyflow/react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../bridge/errorMessage";
import { useBridge } from "../storage/useBridge";
import { useFlushRegistry } from "../storage/useFlushRegistry";
import { useWorkspace } from "../storage/useWorkspace";
import { useWorkspaceStore } from "../storage/useWorkspaceStore";
import { Canvas, type PendingJump } from "./Canvas";
import { CanvasPath } from "./CanvasPath";
import { planOpenTarget } from "./openTarget";
import { CommandRegistry } from "../search/commands";
import { SearchDialog } from "../search/SearchDialog";
import { SearchContext, type SearchEnvironment } from "../search/searchContext";
import { isEditableTarget } from "./useCanvasKeys";
import { SaveWarning } from "./SaveWarning";
import { chooseStartCanvas, rememberCanvas } from "./viewportMemory";
import { useCanvasNavigation } from "./useCanvasNavigation";
import { useDesktopMenu } from "../app/useDesktopMenu";
import { HistoryContext, type OpenHistory } from "../history/historyContext";
import { HistoryPanel } from "../history/HistoryPanel";

// The palette commands that menu bar entries of the desktop window run, by entry id. An entry
// whose command is not registered now (no canvas open, a panel not built) does nothing.
const MENU_COMMANDS: Readonly<Record<string, string>> = {
  "keyboard-shortcuts": "shortcuts",
  tasks: "tasks",
  comments: "comments",
};

// After this long without a connection, the notice adds how to get back to a restarted Orvane
// (a restart on another port refuses nothing: it is simply not there any more).
const LOST_HINT_MS = 15_000;

// The open space: the save warning above the canvas that was open last.
export function CanvasScreen() {
  const { t } = useTranslation("errors");
  const client = useBridge();
  const flushes = useFlushRegistry();
  const loaded = useWorkspace((state) => state.loaded);
  const openError = useWorkspace((state) => state.openError);
  const connected = useWorkspace((state) => state.connected);
  const restarted = useWorkspace((state) => state.restarted);
  const status = useWorkspace((state) => state.status);
  const canvases = useWorkspace((state) => state.mirror.canvases);
  const store = useWorkspaceStore();
  const { canvasId, openCanvas, setOpenCanvas } = useCanvasNavigation(client, store);
  // Opening an item (a wiki link): show its canvas, then reveal it there or open its note.
  const [jump, setJump] = useState<PendingJump | null>(null);
  const jumps = useRef(0);
  const openTarget = useCallback(
    (id: string, focus: boolean) => {
      const plan = planOpenTarget(store.getState().mirror, id, focus);
      if (plan === null) return;
      jumps.current += 1;
      setJump({ ...plan, seq: jumps.current });
      openCanvas(plan.canvasId);
    },
    [store, openCanvas],
  );
  // The search box (Ctrl+K, the toolbar's button): it keeps the last query between openings.
  const { t: ts } = useTranslation("search");
  const [registry] = useState(() => new CommandRegistry());
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchQuery, setSearchQuery] = useState("");
  const search = useMemo(
    (): SearchEnvironment => ({
      registry,
      open: (query?: string) => {
        if (query !== undefined) setSearchQuery(query);
        setSearchOpen(true);
      },
    }),
    [registry],
  );
  const listCommands = useCallback(() => registry.commands(), [registry]);
  // The theme commands set the theme preference (kept by the colour scheme manager).
  const { setColorScheme } = useMantineColorScheme();
  // The version history panel: on the space's history, or on one card's.
  const { t: th } = useTranslation("history");
  const [history, setHistory] = useState<{ itemId?: string } | null>(null);
  const openHistory = useCallback<OpenHistory>(
    (itemId) => setHistory(itemId === undefined ? {} : { itemId }),
    [],
  );
  // The desktop window's menu bar: search toggles the search box; the others run commands.
  useDesktopMenu((id) => {
    if (id === "search") {
      setSearchOpen((open) => !open);
      return;
    }
    const commandId = MENU_COMMANDS[id];
    registry
      .commands()
      .find((command) => command.id === commandId)
      ?.run();
  });
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || isEditableTarget(event.target)) return;
      if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === "k") {
        event.preventDefault();
        setSearchOpen(true);
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
  useEffect(
    () =>
      registry.register("app", () => [
        {
          id: "go-home",
          title: ts("command.goHome"),
          group: ts("command.groupApp"),
          run: () => openCanvas("root"),
        },
        {
          id: "browse-tags",
          title: ts("command.browseTags"),
          group: ts("command.groupApp"),
          run: () => search.open("#"),
        },
        {
          id: "history",
          title: th("command"),
          group: ts("command.groupApp"),
          keywords: th("commandKeywords").split(" "),
          run: () => openHistory(),
        },
        ...(["light", "dark", "system"] as const).map((theme) => ({
          id: `theme-${theme}`,
          title: ts(`command.theme.${theme}`),
          group: ts("command.groupApp"),
          run: () => setColorScheme(theme === "system" ? "auto" : theme),
        })),
      ]),
    [registry, ts, th, search, openHistory, setColorScheme, openCanvas],
  );
  const jumpDone = useCallback(
    (seq: number) => setJump((current) => (current?.seq === seq ? null : current)),
    [],
  );
  const [lostLong, setLostLong] = useState(false);

  useEffect(() => {
    setLostLong(false);
    if (connected) return;
    const timer = setTimeout(() => setLostLong(true), LOST_HINT_MS);
    return () => clearTimeout(timer);
  }, [connected]);

  useEffect(() => {
    if (!loaded) return;
    if (canvasId === null) {
      setOpenCanvas(chooseStartCanvas(window.localStorage, (id) => canvases.has(id)));
    } else if (!canvases.has(canvasId)) {
      setOpenCanvas("root"); // the open folder was removed, here or elsewhere
    }
  }, [loaded, canvases, canvasId, setOpenCanvas]);

  useEffect(() => {
    if (canvasId !== null) rememberCanvas(window.localStorage, canvasId);
  }, [canvasId]);

  // The page is usable from here on: the desktop window's test hook and scripted checks wait
  // for this mark.
  const shown = loaded && canvasId !== null;
  useEffect(() => {
    if (shown) document.body.dataset.ready = "1";
  }, [shown]);

  if (!loaded || canvasId === null) {
    return (
      <div className="screen-center">
        {restarted ? (
          <Text c="red" data-testid="restarted">
            {t("restarted")}
          </Text>
        ) : openError !== null ? (
          <Text c="red">{errorMessage(openError, t("openFailed"))}</Text>
        ) : (
          <Loader />
        )}
      </div>
    );
  }

  return (
    <div className="screen" data-canvas-id={canvasId}>
      <div className="banners">
        <SaveWarning
          error={status.error}
          // An open note's pending change goes first, so the retry writes it too.
          retry={() => flushes.flushAll().then(() => client.invoke("session.retrySaves"))}
        />
        {restarted ? (
          <Alert color="red" radius="md" title={t("restartedTitle")} data-testid="restarted">
            <Text size="sm">{t("restarted")}</Text>
          </Alert>
        ) : !connected ? (
          <Text size="sm" c="dimmed" className="connection" data-testid="disconnected">
            {t(lostLong ? "connectionLostLong" : "connectionLost")}
          </Text>
        ) : null}
      </div>
      <HistoryContext.Provider value={openHistory}>
        <SearchContext.Provider value={search}>
          <CanvasPath canvasId={canvasId} onOpen={openCanvas} />
          <ReactFlowProvider key={canvasId}>
            <Canvas
              canvasId={canvasId}
              jump={jump}
              onJumpDone={jumpDone}
              onOpenTarget={openTarget}
            />
          </ReactFlowProvider>
          {searchOpen ? (
            <SearchDialog
              query={searchQuery}
              onQueryChange={setSearchQuery}
              canvasId={canvasId}
              folderName={
                canvases.get(canvasId)?.parentId == null
                  ? null
                  : canvases.get(canvasId)!.name || ts("cards.untitled", { ns: "canvas" })
              }
              commands={listCommands}
              onOpenTarget={openTarget}
              onClose={() => setSearchOpen(false)}
            />
          ) : null}
        </SearchContext.Provider>
        {history !== null ? (
          <HistoryPanel itemId={history.itemId} onClose={() => setHistory(null)} />
        ) : null}
      </HistoryContext.Provider>
    </div>
  );
}
