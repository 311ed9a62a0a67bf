import type { OnNodeDrag, OnNodesChange } from "@xyflow/react";
import { useCallback, useEffect, useRef } from "react";
import type { CanvasChild } from "../storage/records";
import { useBridge } from "../storage/useBridge";
import type { Box } from "./connectionGeometry";
import type { EdgeRecord } from "./connections";
import type { CardNode } from "./flowNodes";
import { leaveWithAnimation } from "./leaveAnimation";
import { NudgeBurst } from "./nudgeBurst";
import type { Guide } from "./snapping";
import type { CardNodes } from "./useCardNodes";
import { DROP_CANVAS_ATTRIBUTE, useDependencyDrop, type DropTarget } from "./useDependencyDrop";
import { useSectionDrag } from "./useSectionDrag";
import { useSnapping } from "./useSnapping";

// The element dragged cards fly to when dropped on `target`: a folder card's front, or the
// path's link to a canvas above this one.
function dropTargetElement(target: DropTarget): Element | null {
  const id = CSS.escape(target.id);
  return target.viaPath === true
    ? document.querySelector(`[${DROP_CANVAS_ATTRIBUTE}="${id}"]`)
    : document.querySelector(`.react-flow__node[data-id="${id}"] .folder__body`);
}

interface CardDragOptions {
  canvasId: string;
  // One user action (null on failure, told in a notice).
  run: <T>(command: string, args?: Record<string, unknown>) => Promise<T | null>;
  // The canvas's cards, and those drawn (folded dependencies left out).
  children: readonly CanvasChild[];
  shownChildren: readonly CanvasChild[];
  byId: ReadonlyMap<string, CanvasChild>;
  edges: readonly EdgeRecord[];
  // A card's box as drawn now.
  boxOf: (id: string) => Box;
  cards: CardNodes;
  toFlow: (point: { x: number; y: number }) => { x: number; y: number };
}

export interface CardDrag {
  // The view's node changes: selection, drag frames (snapped, section members following)
  // and key moves.
  onNodesChange: OnNodesChange<CardNode>;
  onNodeDragStart: OnNodeDrag<CardNode>;
  onNodeDrag: OnNodeDrag<CardNode>;
  onNodeDragStop: OnNodeDrag<CardNode>;
  onSelectionDragStart: (event: unknown, nodes: CardNode[]) => void;
  onSelectionDrag: (event: React.MouseEvent, nodes: CardNode[]) => void;
  onSelectionDragStop: (event: unknown, nodes: CardNode[]) => void;
  // The guides of the snap of the drag under way.
  snapGuides: readonly Guide[];
  // The folder or card the dragged cards would go into or hang off if dropped now.
  dropTarget: DropTarget | null;
  isDragging(): boolean;
  // Commits a burst of key moves still open.
  flushNudges(): void;
}

// Moving cards: drags drawn by the view and committed once at the drop (snapped, sections
// carrying their members, dropped into folders or hung off cards), and arrow-key moves
// committed once per burst. Each is one command and one undo step.
export function useCardDrag({
  canvasId,
  run,
  children,
  shownChildren,
  byId,
  edges,
  boxOf,
  cards,
  toFlow: screenToFlowPosition,
}: CardDragOptions): CardDrag {
  const client = useBridge();
  const dragging = useRef(false);
  const recordsRef = useRef(byId);
  recordsRef.current = byId;
  const { dragged, holdPositions, releasePositions, clearSelection } = cards;
  const onCardNodesChange = cards.onNodesChange;

  // Keyboard moves: drawn at once, committed once per burst of presses (one undo step).
  const draggedRef = useRef(dragged);
  draggedRef.current = dragged;
  const nudges = useRef<NudgeBurst | null>(null);
  const commitNudges = useCallback(
    (ids: string[]) => {
      const records = recordsRef.current;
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

  return {
    onNodesChange,
    onNodeDragStart,
    onNodeDrag,
    onNodeDragStop,
    onSelectionDragStart,
    onSelectionDrag,
    onSelectionDragStop,
    snapGuides,
    dropTarget: dependencyDrop.target,
    isDragging: useCallback(() => dragging.current, []),
    flushNudges: useCallback(() => nudges.current?.flush(), []),
  };
}
