import {
  ConnectionMode,
  getViewportForBounds,
  SelectionMode,
  Panel,
  type PanelPosition,
  ReactFlow,
  useReactFlow,
  useReactFlowStoreApi,
  type NodeMouseHandler,
} from "@xyflow/react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../bridge/errorMessage";
import type { CanvasChild } from "../storage/records";
import { createCanvasChildrenSelector } from "../storage/selectors";
import { useBridge } from "../storage/useBridge";
import { useWorkspace } from "../storage/useWorkspace";
import type { LinkTarget } from "../study/linkTargets";
import { NoteView } from "../study/NoteView";
import { displayName } from "./cardNames";
import { cardSize } from "./cardSizes";
import { FoldContext } from "./cards/foldContext";
import type { Box } from "./connectionGeometry";
import { ConnectionLayer } from "./ConnectionLayer";
import { dependencyView, edgesOf } from "./connections";
import { CardToolbar } from "./CardToolbar";
import { ArrowHandles } from "./ArrowHandles";
import { isArrowItem } from "./arrowItem";
import { ArrowToolbar } from "./ArrowToolbar";
import { ArrowToolLayer } from "./ArrowToolLayer";
import { useArrowTool } from "./useArrowTool";
import { useBoundArrows } from "./useBoundArrows";
import { SnapGuides } from "./SnapGuides";
import { Minimap, minimapShown } from "./Minimap";
import { ZoomControls } from "./ZoomControls";
import { ShortcutsPanel } from "./ShortcutsPanel";
import { ConfirmDelete, type DeleteQuestion } from "./ConfirmDelete";
import "./canvasLayers.css";
import { folderDropScale } from "./useDependencyDrop";
import { bindingTargetAt } from "./bindingTarget";
import type { Point } from "./arrowGeometry";
import { CardActionsContext, type CardActions } from "./cards/cardActions";
import { NODE_TYPES } from "./cards/nodeTypes";
import { ContextMenu, type ColorPreview, type MenuState } from "./ContextMenu";
import { EmptyGuide } from "./EmptyGuide";
import type { CardNode } from "./flowNodes";
import { readStickyStyle, rememberStickyStyle } from "./stickyStyleMemory";
import { Toolbar, toolbarPosition, type AddKind, type ToolbarPosition } from "./Toolbar";
import { useCanvasDrop } from "./useCanvasDrop";
import { useCanvasKeys, type CanvasKeyActions } from "./useCanvasKeys";
import { NoticeBoard } from "./noticeBoard";
import { Notices } from "./Notices";
import { interfaceCanvasShown } from "./firstFrame";
import { DotGrid } from "./DotGrid";
import { TinyLayer } from "./TinyLayer";
import { levelOfDetail } from "./tinyBoxes";
import { UploadNotice } from "./UploadNotice";
import { isLifted, useCardNodes } from "./useCardNodes";
import { useStagedCards } from "./useStagedCards";
import { useCardRegion } from "./useCardRegion";
import { storedViewport, useViewportMemory } from "./useViewportMemory";
import { DEFAULT_VIEWPORT, MAX_ZOOM, MIN_ZOOM, openingViewport } from "./viewportMemory";
import { nameWords } from "./nameWords";
import type { Jump } from "./openTarget";
import { useReveal } from "./useReveal";
import { ExcerptToolbar } from "./ExcerptToolbar";
import { excerptToolbarKind } from "./excerptToolbar";
import { canvasCommands } from "./canvasCommands";
import { useConnections } from "./useConnections";
import { SelectionDock } from "./SelectionDock";
import { dockEntries } from "./selectionDock";
import { cardOpensMenu, tapToggle } from "./touchGestures";
import { useCoarsePointer, useTouchGestures } from "./useTouchGestures";
import { usePaneGestures } from "./usePaneGestures";
import { useCardDrag } from "./useCardDrag";
import { useCardEditing, useTextCommits } from "./useTextCommits";
import { FolderPeek } from "./FolderPeek";
import { useFolderPeek } from "./useFolderPeek";
import { leaveWithAnimation } from "./leaveAnimation";
import { useCommandProvider, useSearch } from "../search/searchContext";

const ADD_COMMANDS: Record<AddKind, string> = {
  note: "canvas.addNote",
  sticky: "canvas.addSticky",
  text: "canvas.addText",
  folder: "canvas.addFolder",
};

// Kinds whose text opens in the in-place editor.
const EDITABLE = new Set(["sticky", "text"]);
function isTextCard(child: CanvasChild | undefined): boolean {
  return child !== undefined && child.kind !== "canvas" && EDITABLE.has(child.xynode.type);
}

// Where the tool bar's panel sits for each position preference.
const TOOLBAR_PANELS: Record<ToolbarPosition, PanelPosition> = {
  bottom: "bottom-center",
  top: "top-center",
  left: "center-left",
  right: "center-right",
};

// The view node of a card drawn with `fields` over its data (a hovered colour).
function withPreviewFields(node: CardNode, fields: Record<string, unknown>): CardNode {
  const { child } = node.data;
  const data = { ...child.xynode.data, ...fields };
  for (const [key, value] of Object.entries(fields)) if (value === undefined) delete data[key];
  return {
    ...node,
    data: { ...node.data, child: { ...child, xynode: { ...child.xynode, data } } as CanvasChild },
  };
}

