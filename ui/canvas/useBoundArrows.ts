import { useEffect, useMemo, useRef } from "react";
import type { CanvasChild } from "../storage/records";
import { arrowDrafts } from "./arrowDrafts";
import { arrowsByCard, followedArrows } from "./boundArrows";
import type { DraggedPosition } from "./flowNodes";

// Arrows bound to cards being dragged (or nudged) stretch with them on screen; the engine
// re-routes them for real when the move is committed, and its new records replace these drafts.
export function useBoundArrows(
  children: readonly CanvasChild[],
  dragged: ReadonlyMap<string, DraggedPosition>,
): void {
  const byCard = useMemo(() => arrowsByCard(children), [children]);
  const byId = useMemo(() => new Map(children.map((child) => [child.id, child])), [children]);
  const shown = useRef(new Set<string>());
  useEffect(() => {
    const next = byCard.size === 0 ? new Map() : followedArrows(byCard, byId, dragged);
    for (const id of shown.current) if (!next.has(id)) arrowDrafts.set(id, null);
    for (const [id, followed] of next) arrowDrafts.set(id, followed);
    shown.current = new Set(next.keys());
  }, [byCard, byId, dragged]);
  useEffect(
    () => () => {
      for (const id of shown.current) arrowDrafts.set(id, null);
    },
    [],
  );
}
