import {
  Background,
  BackgroundVariant,
  Panel,
  ReactFlow,
  useReactFlow,
  useReactFlowStoreApi,
  type OnNodeDrag,
} from "@xyflow/react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../bridge/errorMessage";
import type { CanvasChild } from "../storage/records";
import { createCanvasChildrenSelector } from "../storage/selectors";
import { useBridge } from "../storage/useBridge";
import { useWorkspace } from "../storage/useWorkspace";
import { NODE_TYPES } from "./cards/nodeTypes";
import { EmptyGuide } from "./EmptyGuide";
import type { CardNode } from "./flowNodes";
import { Toolbar, type AddKind } from "./Toolbar";
import { useCanvasKeys } from "./useCanvasKeys";
import { TinyLayer, cardAt } from "./TinyLayer";
import { isLifted, useCardNodes } from "./useCardNodes";
import { useCardRegion } from "./useCardRegion";
import { openingViewport, storedViewport, useViewportMemory } from "./useViewportMemory";
import { MAX_ZOOM, MIN_ZOOM } from "./viewportMemory";

const ADD_COMMANDS: Record<AddKind, string> = {
  note: "canvas.addNote",
  sticky: "canvas.addSticky",
  text: "canvas.addText",
};

// Drawing simplifies when zoomed far out; on big canvases more so.
export function levelOfDetail(zoom: number, cardCount: number): "near" | "far" | "tiny" {
  if (zoom < 0.25 && cardCount > 200) return "tiny";
  return zoom < 0.5 ? "far" : "near";
}