// Shift, Ctrl or Cmd with a click adds a card to the selection or takes it out. Shift is not
// also the band's key (a drag on empty canvas draws the band anyway): held, it would lift the
// pane over the cards and take the click.
const MULTI_SELECTION_KEYS = ["Shift", "Control", "Meta"];

const rest = () => undefined;
const RESTING_KEYS: CanvasKeyActions = {
  undo: rest,
  redo: rest,
  delete: rest,
  duplicate: rest,
  lock: rest,
  color: rest,
  enter: rest,
  "open-note": rest,
  escape: rest,
  "new-note": rest,
  "new-text": rest,
  "new-sticky": rest,
  "new-folder": rest,
  "arrow-tool": rest,
  "selection-tool": rest,
  "hand-tool": rest,
  shortcuts: rest,
  "put-in-folder": rest,
  "wrap-in-section": rest,
  "move-out": rest,
};

// One open canvas drawn from the mirror. Every change goes to the engine as a command; the
// view changes when the engine's patch comes back.
// A jump waiting to be carried out on the canvas it names (`seq` tells jumps apart).
export interface PendingJump extends Jump {
  seq: number;
}

export interface CanvasProps {
  canvasId: string;
  // A jump to carry out once this canvas shows; `onJumpDone` is told when it is.
  jump?: PendingJump | null;
  onJumpDone?: (seq: number) => void;
  // Opens an item of the space (a wiki link clicked in an open note); `focus` opens a note
  // over its canvas rather than revealing its card.
  onOpenTarget?: (id: string, focus: boolean) => void;
}

