import type { OnNodesChange } from "@xyflow/react";
import { useCallback, useMemo, useRef, useState } from "react";
import type { CanvasChild, NoteIndexEntry, XYPosition } from "../storage/records";
import { hasContentHeight } from "./cardSizes";
import { FlowNodeCache, type CardNode, type DraggedPosition, type ResizedBox } from "./flowNodes";
import { inRegion, type Rect } from "./region";

export interface CardNodes {
  nodes: CardNode[];
  selectedIds: ReadonlySet<string>;
  onNodesChange: OnNodesChange<CardNode>;
  // Keeps the drawn drop positions until the engine's new records arrive (or the move fails).
  holdPositions(positions: readonly { id: string; x: number; y: number }[]): void;
  releasePositions(ids: readonly string[]): void;
  // Drops the drawn size of a resize once it is committed (or failed); the record's wins.
  releaseSize(id: string): void;
  clearSelection(): void;
  selectOnly(id: string): void;
  selectIds(ids: readonly string[]): void;
  addToSelection(ids: readonly string[]): void;
  // Adds the card to the selection, or takes it out when it is in.
  toggleSelected(id: string): void;
  dragged: ReadonlyMap<string, DraggedPosition>;
}

// The view nodes of one canvas from the mirror, plus what only the view knows: the selection,
// positions of a drag not yet committed, and the measured heights of text cards.
export function useCardNodes(
  children: readonly CanvasChild[],
  notes: Readonly<Record<string, NoteIndexEntry>>,
  // Far out on a big canvas only selected or moving cards are view nodes; TinyLayer draws
  // the rest.
  tiny: boolean,
  // On a big canvas, only cards in this region (and selected or moving ones) are view nodes.
  region: Rect | null,
  // The card whose text is open in its editor, if any.
  editingId: string | null = null,
  // Of the region's cards, those that are view nodes this frame (null: all of them); the rest
  // join over the next frames (useStagedCards).
  admitted: ReadonlySet<string> | null = null,
): CardNodes {
  const cache = useRef(new FlowNodeCache()).current;
  const [selectedIds, setSelectedIds] = useState<ReadonlySet<string>>(new Set());
  const [dragged, setDragged] = useState<ReadonlyMap<string, DraggedPosition>>(new Map());
  const [resized, setResized] = useState<ReadonlyMap<string, ResizedBox>>(new Map());
  const [heights, setHeights] = useState<ReadonlyMap<string, number>>(new Map());
  // Children by id, made once per children array (view changes arrive every frame of a drag).
  const byId = useMemo(() => new Map(children.map((child) => [child.id, child])), [children]);
  const byIdRef = useRef(byId);
  byIdRef.current = byId;

  const nodes = useMemo(
    () =>
      (tiny
        ? children.filter((child) => isLifted(child, selectedIds, dragged))
        : region !== null
          ? children.filter(
              (child) =>
                (admitted === null ? inRegion(child, region) : admitted.has(child.id)) ||
                isLifted(child, selectedIds, dragged),
            )
          : children
      ).map((child) =>
        cache.toNode(
          child,
          child.kind === "canvas" || child.xynode.type !== "blockNote"
            ? undefined
            : notes[child.id],
          selectedIds.has(child.id),
          dragged.get(child.id),
          heights.get(child.id),
          child.id === editingId,
          resized.get(child.id),
        ),
      ),
    [
      cache,
      children,
      notes,
      selectedIds,
      dragged,
      heights,
      tiny,
      region,
      editingId,
      resized,
      admitted,
    ],
  );

  const onNodesChange: OnNodesChange<CardNode> = useCallback((changes) => {
    const selections = changes.getByType("select");
    if (selections.length > 0) {
      setSelectedIds((previous) => {
        const next = new Set(previous);
        for (const change of selections) {
          if (change.selected) next.add(change.id);
          else next.delete(change.id);
        }
        return next;
      });
    }
    const moves = changes.getByType("position").filter((change) => change.position !== undefined);
    if (moves.length > 0) {
      const byId = byIdRef.current;
      setDragged((previous) => {
        const next = new Map(previous);
        for (const change of moves) {
          const base = byId.get(change.id);
          if (base !== undefined) {
            next.set(change.id, { base, position: change.position as XYPosition });
          }
        }
        return next;
      });
    }
    const sizes = changes
      .getByType("dimensions")
      .filter((change) => change.dimensions !== undefined);
    // A resize handle reports the size being drawn; it is held until the record changes.
    const resizes = sizes.filter((change) => change.resizing === true);
    if (resizes.length > 0) {
      const byId = byIdRef.current;
      setResized((previous) => {
        const next = new Map(previous);
        for (const change of resizes) {
          const base = byId.get(change.id);
          if (base === undefined) continue;
          next.set(change.id, {
            base,
            width: change.dimensions!.width,
            height: change.dimensions!.height,
          });
        }
        return next;
      });
    }
    if (sizes.length > 0) {
      const byId = byIdRef.current;
      setHeights((previous) => {
        let next: Map<string, number> | null = null;
        for (const change of sizes) {
          const child = byId.get(change.id);
          if (child === undefined || child.kind === "canvas") continue;
          if (!hasContentHeight(child.xynode.type)) continue;
          const height = change.dimensions!.height;
          if (previous.get(change.id) === height) continue;
          next ??= new Map(previous);
          next.set(change.id, height);
        }
        return next ?? previous;
      });
    }
  }, []);

  const holdPositions = useCallback(
    (positions: readonly { id: string; x: number; y: number }[]) => {
      const byId = byIdRef.current;
      setDragged((previous) => {
        const next = new Map<string, DraggedPosition>();
        // Entries whose record has changed since are spent: the engine's record wins.
        for (const [id, entry] of previous) if (byId.get(id) === entry.base) next.set(id, entry);
        for (const { id, x, y } of positions) {
          const base = byId.get(id);
          if (base !== undefined) next.set(id, { base, position: { x, y } });
        }
        return next;
      });
    },
    [],
  );

  const releasePositions = useCallback((ids: readonly string[]) => {
    setDragged((previous) => {
      const next = new Map(previous);
      for (const id of ids) next.delete(id);
      return next;
    });
  }, []);

  const releaseSize = useCallback((id: string) => {
    setResized((previous) => {
      if (!previous.has(id)) return previous;
      const next = new Map(previous);
      next.delete(id);
      return next;
    });
  }, []);

  const clearSelection = useCallback(() => setSelectedIds(new Set()), []);
  const selectOnly = useCallback((id: string) => setSelectedIds(new Set([id])), []);
  const selectIds = useCallback((ids: readonly string[]) => setSelectedIds(new Set(ids)), []);
  const addToSelection = useCallback(
    (ids: readonly string[]) =>
      setSelectedIds((previous) =>
        ids.every((id) => previous.has(id)) ? previous : new Set([...previous, ...ids]),
      ),
    [],
  );
  const toggleSelected = useCallback(
    (id: string) =>
      setSelectedIds((previous) => {
        const next = new Set(previous);
        if (!next.delete(id)) next.add(id);
        return next;
      }),
    [],
  );

  return {
    nodes,
    selectedIds,
    dragged,
    onNodesChange,
    holdPositions,
    releasePositions,
    releaseSize,
    clearSelection,
    selectOnly,
    selectIds,
    addToSelection,
    toggleSelected,
  };
}

// Whether a card is drawn as a view node even at the tiny level.
export function isLifted(
  child: CanvasChild,
  selectedIds: ReadonlySet<string>,
  dragged: ReadonlyMap<string, DraggedPosition>,
): boolean {
  if (selectedIds.has(child.id)) return true;
  const entry = dragged.get(child.id);
  return entry !== undefined && entry.base === child;
}