// One open canvas drawn from the mirror. Every change goes to the engine as a command; the
// view changes when the engine's patch comes back.
export function Canvas({ canvasId }: { canvasId: string }) {
  const { t } = useTranslation("canvas");
  const client = useBridge();
  const selectChildren = useMemo(() => createCanvasChildrenSelector(), []);
  const children = useWorkspace((state) => selectChildren(state.mirror, canvasId));
  const notes = useWorkspace((state) => state.notes);
  const history = useWorkspace((state) => state.history);
  // The canvas fills the window; the first frame already shows the opening view.
  const [opening] = useState(() =>
    openingViewport(children, window.innerWidth, window.innerHeight, storedViewport(canvasId)),
  );
  const count = children.length;
  // Starts from the opening view (the view's store holds it only once xyflow is set up), then
  // follows the zoom whatever moved it; re-renders only when the level changes.
  const [detail, setDetail] = useState(() => levelOfDetail(opening.zoom, count));
  const { viewportStore } = useReactFlowStoreApi();
  useEffect(
    () => viewportStore.subscribe((state) => setDetail(levelOfDetail(state.transform[2], count))),
    [viewportStore, count],
  );
  const region = useCardRegion(count, opening);
  const cards = useCardNodes(children, notes, detail === "tiny", region);
  const { screenToFlowPosition } = useReactFlow();
  const wrapper = useRef<HTMLDivElement>(null);
  const dragging = useRef(false);
  const [notice, setNotice] = useState<string | null>(null);

  const run = useCallback(
    async <T,>(command: string, args: Record<string, unknown> = {}): Promise<T | null> => {
      try {
        return await client.invoke<T>(command, args);
      } catch (error) {
        setNotice(errorMessage(error));
        return null;
      }
    },
    [client],
  );

  const onMoveEnd = useViewportMemory(canvasId);

  const visibleCenter = useCallback(() => {
    const element = wrapper.current;
    if (element === null) return undefined;
    const rect = element.getBoundingClientRect();
    return screenToFlowPosition({ x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 });
  }, [screenToFlowPosition]);

  const add = useCallback(
    (kind: AddKind) => {
      const center = visibleCenter();
      void run(ADD_COMMANDS[kind], { canvasId, ...(center ? { center } : {}) });
    },
    [run, canvasId, visibleCenter],
  );

  const undo = useCallback(() => {
    if (!dragging.current) void run("history.undo");
  }, [run]);
  const redo = useCallback(() => {
    if (!dragging.current) void run("history.redo");
  }, [run]);

  const { selectedIds, clearSelection, holdPositions, releasePositions, selectOnly, dragged } =
    cards;
  const deleteSelection = useCallback(() => {
    const ids = children
      .filter((child: CanvasChild) => selectedIds.has(child.id) && child.locked !== true)
      .map((child) => child.id);
    if (ids.length === 0) return;
    clearSelection();
    void run("canvas.removeItems", { canvasId, ids });
  }, [children, selectedIds, clearSelection, run, canvasId]);

  useCanvasKeys({ undo, redo, deleteSelection });

  const onDragStart = useCallback(() => {
    dragging.current = true;
  }, []);

  // A drag is drawn by xyflow and committed once, at the drop: one command, one undo step.
  const commitDrag = useCallback(
    async (dropped: CardNode[]) => {
      dragging.current = false;
      const byId = new Map(children.map((child) => [child.id, child]));
      const positions = dropped
        .filter((node) => {
          const record = byId.get(node.id);
          return (
            record !== undefined &&
            (record.xynode.position.x !== node.position.x ||
              record.xynode.position.y !== node.position.y)
          );
        })
        .map((node) => ({ id: node.id, x: node.position.x, y: node.position.y }));
      const ids = dropped.map((node) => node.id);
      if (positions.length === 0) {
        releasePositions(ids);
        return;
      }
      holdPositions(positions);
      const result = await run<{ changed: boolean }>("canvas.moveItems", { canvasId, positions });
      if (result === null || !result.changed) releasePositions(ids);
    },
    [children, holdPositions, releasePositions, run, canvasId],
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
  const onPaneClick = useCallback(
    (event: React.MouseEvent) => {
      if (!tiny) return;
      const hit = cardAt(children, screenToFlowPosition({ x: event.clientX, y: event.clientY }));
      if (hit !== null) selectOnly(hit.id);
    },
    [tiny, children, screenToFlowPosition, selectOnly],
  );

  // Marks the first frame that shows the canvas, for the interface benchmark.
  useEffect(() => {
    requestAnimationFrame(() =>
      requestAnimationFrame(() => performance.mark("orvane:canvas-painted")),
    );
  }, []);

  return (
    <div
      className="canvas"
      ref={wrapper}
      data-testid="canvas"
      data-card-count={count}
      data-lod={detail}
    >
      {tiny ? <TinyLayer skip={skipTiny}>{children}</TinyLayer> : null}
      <ReactFlow<CardNode>
        nodes={cards.nodes}
        defaultViewport={opening}
        edges={[]}
        nodeTypes={NODE_TYPES}
        onNodesChange={cards.onNodesChange}
        onNodeDragStart={onDragStart}
        onSelectionDragStart={onDragStart}
        onNodeDragStop={onNodeDragStop}
        onSelectionDragStop={onSelectionDragStop}
        onPaneClick={onPaneClick}
        onMoveEnd={onMoveEnd}
        minZoom={MIN_ZOOM}
        maxZoom={MAX_ZOOM}
        panOnScroll
        panOnScrollSpeed={1.25}
        panOnDrag={[1, 2]}
        selectionOnDrag
        nodeDragThreshold={window.innerWidth <= 768 ? 8 : 4}
        deleteKeyCode={null}
        onlyRenderVisibleElements
        elevateNodesOnSelect={false}
        proOptions={{ hideAttribution: true }}
      >
        <Background variant={BackgroundVariant.Dots} gap={20} size={1.5} />
        <Panel position="bottom-center">
          <Toolbar
            onAdd={add}
            onUndo={undo}
            onRedo={redo}
            canUndo={history.canUndo}
            canRedo={history.canRedo}
          />
        </Panel>
        {notice !== null ? (
          <Panel position="top-right">
            <div className="notice" role="status" onClick={() => setNotice(null)}>
              {t("failed", { message: notice })}
            </div>
          </Panel>
        ) : null}
      </ReactFlow>
      {count === 0 ? <EmptyGuide onAddNote={() => add("note")} /> : null}
    </div>
  );
}
