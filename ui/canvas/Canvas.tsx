import {
  ConnectionMode,
  getViewportForBounds,
  SelectionMode,
  Panel,
  ReactFlow,
  useReactFlow,
  useReactFlowStoreApi,
  type Connection,
  type NodeMouseHandler,
  type OnNodeDrag,
  type OnNodesChange,
} from "@xyflow/react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../bridge/errorMessage";
import type { CanvasChild } from "../storage/records";
import { createCanvasChildrenSelector } from "../storage/selectors";
import { useBridge } from "../storage/useBridge";
import { useWorkspace } from "../storage/useWorkspace";
import { useWorkspaceStore } from "../storage/useWorkspaceStore";
import { canvasChildren } from "../storage/mirror";
import type { LinkTarget } from "../study/linkTargets";
import { NoteView } from "../study/NoteView";
import { cardSize, displayName } from "./cardLook";
import { FoldContext } from "./cards/foldContext";
import type { Box } from "./connectionGeometry";
import { ConnectionLayer } from "./ConnectionLayer";
import { dependencyView, drawnConnections, edgesOf, type ConnectionArrow } from "./connections";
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
import { useSnapping } from "./useSnapping";
import {
  DROP_CANVAS_ATTRIBUTE,
  folderDropScale,
  useDependencyDrop,
  type DropTarget,
} from "./useDependencyDrop";
import { useSectionDrag } from "./useSectionDrag";
import { bindingTargetAt } from "./bindingTarget";
import type { Point } from "./arrowGeometry";
import { CardActionsContext, type CardActions } from "./cards/cardActions";
import { NODE_TYPES } from "./cards/nodeTypes";
import { ContextMenu, type MenuState } from "./ContextMenu";
import { EmptyGuide } from "./EmptyGuide";
import type { CardNode } from "./flowNodes";
import { readStickyStyle, rememberStickyStyle } from "./stickyStyleMemory";
import { Toolbar, type AddKind } from "./Toolbar";
import { useCanvasDrop } from "./useCanvasDrop";
import { useCanvasKeys, type CanvasKeyActions } from "./useCanvasKeys";
import { NudgeBurst } from "./nudgeBurst";
import { NoticeBoard } from "./noticeBoard";
import { classifyTextCommit } from "./textCommit";
import { Notices } from "./Notices";
import { interfaceCanvasShown } from "./firstFrame";
import { DotGrid } from "./DotGrid";
import { TinyLayer } from "./TinyLayer";
import { cardAt, levelOfDetail } from "./tinyBoxes";
import { UploadNotice } from "./UploadNotice";
import { isLifted, useCardNodes } from "./useCardNodes";
import { useStagedCards } from "./useStagedCards";
import { useCardRegion } from "./useCardRegion";
import { storedViewport, useViewportMemory } from "./useViewportMemory";
import { DEFAULT_VIEWPORT, MAX_ZOOM, MIN_ZOOM, openingViewport } from "./viewportMemory";
import { nameWords } from "./nameWords";
import type { Jump } from "./openTarget";
import { useReveal } from "./useReveal";
import { FolderPeek } from "./FolderPeek";
import { loadPeekPictures, peekPan, type PeekClick, type PeekLayout } from "./folderPeek";
import { useFolderPeek } from "./useFolderPeek";
import { motionMs } from "./motion";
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