export function Canvas({ canvasId, jump = null, onJumpDone, onOpenTarget }: CanvasProps) {
  const { t } = useTranslation("canvas");
  const client = useBridge();
  const selectChildren = useMemo(() => createCanvasChildrenSelector(), []);
  const children = useWorkspace((state) => selectChildren(state.mirror, canvasId));
  const notes = useWorkspace((state) => state.notes);
  const history = useWorkspace((state) => state.history);
  // The canvas fills the window; the first frame already shows the opening view.
  // A canvas opened for a jump starts where it was left; the jump moves the view from there.
  const [opening] = useState(() =>
    jump?.canvasId === canvasId
      ? (storedViewport(canvasId)() ?? DEFAULT_VIEWPORT)
      : openingViewport(children, window.innerWidth, window.innerHeight, storedViewport(canvasId)),
  );
  const count = children.length;
  // Starts from the opening view (the view's store holds it only once xyflow is set up), then
  // follows the zoom whatever moved it; re-renders only when the level changes.
  const [detail, setDetail] = useState(() => levelOfDetail(opening.zoom, count));
  const { viewportStore, optionsStore } = useReactFlowStoreApi();
  useEffect(
    () => viewportStore.subscribe((state) => setDetail(levelOfDetail(state.transform[2], count))),
    [viewportStore, count],
  );
  const region = useCardRegion(count, opening);
  // The note open over the canvas, if any; the canvas's keys rest while it is open.
  const [openNoteId, setOpenNoteId] = useState<string | null>(null);
  const editing = useCardEditing();
  const { editingId, setEditingId } = editing;
  // Connections, and the cards that folded excerpts hide: those are not drawn at all.
  const canvasEntry = useWorkspace((state) => state.mirror.canvases.get(canvasId));
  const edges = useMemo(() => edgesOf(canvasEntry), [canvasEntry]);
  const dependencies = useMemo(() => dependencyView(children, edges), [children, edges]);
  const shownChildren = useMemo(
    () =>
      dependencies.hidden.size === 0
        ? children
        : children.filter((child) => !dependencies.hidden.has(child.id)),
    [children, dependencies],
  );
  const staged = useStagedCards(shownChildren, region, detail === "tiny");
  const cards = useCardNodes(
    shownChildren,
    notes,
    detail === "tiny",
    region,
    editingId,
    staged.admitted,
  );
  const { screenToFlowPosition, fitView, zoomTo } = useReactFlow();
  const wrapper = useRef<HTMLDivElement>(null);
  const [notices] = useState(() => new NoticeBoard());

  // One user action: its failure is told in a notice, its success makes an older failure
  // notice out of date.
  const run = useCallback(
    async <T,>(command: string, args: Record<string, unknown> = {}): Promise<T | null> => {
      try {
        const result = await client.invoke<T>(command, args);
        notices.succeeded();
        return result;
      } catch (error) {
        notices.show(t("failed", { message: errorMessage(error) }));
        return null;
      }
    },
    [client, t, notices],
  );

  const onMoveEnd = useViewportMemory(canvasId);

  const visibleCenter = useCallback(() => {
    const element = wrapper.current;
    if (element === null) return undefined;
    const rect = element.getBoundingClientRect();
    return screenToFlowPosition({ x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 });
  }, [screenToFlowPosition]);

  const { selectedIds, clearSelection, releasePositions, selectOnly, dragged } = cards;
  const { selectIds, releaseSize, addToSelection, toggleSelected } = cards;
  const arrowTool = useArrowTool({ canvasId, run, clearSelection, selectOnly });
  // The pointer's mode: the selection tool selects and moves cards; with the hand tool every
  // button pans and nothing is selectable. Choosing either turns the arrow tool off.
  const [tool, setTool] = useState<"selection" | "hand">("selection");
  const [showMinimap] = useState(() => minimapShown(window.localStorage));
  const [toolbarAt] = useState(() => toolbarPosition(window.localStorage));
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  const hand = tool === "hand";
  const chooseTool = useCallback(
    (next: "selection" | "hand") => {
      arrowTool.turnOff();
      if (next === "hand") {
        clearSelection();
        setEditingId(null);
      }
      setTool(next);
    },
    [arrowTool, clearSelection, setEditingId],
  );
  useBoundArrows(children, dragged);
  const { revealedId, reveal } = useReveal(children, selectOnly, wrapper);
  const add = useCallback(
    async (kind: AddKind, extra: Record<string, unknown> = {}) => {
      const center = visibleCenter();
      const made = await run<{ id: string }>(ADD_COMMANDS[kind], {
        canvasId,
        ...(center ? { center } : {}),
        ...(kind === "folder" ? { defaultName: t("cards.newFolder") } : {}),
        ...extra,
      });
      if (made === null) return;
      selectOnly(made.id);
      // New text and stickies open for typing; any other new card closes the editor.
      setEditingId(kind === "text" || kind === "sticky" ? made.id : null);
    },
    [run, canvasId, visibleCenter, selectOnly, t, setEditingId],
  );

  const addLink = useCallback(
    async (url: string) => {
      const center = visibleCenter();
      const made = await run<{ id: string }>("canvas.addCard", {
        canvasId,
        type: "link",
        data: { url, status: "loading" },
        ...(center ? { center } : {}),
      });
      if (made === null) return;
      selectOnly(made.id);
      setEditingId(null);
    },
    [run, canvasId, visibleCenter, selectOnly, setEditingId],
  );

  const byId = useMemo(() => new Map(children.map((child) => [child.id, child])), [children]);
  const byIdRef = useRef(byId);
  byIdRef.current = byId;
  const byIdLookup = useCallback((id: string) => byIdRef.current.get(id), []);

  // The view's own frame around a band-selected group outlives the group when the canvas
  // narrows the selection to one card (a new folder, a section): it would take the pointer.
  useEffect(() => {
    if (selectedIds.size <= 1 && optionsStore.getState().nodesSelectionActive) {
      optionsStore.setState({ nodesSelectionActive: false });
    }
  }, [selectedIds, optionsStore]);
  const links = useConnections({
    canvasId,
    run,
    byId,
    edges,
    hidden: dependencies.hidden,
    selectedIds,
    clearSelection,
    stopEditing: () => setEditingId(null),
  });
  const { selectedEdge, clearSelectedEdge } = links;
  // A card's box as drawn now: its view node (moved by a drag, measured) when it has one,
  // else its record.
  const nodeById = useMemo(
    () => new Map(cards.nodes.map((node) => [node.id, node])),
    [cards.nodes],
  );
  const boxOf = useCallback(
    (id: string): Box => {
      const node = nodeById.get(id);
      if (node !== undefined) {
        return {
          x: node.position.x,
          y: node.position.y,
          width: node.measured?.width ?? node.width ?? 0,
          height: node.measured?.height ?? node.height ?? 0,
        };
      }
      const child = byId.get(id);
      if (child === undefined) return { x: 0, y: 0, width: 0, height: 0 };
      const size = cardSize(child);
      return { ...child.xynode.position, ...size };
    },
    [nodeById, byId],
  );
  // Two cards to bring into view once both are on the canvas (a first dependency and its
  // excerpt): at most at zoom 1, at once.
  const [fitPair, setFitPair] = useState<[string, string] | null>(null);
  const { setViewport } = useReactFlow();
  useEffect(() => {
    if (fitPair === null || !fitPair.every((id) => byId.has(id))) return;
    setFitPair(null);
    const [a, b] = fitPair.map(boxOf) as [Box, Box];
    const x = Math.min(a.x, b.x);
    const y = Math.min(a.y, b.y);
    const bounds = {
      x,
      y,
      width: Math.max(a.x + a.width, b.x + b.width) - x,
      height: Math.max(a.y + a.height, b.y + b.height) - y,
    };
    const rect = wrapper.current?.getBoundingClientRect();
    const width = rect?.width ?? window.innerWidth;
    const height = rect?.height ?? window.innerHeight;
    void setViewport(getViewportForBounds(bounds, width, height, MIN_ZOOM, 1, 0.2));
  }, [fitPair, byId, boxOf, setViewport]);
  const { commitText, draftOf, seenRecord } = useTextCommits(editing, {
    canvasId,
    children,
    lookup: (id) => byIdRef.current.get(id),
    run,
    notices,
    selectOnly,
  });

  // Cards ask through one stable object, so no card re-renders when the canvas does.
  const cardActions = useMemo<CardActions>(
    () => ({
      commitText,
      draftOf,
      startEditing: (id) => setEditingId(id),
      // A blank section title is stored as the word "Section"; a folder keeps its name.
      finishRename: (id, name) => {
        setEditingId((current) => (current === id ? null : current));
        const record = byIdRef.current.get(id);
        if (name === null || record === undefined) return;
        const section = record.kind !== "canvas" && record.xynode.type === "section";
        const next = name.trim() === "" && section ? t("cards.section") : name;
        if (next.trim() === "" || next === record.name) return;
        void run("canvas.renameItem", { canvasId, id, name: next });
      },
      // Background upkeep: a failure only means the card keeps its look until shown again.
      // Folds or unfolds; an excerpt without dependencies gets a first one, which opens for
      // typing with both cards in view.
      toggleDependencies: (id) =>
        void run<{ created: string | null }>("canvas.toggleDependencies", { canvasId, id }).then(
          (result) => {
            const created = result?.created ?? null;
            if (created === null) return;
            selectOnly(created);
            setEditingId(created);
            setFitPair([id, created]);
          },
        ),
      ensureThumbnail: (id) => {
        client.invoke("assets.ensureThumbnail", { canvasId, id }).catch((error: unknown) => {
          console.warn("Making a thumbnail failed", error);
        });
      },
      resize: (id, box) => {
        const record = byIdRef.current.get(id);
        if (record === undefined) return;
        const { x, y } = record.xynode.position;
        const moved = Math.abs(box.x - x) > 1e-6 || Math.abs(box.y - y) > 1e-6;
        void run<{ changed: boolean }>("canvas.resizeItem", {
          canvasId,
          id,
          width: box.width,
          height: box.height,
          ...(moved ? { x: box.x, y: box.y } : {}),
        }).then((result) => {
          if (result === null || !result.changed) {
            releaseSize(id);
            releasePositions([id]);
          }
        });
      },
    }),
    [
      run,
      client,
      canvasId,
      releaseSize,
      releasePositions,
      setEditingId,
      selectOnly,
      t,
      commitText,
      draftOf,
    ],
  );

  const uploads = useCanvasDrop({
    canvasId,
    wrapper,
    toFlow: screenToFlowPosition,
    visibleCenter,
    invoke: (command, args) => client.invoke(command, args),
    onAdded: (ids) => {
      selectIds(ids);
      setEditingId(null);
    },
    onError: (message) => void notices.show(message),
    fallback: t("drop.failed"),
    foldersRefused: t("drop.folders"),
  });

  const drag = useCardDrag({
    canvasId,
    run,
    children,
    shownChildren,
    byId,
    edges,
    boxOf,
    cards,
    toFlow: screenToFlowPosition,
  });
  const dropTarget = drag.dropTarget;

  // Nothing is undone in the middle of a drag; a burst of key moves is committed first.
  const { isDragging, flushNudges } = drag;
  const undo = useCallback(() => {
    if (isDragging()) return;
    flushNudges();
    void run("history.undo");
  }, [run, isDragging, flushNudges]);
  const redo = useCallback(() => {
    if (isDragging()) return;
    flushNudges();
    void run("history.redo");
  }, [run, isDragging, flushNudges]);

  // Deleting folders that hold something asks first; declining deletes nothing.
  const [deleteQuestion, setDeleteQuestion] = useState<DeleteQuestion | null>(null);
  const deleteSelection = useCallback(() => {
    const chosen = children.filter(
      (child: CanvasChild) => selectedIds.has(child.id) && child.locked !== true,
    );
    const ids = chosen.map((child) => child.id);
    const connectionIds = selectedEdge !== null ? [selectedEdge] : [];
    if (ids.length === 0 && connectionIds.length === 0) return;
    const remove = () => {
      clearSelection();
      clearSelectedEdge();
      void leaveWithAnimation(ids, "delete", null, () =>
        run("canvas.removeItems", { canvasId, ids, connectionIds }),
      );
    };
    if (!chosen.some((child) => child.kind === "canvas")) {
      remove();
      return;
    }
    void run<{ count: number; name: string | null }>("canvas.foldersToConfirm", {
      canvasId,
      ids,
    }).then((answer) => {
      if (answer === null) return;
      if (answer.count === 0) remove();
      else setDeleteQuestion({ count: answer.count, name: answer.name, confirm: remove });
    });
  }, [children, selectedIds, selectedEdge, clearSelection, run, canvasId, clearSelectedEdge]);

  const selection = useMemo(
    () => children.filter((child) => selectedIds.has(child.id)),
    [children, selectedIds],
  );

  // Folders and sections from the selection (each one step; the engine takes the members of
  // selected sections along).
  const parentId = canvasEntry?.parentId ?? null;
  const putInFolder = useCallback(async () => {
    const ids = selection.map((child) => child.id);
    if (ids.length === 0) return;
    const made = await run<{ folder: { id: string } | null }>("canvas.putInFolder", {
      canvasId,
      ids,
      defaultName: t("cards.newFolder"),
    });
    if (made?.folder) {
      selectOnly(made.folder.id);
      setEditingId(made.folder.id);
    }
  }, [selection, run, canvasId, t, selectOnly, setEditingId]);
  // Wraps the selection, or `only` these ids (none: a new section at the view's centre).
  const wrapInSection = useCallback(
    async (only?: readonly string[]) => {
      const ids = only ?? selection.map((child) => child.id);
      const center = visibleCenter();
      const made = await run<{ id: string }>("canvas.wrapInSection", {
        canvasId,
        ids,
        defaultName: t("toolbar.section"),
        ...(ids.length === 0 && center ? { center } : {}),
      });
      if (made !== null) {
        selectOnly(made.id);
        setEditingId(made.id);
      }
    },
    [selection, run, canvasId, t, selectOnly, visibleCenter, setEditingId],
  );
  const moveOut = useCallback(async () => {
    const ids = selection.map((child) => child.id);
    if (ids.length === 0 || parentId === null) return;
    clearSelection();
    await run("canvas.moveOut", { canvasId, ids });
  }, [selection, run, canvasId, parentId, clearSelection]);

  const duplicateSelection = useCallback(async () => {
    const ids = selection.map((child) => child.id);
    if (ids.length === 0) return;
    const result = await run<{ ids: Record<string, string> }>("canvas.duplicate", {
      canvasId,
      ids,
    });
    if (result !== null) {
      // The copies' notes reach the index by the engine's "notes.changed" event.
      selectIds(ids.map((id) => result.ids[id]).filter((id): id is string => id !== undefined));
    }
  }, [selection, run, canvasId, selectIds]);

  const [menu, setMenu] = useState<MenuState | null>(null);
  // A colour hovered in the colour popover, drawn on the cards until the pointer leaves, a
  // colour is chosen or the popover closes (the engine is not asked until then).
  const [colorPreview, setColorPreview] = useState<ColorPreview | null>(null);
  const closeMenu = useCallback(() => {
    setMenu(null);
    setColorPreview(null);
  }, []);
  useEffect(() => {
    if (menu === null) setColorPreview(null);
  }, [menu]);

  // The colour popover opens near the top of the first selected card.
  const openColors = useCallback(() => {
    const first = selection[0];
    if (first === undefined) return;
    const element = wrapper.current?.querySelector(`.react-flow__node[data-id="${first.id}"]`);
    const rect = element?.getBoundingClientRect();
    setMenu({ x: rect?.left ?? 0, y: rect?.top ?? 0, mode: "color" });
  }, [selection]);

  const openNote = useCallback(
    (child: CanvasChild | null | undefined) => {
      if (child == null || child.kind === "canvas" || child.xynode.type !== "blockNote") return;
      setEditingId(null);
      setMenu(null);
      setOpenNoteId(child.id);
    },
    [setEditingId],
  );
  const closeNote = useCallback(() => setOpenNoteId(null), []);
  // A wiki link clicked in the open note: its target is opened by the screen, which may show
  // another canvas; then comes back here as a jump.
  const openLink = useCallback(
    (target: LinkTarget, focus: boolean) => onOpenTarget?.(target.id, focus),
    [onOpenTarget],
  );

  // The jump for this canvas, once the view can move: a note opens over the canvas; a card
  // is revealed, in place of any open note.
  const [flowReady, setFlowReady] = useState(false);
  useEffect(() => {
    if (!flowReady || jump === null || jump.canvasId !== canvasId) return;
    if (jump.focusNoteId !== undefined) {
      openNote(byIdRef.current.get(jump.focusNoteId));
    } else {
      setOpenNoteId(null);
      if (jump.revealId !== undefined) reveal(jump.revealId);
    }
    onJumpDone?.(jump.seq);
  }, [flowReady, jump, canvasId, openNote, reveal, onJumpDone]);

  // What the search box's command mode offers while this canvas is open.
  const search = useSearch();
  const { t: ts } = useTranslation("search");
  const canvases = useWorkspace((state) => state.mirror.canvases);
  useCommandProvider("canvas", () => {
    const parentId = canvases.get(canvasId)?.parentId ?? null;
    return canvasCommands(
      ts,
      {
        addNote: () => void add("note"),
        addText: () => void add("text"),
        addSticky: () => void add("sticky", { style: readStickyStyle(window.localStorage) }),
        addFolder: () => void add("folder"),
        addSection: () => void wrapInSection([]),
        wrapSelection: () => void wrapInSection(),
        toggleShortcuts: () => setShortcutsOpen((open) => !open),
        arrowTool: () => {
          if (!arrowTool.active) arrowTool.toggle();
        },
        selectAll: () => selectIds(children.map((child) => child.id)),
        fitView: () => void fitView({ padding: 0.2, maxZoom: 1, duration: 400 }),
        zoomTo100: () => void zoomTo(1, { duration: 300 }),
        openCanvas: (id) => onOpenTarget?.(id, false),
        undo,
        redo,
      },
      {
        hasSelection: selection.length > 0,
        parent: parentId === null ? undefined : canvases.get(parentId),
      },
    );
  });

  const canvasKeys: CanvasKeyActions = {
    undo,
    redo,
    delete: deleteSelection,
    duplicate: () => void duplicateSelection(),
    lock: () => {
      if (selection.length > 0) {
        void run("canvas.toggleLock", { canvasId, ids: selection.map((child) => child.id) });
      }
    },
    color: openColors,
    enter: () => {
      const only = selection.length === 1 ? selection[0]! : null;
      if (only === null || only.kind === "canvas") return;
      if (only.collapsed === true) {
        void run("canvas.setCollapsed", { canvasId, ids: [only.id], collapsed: false });
      } else if (isTextCard(only) || only.xynode.type === "section") {
        setEditingId(only.id);
      } else {
        openNote(only);
      }
    },
    // With the focus on a card, xyflow reads Ctrl/Cmd+Enter as a multi-selection toggle and
    // deselects that card before this runs: the focused card is the one meant.
    "open-note": () => {
      const focused = document.activeElement?.closest<HTMLElement>(".react-flow__node")?.dataset.id;
      openNote(
        focused !== undefined
          ? byIdRef.current.get(focused)
          : selection.length === 1
            ? selection[0]
            : null,
      );
    },
    escape: () => {
      notices.escape();
      closePeek();
      setMenu(null);
      setEditingId(null);
      clearSelection();
      clearSelectedEdge();
    },
    "new-note": () => void add("note"),
    "new-text": () => void add("text"),
    "new-sticky": () => void add("sticky", { style: readStickyStyle(window.localStorage) }),
    "new-folder": () => void add("folder"),
    "arrow-tool": () => {
      // Drawing arrows is a selection-tool gesture.
      if (!arrowTool.active) setTool("selection");
      arrowTool.toggle();
    },
    "selection-tool": () => chooseTool("selection"),
    "hand-tool": () => chooseTool("hand"),
    shortcuts: () => setShortcutsOpen((open) => !open),
    "put-in-folder": () => void putInFolder(),
    "wrap-in-section": () => void wrapInSection(),
    "move-out": () => void moveOut(),
  };
  useCanvasKeys(openNoteId === null ? canvasKeys : RESTING_KEYS);

  const peek = useFolderPeek({ wrapper, lookup: byIdLookup, selectedIds, run, onOpenTarget });
  const { close: closePeek, open: openPeek, folderId: peekingId } = peek;
  const peekFolder = peekingId === null ? undefined : byId.get(peekingId);

  // Touch: a long press on a card opens its menu (not on folder and file cards); the context
  // menu event a finger makes is ignored.
  const coarse = useCoarsePointer();
  const touch = useTouchGestures({
    wrapper,
    selectedIds,
    onLongPress: (id, at) => {
      const card = byIdRef.current.get(id);
      if (card === undefined || hand) return;
      const kind = card.kind === "canvas" ? "folder" : card.xynode.type;
      if (!cardOpensMenu(kind, { coarse: true, windowWidth: window.innerWidth })) return;
      if (!selectedIds.has(id)) selectOnly(id);
      setEditingId(null);
      setMenu({ ...at, mode: "menu" });
    },
  });

  // A plain click on a sticky starts editing it and on a folder opens its peek; a double click
  // edits a text card and expands a collapsed card. A tap of a finger toggles the card in the
  // selection instead.
  const onNodeClick: NodeMouseHandler<CardNode> = useCallback(
    (event, node) => {
      if (hand) return;
      const clicked = byIdRef.current.get(node.id);
      if (touch.isTouch() && clicked !== undefined) {
        selectIds([...tapToggle(touch.selectionAtDown(), clicked.id)]);
        return;
      }
      // Sections are not selected by the view itself (see flowNodes.ts).
      if (clicked?.kind === "node" && clicked.xynode.type === "section") {
        if (event.shiftKey || event.metaKey || event.ctrlKey) addToSelection([clicked.id]);
        else selectOnly(clicked.id);
        return;
      }
      if (event.shiftKey || event.metaKey || event.ctrlKey) return;
      if (clicked?.kind === "canvas") {
        selectOnly(clicked.id);
        openPeek(clicked.id);
        return;
      }
      const child = clicked;
      if (child?.kind === "node" && child.collapsed !== true && child.xynode.type === "sticky") {
        setEditingId(child.id);
      }
    },
    [setEditingId, hand, addToSelection, selectOnly, openPeek, touch, selectIds],
  );
  const onNodeDoubleClick: NodeMouseHandler<CardNode> = useCallback(
    (_event, node) => {
      const child = byIdRef.current.get(node.id);
      if (child === undefined || hand) return;
      // A folder opens as the canvas it is.
      if (child.kind === "canvas") {
        onOpenTarget?.(child.id, false);
        return;
      }
      if (child.collapsed === true) {
        void run("canvas.setCollapsed", { canvasId, ids: [child.id], collapsed: false });
      } else if (child.xynode.type === "text" || child.xynode.type === "section") {
        setEditingId(child.id);
      } else {
        openNote(child);
      }
    },
    [run, canvasId, setEditingId, openNote, hand, onOpenTarget],
  );
  const onNodeContextMenu: NodeMouseHandler<CardNode> = useCallback(
    (event, node) => {
      event.preventDefault();
      const card = byIdRef.current.get(node.id);
      const kind = card === undefined || card.kind === "canvas" ? "folder" : card.xynode.type;
      if (touch.isTouch()) return;
      if (!cardOpensMenu(kind, { coarse, windowWidth: window.innerWidth })) return;
      if (!selectedIds.has(node.id)) selectOnly(node.id);
      setEditingId(null);
      setMenu({ x: event.clientX, y: event.clientY, mode: "menu" });
    },
    [selectedIds, selectOnly, setEditingId, touch, coarse],
  );
  const onSelectionContextMenu = useCallback(
    (event: React.MouseEvent) => {
      event.preventDefault();
      if (touch.isTouch()) return;
      setMenu({ x: event.clientX, y: event.clientY, mode: "menu" });
    },
    [touch],
  );

  // The revealed card is drawn highlighted for a moment, and so is a card that dragged
  // cards would hang off.
  const dependencyTarget =
    dropTarget === null || dropTarget.viaPath === true ? null : dropTarget.id;
  // Cards the ends of an arrow being drawn or dragged would bind to, outlined meanwhile.
  const [bindingEnds, setBindingEnds] = useState<readonly Point[] | null>(null);
  const showEnd = useCallback((point: Point | null) => setBindingEnds(point && [point]), []);
  // The same targets keep the same set, so a pointer moving over one card redraws nothing.
  const targetsKey = useMemo(() => {
    if (bindingEnds === null) return null;
    const ids = bindingEnds
      .map((end) => bindingTargetAt(shownChildren, boxOf, end))
      .filter((id): id is string => id !== null);
    return ids.join(" ");
  }, [bindingEnds, shownChildren, boxOf]);
  const bindingTargets = useMemo(
    () => (targetsKey === null || targetsKey === "" ? null : new Set(targetsKey.split(" "))),
    [targetsKey],
  );
  // Over a folder card, the dragged cards shrink towards the folder's front.
  const intoFolder = dropTarget?.kind === "folder";
  const nodes = useMemo(
    () =>
      revealedId === null &&
      dependencyTarget === null &&
      bindingTargets === null &&
      colorPreview === null
        ? cards.nodes
        : cards.nodes.map((node) =>
            colorPreview?.ids.includes(node.id) === true
              ? withPreviewFields(node, colorPreview.fields)
              : node.id === revealedId
                ? { ...node, className: `${node.className ?? ""} card--revealed`.trim() }
                : node.id === dependencyTarget || bindingTargets?.has(node.id) === true
                  ? { ...node, className: `${node.className ?? ""} card--drop-target`.trim() }
                  : intoFolder && dragged.get(node.id)?.base === byId.get(node.id)
                    ? {
                        ...node,
                        className: `${node.className ?? ""} card--into-folder`.trim(),
                        style: {
                          ...node.style,
                          ["--drop-scale" as string]: folderDropScale(
                            node.measured?.width ?? node.width ?? 0,
                            node.measured?.height ?? node.height ?? 0,
                          ),
                        },
                      }
                    : node,
          ),
    [
      cards.nodes,
      revealedId,
      dependencyTarget,
      bindingTargets,
      intoFolder,
      dragged,
      byId,
      colorPreview,
    ],
  );

  const tiny = detail === "tiny";
  const skipTiny = useCallback(
    (child: CanvasChild) => isLifted(child, selectedIds, dragged),
    [selectedIds, dragged],
  );
  const pane = usePaneGestures({
    canvasId,
    children,
    tiny,
    hand,
    toFlow: screenToFlowPosition,
    selectOnly,
    addToSelection,
    toggleSelected,
    onPaneClick: () => {
      setEditingId(null);
      setMenu(null);
      clearSelectedEdge();
      closePeek();
    },
    onSectionMenu: (at) => {
      setEditingId(null);
      setMenu({ ...at, mode: "menu" });
    },
  });

  // Once this canvas is on screen the page's first frame (if one was drawn) gives way to it.
  useEffect(() => interfaceCanvasShown(), []);

  // Above a selection of excerpts, or of groups: their own toolbar (none while dragging).
  const dragging = selection.some((child) => dragged.get(child.id)?.base === child);
  const excerptBar =
    tiny || dragging
      ? null
      : excerptToolbarKind(selection, { selectionTool: !hand, editing: editingId !== null });
  // The single selected card shows its toolbar, unless it is being dragged (a group shows the
  // one above).
  const toolbarChild =
    selection.length === 1 && !tiny && !dragging && excerptBar === null ? selection[0]! : null;
  // The selection dock takes the tool bar's place while it has something to offer.
  const dock = dockEntries(selection, { selectionTool: !hand, editing: editingId !== null });
  // A single selected folder has its own toolbar: the bar shows neither.
  const singleFolder = selection.length === 1 && selection[0]!.kind === "canvas";
  const runCommand = useCallback(
    (command: string, args: Record<string, unknown>) => void run(command, args),
    [run],
  );
  const wrapperBounds = () => {
    const rect = wrapper.current?.getBoundingClientRect();
    return rect
      ? { left: rect.left, top: rect.top, width: rect.width, height: rect.height }
      : { left: 0, top: 0, width: window.innerWidth, height: window.innerHeight };
  };

  return (
    <CardActionsContext.Provider value={cardActions}>
      <FoldContext.Provider value={dependencies.folds}>
        <div
          className="canvas"
          ref={wrapper}
          data-testid="canvas"
          data-card-count={count}
          data-lod={detail}
          data-tool={tool}
        >
          {tiny ? (
            <TinyLayer skip={skipTiny}>{shownChildren}</TinyLayer>
          ) : staged.pending.length > 0 ? (
            // Cards not yet view elements keep their far-out boxes until they are.
            <TinyLayer skip={skipTiny}>{staged.pending}</TinyLayer>
          ) : null}
          <ReactFlow<CardNode>
            nodes={nodes}
            onInit={() => setFlowReady(true)}
            defaultViewport={opening}
            edges={[]}
            nodeTypes={NODE_TYPES}
            onNodesChange={drag.onNodesChange}
            onConnect={links.onConnect}
            connectionMode={ConnectionMode.Loose}
            onNodeDragStart={drag.onNodeDragStart}
            onNodeDrag={drag.onNodeDrag}
            onSelectionDrag={drag.onSelectionDrag}
            onSelectionDragStart={drag.onSelectionDragStart}
            onNodeDragStop={drag.onNodeDragStop}
            onSelectionDragStop={drag.onSelectionDragStop}
            onPaneClick={pane.onPaneClick}
            onNodeClick={onNodeClick}
            onNodeDoubleClick={onNodeDoubleClick}
            onNodeContextMenu={onNodeContextMenu}
            onSelectionContextMenu={onSelectionContextMenu}
            onPaneContextMenu={pane.onPaneContextMenu}
            onMoveEnd={onMoveEnd}
            minZoom={MIN_ZOOM}
            maxZoom={MAX_ZOOM}
            panOnScroll
            panOnScrollSpeed={1.25}
            panOnDrag={hand ? true : [1, 2]}
            selectionOnDrag={!hand}
            multiSelectionKeyCode={MULTI_SELECTION_KEYS}
            selectionKeyCode={null}
            selectionMode={SelectionMode.Partial}
            onSelectionStart={pane.onSelectionStart}
            onSelectionEnd={pane.onSelectionEnd}
            nodesDraggable={!hand}
            elementsSelectable={!hand}
            nodesConnectable={!hand}
            nodeDragThreshold={window.innerWidth <= 768 ? 8 : 4}
            deleteKeyCode={null}
            onlyRenderVisibleElements
            elevateNodesOnSelect={false}
            proOptions={{ hideAttribution: true }}
          >
            <DotGrid />
            <SnapGuides guides={drag.snapGuides} />
            <ConnectionLayer
              connections={links.connections}
              boxOf={boxOf}
              region={region}
              selectedId={selectedEdge}
              toolbar={selectedEdge !== null && selectedIds.size === 0 && !tiny}
              onSelect={links.select}
              onLabel={links.label}
              onArrow={links.arrow}
              onDelete={links.remove}
            />
            {peekFolder !== undefined && peekFolder.kind === "canvas" && peek.layout !== null ? (
              <FolderPeek
                folder={peekFolder}
                layout={peek.layout}
                onOpen={peek.openFrom}
                onCommitText={peek.commitText}
              />
            ) : null}
            {excerptBar !== null ? (
              <ExcerptToolbar
                kind={excerptBar}
                selection={selection}
                canvasId={canvasId}
                run={runCommand}
                onGroup={() => void wrapInSection()}
              />
            ) : null}
            {toolbarChild !== null && isArrowItem(toolbarChild) ? (
              <>
                <ArrowToolbar child={toolbarChild} canvasId={canvasId} run={runCommand} />
                <ArrowHandles
                  child={toolbarChild}
                  canvasId={canvasId}
                  toFlow={screenToFlowPosition}
                  run={run}
                  onEnd={showEnd}
                />
              </>
            ) : toolbarChild !== null ? (
              <CardToolbar
                key={toolbarChild.id}
                child={toolbarChild}
                canvasId={canvasId}
                run={runCommand}
                folder={
                  toolbarChild.kind === "canvas"
                    ? {
                        loading: peekingId === toolbarChild.id && peek.layout === null,
                        peeking: peekingId === toolbarChild.id,
                        open: () => onOpenTarget?.(toolbarChild.id, false),
                      }
                    : undefined
                }
              />
            ) : null}
            {arrowTool.active ? (
              <ArrowToolLayer
                toFlow={screenToFlowPosition}
                onDrawn={arrowTool.drawn}
                onEnds={setBindingEnds}
              />
            ) : null}
            <Panel position={TOOLBAR_PANELS[toolbarAt]} className={`toolbar-panel--${toolbarAt}`}>
              {singleFolder ? null : dock !== null ? (
                <SelectionDock
                  entries={dock}
                  selection={selection}
                  canvasId={canvasId}
                  run={runCommand}
                />
              ) : (
                <Toolbar
                  position={toolbarAt}
                  onAddSection={() => void wrapInSection([])}
                  onPickFiles={uploads.addFiles}
                  arrowTool={arrowTool}
                  tool={{ current: tool, choose: chooseTool }}
                  onAdd={(kind) =>
                    void add(
                      kind,
                      kind === "sticky" ? { style: readStickyStyle(window.localStorage) } : {},
                    )
                  }
                  onAddSticky={(style) => {
                    rememberStickyStyle(window.localStorage, style);
                    void add("sticky", { style });
                  }}
                  onAddLink={(url) => void addLink(url)}
                  onUndo={undo}
                  onRedo={redo}
                  onSearch={search === null ? undefined : () => search.open()}
                  canUndo={history.canUndo}
                  canRedo={history.canRedo}
                />
              )}
            </Panel>
            <Panel position="bottom-right" className="view-controls">
              {showMinimap ? <Minimap cards={shownChildren} /> : null}
              <ZoomControls />
            </Panel>
            <UploadNotice store={uploads} />
            <Panel position="top-right">
              <Notices board={notices} />
            </Panel>
          </ReactFlow>
          {count === 0 ? <EmptyGuide onAddNote={() => void add("note")} /> : null}
          {coarse && !hand && selectedIds.size > 0 ? (
            <div className="touch-hint" role="status" data-testid="touch-hint">
              {t("touchHint")}
            </div>
          ) : null}
          {menu !== null && selection.length > 0 ? (
            <ContextMenu
              state={menu}
              bounds={wrapperBounds()}
              selection={selection}
              canvasId={canvasId}
              run={runCommand}
              onMode={(mode) => setMenu((current) => (current ? { ...current, mode } : current))}
              onDuplicate={() => void duplicateSelection()}
              onPutInFolder={() => void putInFolder()}
              onWrapInSection={() => void wrapInSection()}
              onMoveOut={parentId === null ? undefined : () => void moveOut()}
              onDelete={deleteSelection}
              onClose={closeMenu}
              onPreview={setColorPreview}
            />
          ) : null}
        </div>
        <ShortcutsPanel opened={shortcutsOpen} onClose={() => setShortcutsOpen(false)} />
        <ConfirmDelete question={deleteQuestion} onClose={() => setDeleteQuestion(null)} />
        {/* Outside the canvas's element: drops and clicks on the open note are not the canvas's. */}
        {openNoteId !== null ? (
          <NoteView
            noteId={openNoteId}
            title={(() => {
              const record = byId.get(openNoteId) ?? seenRecord(openNoteId);
              return record === undefined
                ? nameWords().untitled
                : displayName(record, notes[openNoteId]?.plainText ?? "", nameWords());
            })()}
            onClose={closeNote}
            onOpenLink={openLink}
          />
        ) : null}
      </FoldContext.Provider>
    </CardActionsContext.Provider>
  );
}