// The element dragged cards fly to when dropped on `target`: a folder card's front, or the
// path's link to a canvas above this one.
function dropTargetElement(target: DropTarget): Element | null {
  const id = CSS.escape(target.id);
  return target.viaPath === true
    ? document.querySelector(`[${DROP_CANVAS_ATTRIBUTE}="${id}"]`)
    : document.querySelector(`.react-flow__node[data-id="${id}"] .folder__body`);
}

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
  const [editingId, setEditingIdNow] = useState<string | null>(null);
  // The note open over the canvas, if any; the canvas's keys rest while it is open.
  const [openNoteId, setOpenNoteId] = useState<string | null>(null);
  // Texts the canvas did not take (too long, refused by the engine), by card: their editor
  // stays open (or opens again) with the text until it is taken or discarded.
  const held = useRef(new Map<string, { text: string; notice: number }>());
  const discarded = useRef(new Set<string>());
  // The text this page last committed to each card.
  const ownCommits = useRef(new Map<string, string>());
  // Opening or closing editors never closes one that holds a refused text.
  const setEditingId = useCallback(
    (next: string | null | ((current: string | null) => string | null)) => {
      setEditingIdNow((current) => {
        const value = typeof next === "function" ? next(current) : next;
        return current !== null && value !== current && held.current.has(current) ? current : value;
      });
    },
    [],
  );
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
  const { screenToFlowPosition, fitView, zoomTo, getViewport, setCenter, fitBounds } =
    useReactFlow();
  const wrapper = useRef<HTMLDivElement>(null);
  const dragging = useRef(false);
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

  const { selectedIds, clearSelection, holdPositions, releasePositions, selectOnly, dragged } =
    cards;
  const { selectIds, releaseSize, onNodesChange: onCardNodesChange, addToSelection } = cards;
  const arrowTool = useArrowTool({ canvasId, run, clearSelection, selectOnly });
  // The pointer's mode: the selection tool selects and moves cards; with the hand tool every
  // button pans and nothing is selectable. Choosing either turns the arrow tool off.
  const [tool, setTool] = useState<"selection" | "hand">("selection");
  const [showMinimap] = useState(() => minimapShown(window.localStorage));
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

  // The view's own frame around a band-selected group outlives the group when the canvas
  // narrows the selection to one card (a new folder, a section): it would take the pointer.
  useEffect(() => {
    if (selectedIds.size <= 1 && optionsStore.getState().nodesSelectionActive) {
      optionsStore.setState({ nodesSelectionActive: false });
    }
  }, [selectedIds, optionsStore]);
  // The selected connection: selecting it clears the card selection, selecting a card clears it.
  const [selectedEdgeId, setSelectedEdgeId] = useState<string | null>(null);
  useEffect(() => {
    if (selectedIds.size > 0) setSelectedEdgeId(null);
  }, [selectedIds]);
  const selectedEdge =
    selectedEdgeId !== null && edges.some((edge) => edge.id === selectedEdgeId)
      ? selectedEdgeId
      : null;
  const connections = useMemo(
    () => drawnConnections(byId, edges, dependencies.hidden, selectedEdge),
    [byId, edges, dependencies, selectedEdge],
  );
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
  const selectConnection = useCallback(
    (id: string) => {
      clearSelection();
      setEditingId(null);
      setSelectedEdgeId(id);
    },
    [clearSelection, setEditingId],
  );
  const labelConnection = useCallback(
    (id: string, label: string) => void run("canvas.updateConnection", { canvasId, id, label }),
    [run, canvasId],
  );
  const arrowConnection = useCallback(
    (id: string, arrow: ConnectionArrow) =>
      void run("canvas.updateConnection", { canvasId, id, arrow }),
    [run, canvasId],
  );
  const deleteConnection = useCallback(
    (id: string) => {
      setSelectedEdgeId(null);
      void run("canvas.removeConnections", { canvasId, ids: [id] });
    },
    [run, canvasId],
  );
  // A drop of a side dot on another card's dot: the engine refuses self and duplicate links.
  const onConnect = useCallback(
    (connection: Connection) =>
      void run("canvas.connect", {
        canvasId,
        source: connection.source,
        target: connection.target,
        ...(connection.sourceHandle ? { sourceHandle: connection.sourceHandle } : {}),
        ...(connection.targetHandle ? { targetHandle: connection.targetHandle } : {}),
      }),
    [run, canvasId],
  );

  // Records of cards seen on this canvas, so a card deleted elsewhere while it was edited can
  // be made again with the text typed into it.
  const seen = useRef(new Map<string, CanvasChild>());
  for (const child of children) seen.current.set(child.id, child);

  const cardWord = useCallback(
    (id: string) => {
      const record = seen.current.get(id);
      return t(
        record?.kind === "node" && record.xynode.type === "text" ? "text.textCard" : "text.sticky",
      );
    },
    [t],
  );

  // Keeps `text` in the editor of card `id`, with a notice saying why; replaces an earlier
  // notice of the same card.
  const hold = useCallback(
    (id: string, text: string, message: string) => {
      const earlier = held.current.get(id);
      if (earlier !== undefined) notices.dismiss(earlier.notice);
      const notice = notices.show(message, {
        lasting: true,
        actions: [
          {
            label: t("text.discard"),
            run: () => {
              held.current.delete(id);
              // The closing editor's last commit of this text is dropped, and only that one.
              discarded.current.add(id);
              setEditingIdNow((current) => (current === id ? null : current));
              setTimeout(() => discarded.current.delete(id), 0);
            },
          },
        ],
      });
      held.current.set(id, { text, notice });
      setEditingIdNow(id);
    },
    [notices, t],
  );
  const release = useCallback(
    (id: string) => {
      const earlier = held.current.get(id);
      if (earlier === undefined) return;
      held.current.delete(id);
      notices.dismiss(earlier.notice);
    },
    [notices],
  );

  // A new card of the same kind as `record` at `at`, holding `text`; selected.
  const remake = useCallback(
    async (record: CanvasChild, text: string, at: { x: number; y: number }) => {
      if (record.kind === "canvas") return;
      const data = record.xynode.data;
      const made =
        record.xynode.type === "text"
          ? await run<{ id: string }>("canvas.addText", { canvasId, at })
          : await run<{ id: string }>("canvas.addSticky", {
              canvasId,
              at,
              ...(typeof data.style === "string" ? { style: data.style } : {}),
              ...(typeof data.color === "string" ? { color: data.color } : {}),
            });
      if (made === null) return;
      if ((await run("canvas.commitText", { canvasId, id: made.id, text })) !== null) {
        selectOnly(made.id);
      }
    },
    [run, canvasId, selectOnly],
  );

  const copyText = useCallback(
    (text: string) => {
      navigator.clipboard.writeText(text).then(
        () => notices.show(t("text.copied")),
        (error: unknown) => notices.show(t("failed", { message: errorMessage(error) })),
      );
    },
    [notices, t],
  );

  // The text of a card whose text was changed elsewhere while it was edited goes onto a new
  // card beside it, and the user is told.
  const keepBeside = useCallback(
    (id: string, text: string) => {
      const card = byIdRef.current.get(id);
      if (card !== undefined && card.kind === "node") {
        const { x, y } = card.xynode.position;
        const width = card.xynode.width ?? card.xynode.measured?.width ?? 200;
        void remake(card, text, { x: x + width + 32, y });
      }
      notices.show(t("text.changedElsewhere", { card: cardWord(id) }), { lasting: true });
    },
    [notices, t, remake, cardWord],
  );

  const commitText = useCallback(
    (id: string, text: string, base: string): boolean => {
      if (discarded.current.delete(id)) return true;
      const card = byIdRef.current.get(id);
      const verdict = classifyTextCommit(card, base, text, ownCommits.current.get(id));
      const closeEditor = () => setEditingIdNow((current) => (current === id ? null : current));
      switch (verdict.kind) {
        case "unchanged":
          release(id);
          closeEditor();
          return true;
        case "tooLong":
          hold(
            id,
            text,
            t("text.tooLong", {
              card: cardWord(id),
              limit: verdict.limit.toLocaleString("en-US"),
              length: verdict.length.toLocaleString("en-US"),
            }),
          );
          return false;
        case "deleted": {
          release(id);
          closeEditor();
          const record = seen.current.get(id);
          notices.show(t("text.deletedElsewhere", { card: cardWord(id) }), {
            lasting: true,
            actions: [
              ...(record !== undefined
                ? [
                    {
                      label: t("text.restore"),
                      run: () => void remake(record, text, record.xynode.position),
                    },
                  ]
                : []),
              { label: t("text.copy"), keep: true, run: () => copyText(text) },
            ],
          });
          return true;
        }
        case "changedElsewhere": {
          release(id);
          closeEditor();
          keepBeside(id, text);
          return true;
        }
        case "commit": {
          release(id);
          closeEditor();
          ownCommits.current.set(id, text);
          // The engine writes only while the stored text is the one this page sees: a commit
          // of another window that this page has not heard of yet is never overwritten.
          const seenText =
            card !== undefined && card.kind === "node" && typeof card.xynode.data.text === "string"
              ? card.xynode.data.text
              : "";
          client
            .invoke<{ conflict?: boolean }>("canvas.commitText", {
              canvasId,
              id,
              text,
              base: seenText,
            })
            .then(
              (result) => {
                if (result?.conflict === true) {
                  ownCommits.current.delete(id);
                  keepBeside(id, text);
                  return;
                }
                notices.succeeded();
              },
              (error: unknown) => {
                if (!byIdRef.current.has(id)) {
                  // Deleted meanwhile: told and kept like any text of a deleted card.
                  commitTextRef.current(id, text, base);
                  return;
                }
                hold(id, text, t("text.refused", { message: errorMessage(error) }));
              },
            );
          return true;
        }
      }
    },
    [client, canvasId, notices, t, hold, release, remake, copyText, cardWord, keepBeside],
  );
  const commitTextRef = useRef(commitText);
  commitTextRef.current = commitText;

  // Cards ask through one stable object, so no card re-renders when the canvas does.
  const cardActions = useMemo<CardActions>(
    () => ({
      commitText: (id, text, base) => commitTextRef.current(id, text, base),
      draftOf: (id) => held.current.get(id)?.text,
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
    [run, client, canvasId, releaseSize, releasePositions, setEditingId, selectOnly, t],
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

  // Keyboard moves: drawn at once, committed once per burst of presses (one undo step).
  const draggedRef = useRef(dragged);
  draggedRef.current = dragged;
  const nudges = useRef<NudgeBurst | null>(null);
  const commitNudges = useCallback(
    (ids: string[]) => {
      const records = byIdRef.current;
      const positions: { id: string; x: number; y: number }[] = [];
      for (const id of ids) {
        const entry = draggedRef.current.get(id);
        const record = records.get(id);
        // A record changed since (here or elsewhere) wins over the drawn position.
        if (entry === undefined || record === undefined || entry.base !== record) continue;
        const { x, y } = record.xynode.position;
        if (entry.position.x !== x || entry.position.y !== y) {
          positions.push({ id, x: entry.position.x, y: entry.position.y });
        }
      }
      if (positions.length === 0) {
        releasePositions(ids);
        return;
      }
      void run<{ changed: boolean }>("canvas.moveItems", { canvasId, positions }).then((result) => {
        if (result === null || !result.changed) releasePositions(ids);
      });
    },
    [run, canvasId, releasePositions],
  );
  const commitNudgesRef = useRef(commitNudges);
  commitNudgesRef.current = commitNudges;
  nudges.current ??= new NudgeBurst((ids) => commitNudgesRef.current(ids));
  // Leaving the canvas commits a burst still open.
  useEffect(() => () => nudges.current?.flush(), []);

  const {
    guides: snapGuides,
    start: startSnap,
    adjust: adjustSnap,
    end: endSnap,
  } = useSnapping(shownChildren, boxOf);
  const sectionDrag = useSectionDrag({
    byId,
    canvasId,
    holdPositions,
    invoke: (command, args) => client.invoke(command, args),
  });
  const { start: startSectionDrag, move: moveSectionDrag, end: endSectionDrag } = sectionDrag;
  const onNodesChange: OnNodesChange<CardNode> = useCallback(
    (changes) => {
      if (dragging.current) adjustSnap(changes);
      onCardNodesChange(changes);
      if (dragging.current) moveSectionDrag(changes);
      // A drag reports its moves (and its final one, not flagged as dragging) itself and is
      // committed at its drop; a resize from the left or top moves its card along with the
      // size and is committed at its end. Any other move comes from the arrow keys.
      if (dragging.current) return;
      const resizing = new Set(
        changes
          .getByType("dimensions")
          .filter((change) => change.resizing === true)
          .map((change) => change.id),
      );
      const moved = changes
        .getByType("position")
        .filter((change) => change.position !== undefined && change.dragging !== true)
        .filter((change) => !resizing.has(change.id))
        .map((change) => change.id);
      nudges.current?.nudged(moved);
    },
    [onCardNodesChange, adjustSnap, moveSectionDrag],
  );

  const undo = useCallback(() => {
    if (dragging.current) return;
    nudges.current?.flush();
    void run("history.undo");
  }, [run]);
  const redo = useCallback(() => {
    if (dragging.current) return;
    nudges.current?.flush();
    void run("history.redo");
  }, [run]);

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
      setSelectedEdgeId(null);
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
  }, [children, selectedIds, selectedEdge, clearSelection, run, canvasId]);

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
  const wrapInSection = useCallback(async () => {
    const ids = selection.map((child) => child.id);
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
  }, [selection, run, canvasId, t, selectOnly, visibleCenter, setEditingId]);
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
  const closeMenu = useCallback(() => setMenu(null), []);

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
    const create = ts("command.groupCreate");
    const view = ts("command.groupCanvas");
    const edit = ts("command.groupEdit");
    const parentId = canvases.get(canvasId)?.parentId ?? null;
    const parent = parentId === null ? undefined : canvases.get(parentId);
    return [
      { id: "new-note", title: ts("command.newNote"), group: create, run: () => void add("note") },
      { id: "new-text", title: ts("command.newText"), group: create, run: () => void add("text") },
      {
        id: "new-sticky",
        title: ts("command.newSticky"),
        group: create,
        run: () => void add("sticky", { style: readStickyStyle(window.localStorage) }),
      },
      {
        id: "new-folder",
        title: ts("command.newFolder"),
        group: create,
        run: () => void add("folder"),
      },
      {
        id: "arrow-tool",
        title: ts("command.drawArrow"),
        group: create,
        shortcut: "A",
        run: () => {
          if (!arrowTool.active) arrowTool.toggle();
        },
      },
      {
        id: "select-all",
        title: ts("command.selectAll"),
        group: view,
        run: () => selectIds(children.map((child) => child.id)),
      },
      {
        id: "fit-view",
        title: ts("command.fitView"),
        group: view,
        run: () => void fitView({ padding: 0.2, maxZoom: 1, duration: 400 }),
      },
      {
        id: "zoom-100",
        title: ts("command.zoom100"),
        group: view,
        run: () => void zoomTo(1, { duration: 300 }),
      },
      ...(parent === undefined
        ? []
        : [
            {
              id: "go-up",
              title: ts("command.goUp", { name: parent.name }),
              group: view,
              run: () => onOpenTarget?.(parent.id, false),
            },
          ]),
      { id: "undo", title: ts("command.undo"), group: edit, shortcut: "Ctrl+Z", run: undo },
      { id: "redo", title: ts("command.redo"), group: edit, shortcut: "Ctrl+Shift+Z", run: redo },
    ];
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
      setSelectedEdgeId(null);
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

  // The peek of a folder card: opened by a plain click on it, it stays while that folder is
  // the only selected item. Once loaded, the view moves so that it can be seen.
  const showPeek = useCallback(
    (folderId: string, layout: PeekLayout) => {
      const folder = byIdRef.current.get(folderId);
      const rect = wrapper.current?.getBoundingClientRect();
      if (folder === undefined || rect === undefined) return;
      const area = {
        x: folder.xynode.position.x + layout.bounds.x,
        y: folder.xynode.position.y + layout.bounds.y,
        width: layout.bounds.width,
        height: layout.bounds.height,
      };
      const viewport = getViewport();
      const pan = peekPan(area, viewport, rect);
      const duration = motionMs(450);
      if (pan.kind === "center") void setCenter(pan.x, pan.y, { zoom: viewport.zoom, duration });
      else if (pan.kind === "fit") void fitBounds(area, { padding: 0.12, duration });
    },
    [getViewport, setCenter, fitBounds],
  );
  const store = useWorkspaceStore();
  const preparePeek = useCallback(
    (folderId: string, layout: PeekLayout) =>
      loadPeekPictures(canvasChildren(store.getState().mirror, folderId), layout),
    [store],
  );
  const peek = useFolderPeek(preparePeek, showPeek);
  const { close: closePeek, open: openPeek } = peek;
  const peekingId = peek.folderId;
  useEffect(() => {
    if (peekingId !== null && !(selectedIds.size === 1 && selectedIds.has(peekingId))) {
      closePeek();
    }
  }, [selectedIds, peekingId, closePeek]);
  const peekFolder = peekingId === null ? undefined : byId.get(peekingId);
  const openFromPeek = useCallback(
    (action: Exclude<PeekClick, "edit">, child: CanvasChild) => {
      if (action === "link") {
        const url = child.xynode.data.url;
        if (typeof url === "string") window.open(url, "_blank", "noopener,noreferrer");
        return;
      }
      closePeek();
      onOpenTarget?.(child.id, action === "note");
    },
    [closePeek, onOpenTarget],
  );
  const commitPeekText = useCallback(
    (id: string, text: string) => {
      if (peekingId !== null) void run("canvas.commitText", { canvasId: peekingId, id, text });
    },
    [run, peekingId],
  );

  // A plain click on a sticky starts editing it and on a folder opens its peek; a double click
  // edits a text card and expands a collapsed card.
  const onNodeClick: NodeMouseHandler<CardNode> = useCallback(
    (event, node) => {
      if (hand) return;
      const clicked = byIdRef.current.get(node.id);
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
    [setEditingId, hand, addToSelection, selectOnly, openPeek],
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
      if (!selectedIds.has(node.id)) selectOnly(node.id);
      setEditingId(null);
      setMenu({ x: event.clientX, y: event.clientY, mode: "menu" });
    },
    [selectedIds, selectOnly, setEditingId],
  );
  const onSelectionContextMenu = useCallback((event: React.MouseEvent) => {
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY, mode: "menu" });
  }, []);

  const startDrag = useCallback(
    (nodes: readonly CardNode[]) => {
      nudges.current?.flush();
      dragging.current = true;
      startSnap(nodes.map((node) => node.id));
      startSectionDrag(nodes);
    },
    [startSnap, startSectionDrag],
  );
  const dependencyDrop = useDependencyDrop({
    canvasId,
    children: shownChildren,
    byId,
    edges,
    boxOf,
    toFlow: screenToFlowPosition,
  });
  const { track: trackDependencyDrop, take: takeDependencyDrop } = dependencyDrop;
  // The revealed card is drawn highlighted for a moment, and so is a card that dragged
  // cards would hang off.
  const dependencyTarget = dependencyDrop.target?.id ?? null;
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
  const intoFolder = dependencyDrop.target?.kind === "folder";
  const nodes = useMemo(
    () =>
      revealedId === null && dependencyTarget === null && bindingTargets === null
        ? cards.nodes
        : cards.nodes.map((node) =>
            node.id === revealedId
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
    [cards.nodes, revealedId, dependencyTarget, bindingTargets, intoFolder, dragged, byId],
  );

  const onNodeDrag: OnNodeDrag<CardNode> = useCallback(
    (event, _node, nodes) =>
      trackDependencyDrop(
        event as unknown as MouseEvent,
        nodes.map((node) => node.id),
      ),
    [trackDependencyDrop],
  );
  const onSelectionDrag = useCallback(
    (event: React.MouseEvent, nodes: CardNode[]) =>
      trackDependencyDrop(
        event.nativeEvent,
        nodes.map((node) => node.id),
      ),
    [trackDependencyDrop],
  );
  const onNodeDragStart: OnNodeDrag<CardNode> = useCallback(
    (_event, _node, nodes) => startDrag(nodes),
    [startDrag],
  );
  const onSelectionDragStart = useCallback(
    (_event: unknown, nodes: CardNode[]) => startDrag(nodes),
    [startDrag],
  );

  // A drag is drawn by xyflow and committed once, at the drop: one command, one undo step.
  const commitDrag = useCallback(
    async (dropped: CardNode[]) => {
      dragging.current = false;
      endSnap();
      const members = endSectionDrag();
      // Dropped onto a folder: the cards move into it. Onto an excerpt or sticky: they hang off
      // it, placed beside it. Either is one step, with no move before it.
      const target = takeDependencyDrop();
      if (target !== null) {
        const ids = dropped.map((node) => node.id);
        // Cards going into a folder fly into its card or onto the path's link, then leave.
        const result =
          target.kind === "folder"
            ? await leaveWithAnimation(
                [...ids, ...members],
                target.viaPath === true ? "breadcrumb" : "folder",
                dropTargetElement(target),
                () => run("canvas.moveIntoFolder", { canvasId, ids, targetId: target.id }),
              )
            : await run("canvas.hangCards", { canvasId, target: target.id, ids });
        releasePositions([...ids, ...members]);
        if (target.kind === "folder" && result !== null) clearSelection();
        if (result !== null) return;
      }
      const byId = new Map(children.map((child) => [child.id, child]));
      // The drawn positions are the ones the drag reported after snapping.
      const at = (node: CardNode) => {
        const drawn = draggedRef.current.get(node.id);
        return drawn !== undefined && drawn.base === byId.get(node.id)
          ? drawn.position
          : node.position;
      };
      const positions = dropped
        .filter((node) => {
          const record = byId.get(node.id);
          const { x, y } = at(node);
          return (
            record !== undefined &&
            (record.xynode.position.x !== x || record.xynode.position.y !== y)
          );
        })
        .map((node) => ({ id: node.id, ...at(node) }));
      const ids = dropped.map((node) => node.id);
      if (positions.length === 0) {
        releasePositions([...ids, ...members]);
        return;
      }
      holdPositions(positions);
      // The engine moves the members of dragged sections along with them.
      const result = await run<{ changed: boolean }>("canvas.moveItems", { canvasId, positions });
      if (result === null || !result.changed) releasePositions([...ids, ...members]);
    },
    [
      children,
      holdPositions,
      releasePositions,
      run,
      canvasId,
      endSnap,
      takeDependencyDrop,
      endSectionDrag,
      clearSelection,
    ],
  );
  const onNodeDragStop: OnNodeDrag<CardNode> = useCallback(
    (_event, _node, dropped) => void commitDrag(dropped),
    [commitDrag],
  );
  const onSelectionDragStop = useCallback(
    (_event: unknown, dropped: CardNode[]) => void commitDrag(dropped),
    [commitDrag],
  );

  const tiny = detail === "tiny";
  const skipTiny = useCallback(
    (child: CanvasChild) => isLifted(child, selectedIds, dragged),
    [selectedIds, dragged],
  );
  // At the tiny level cards have no elements: a click picks the card under the pointer.
  // A right click on empty canvas inside a section opens that section's menu.
  const onPaneContextMenu = useCallback(
    (event: MouseEvent | React.MouseEvent) => {
      event.preventDefault();
      if (hand || tiny) return;
      if (!children.some((child) => child.kind !== "canvas" && child.xynode.type === "section")) {
        return;
      }
      const at = { x: event.clientX, y: event.clientY };
      const point = screenToFlowPosition(at);
      client.invoke<{ id: string | null }>("canvas.sectionAt", { canvasId, ...point }).then(
        (answer) => {
          if (answer.id === null) return;
          selectOnly(answer.id);
          setEditingId(null);
          setMenu({ ...at, mode: "menu" });
        },
        (error: unknown) => console.warn("Finding the section under the pointer failed", error),
      );
    },
    [hand, tiny, children, screenToFlowPosition, client, canvasId, selectOnly, setEditingId],
  );
  // A band also selects every section lying wholly inside it.
  const bandStart = useRef<{ x: number; y: number } | null>(null);
  const onSelectionStart = useCallback(
    (event: React.MouseEvent) => {
      bandStart.current = screenToFlowPosition({ x: event.clientX, y: event.clientY });
    },
    [screenToFlowPosition],
  );
  const onSelectionEnd = useCallback(
    (event: React.MouseEvent) => {
      const from = bandStart.current;
      bandStart.current = null;
      if (from === null) return;
      if (!children.some((child) => child.kind !== "canvas" && child.xynode.type === "section")) {
        return;
      }
      const to = screenToFlowPosition({ x: event.clientX, y: event.clientY });
      const band = {
        x: Math.min(from.x, to.x),
        y: Math.min(from.y, to.y),
        width: Math.abs(to.x - from.x),
        height: Math.abs(to.y - from.y),
      };
      client.invoke<{ ids: string[] }>("canvas.sectionsInside", { canvasId, ...band }).then(
        (answer) => {
          if (answer.ids.length > 0) addToSelection(answer.ids);
        },
        (error: unknown) => console.warn("Finding the sections inside the band failed", error),
      );
    },
    [children, screenToFlowPosition, client, canvasId, addToSelection],
  );
  const onPaneClick = useCallback(
    (event: React.MouseEvent) => {
      setEditingId(null);
      setMenu(null);
      setSelectedEdgeId(null);
      closePeek();
      const point = screenToFlowPosition({ x: event.clientX, y: event.clientY });
      if (tiny) {
        const hit = cardAt(children, point);
        if (hit !== null) selectOnly(hit.id);
        return;
      }
      // Empty canvas inside a section selects the smallest section there.
      if (
        hand ||
        !children.some((child) => child.kind !== "canvas" && child.xynode.type === "section")
      ) {
        return;
      }
      client.invoke<{ id: string | null }>("canvas.sectionAt", { canvasId, ...point }).then(
        (answer) => {
          if (answer.id !== null) selectOnly(answer.id);
        },
        (error: unknown) => console.warn("Finding the section under the pointer failed", error),
      );
    },
    [
      tiny,
      hand,
      children,
      screenToFlowPosition,
      selectOnly,
      setEditingId,
      client,
      canvasId,
      closePeek,
    ],
  );

  // Once this canvas is on screen the page's first frame (if one was drawn) gives way to it.
  useEffect(() => interfaceCanvasShown(), []);

  // The single selected card shows its toolbar, unless it is being dragged.
  const toolbarChild =
    selection.length === 1 && !tiny && dragged.get(selection[0]!.id)?.base !== selection[0]
      ? selection[0]!
      : null;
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
            onNodesChange={onNodesChange}
            onConnect={onConnect}
            connectionMode={ConnectionMode.Loose}
            onNodeDragStart={onNodeDragStart}
            onNodeDrag={onNodeDrag}
            onSelectionDrag={onSelectionDrag}
            onSelectionDragStart={onSelectionDragStart}
            onNodeDragStop={onNodeDragStop}
            onSelectionDragStop={onSelectionDragStop}
            onPaneClick={onPaneClick}
            onNodeClick={onNodeClick}
            onNodeDoubleClick={onNodeDoubleClick}
            onNodeContextMenu={onNodeContextMenu}
            onSelectionContextMenu={onSelectionContextMenu}
            onPaneContextMenu={onPaneContextMenu}
            onMoveEnd={onMoveEnd}
            minZoom={MIN_ZOOM}
            maxZoom={MAX_ZOOM}
            panOnScroll
            panOnScrollSpeed={1.25}
            panOnDrag={hand ? true : [1, 2]}
            selectionOnDrag={!hand}
            selectionMode={SelectionMode.Partial}
            onSelectionStart={onSelectionStart}
            onSelectionEnd={onSelectionEnd}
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
            <SnapGuides guides={snapGuides} />
            <ConnectionLayer
              connections={connections}
              boxOf={boxOf}
              region={region}
              selectedId={selectedEdge}
              toolbar={selectedEdge !== null && selectedIds.size === 0 && !tiny}
              onSelect={selectConnection}
              onLabel={labelConnection}
              onArrow={arrowConnection}
              onDelete={deleteConnection}
            />
            {peekFolder !== undefined && peekFolder.kind === "canvas" && peek.layout !== null ? (
              <FolderPeek
                folder={peekFolder}
                layout={peek.layout}
                onOpen={openFromPeek}
                onCommitText={commitPeekText}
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
            <Panel position="bottom-center">
              <Toolbar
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
              const record = byId.get(openNoteId) ?? seen.current.get(openNoteId);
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
