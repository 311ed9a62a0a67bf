import { useCallback, useEffect, useRef } from "react";
import type { CanvasChild } from "../storage/records";
import { handleBend, snapAngle, type Point } from "./arrowGeometry";
import { arrowDrafts } from "./arrowDrafts";
import { drawnArrow } from "./arrowItem";

export type ArrowHandle = "start" | "bend" | "end";

// Asks the engine for one change; resolves with its result, or null when it failed (the
// caller's runner tells the user).
export type ArrowCommand = <T>(command: string, args: Record<string, unknown>) => Promise<T | null>;

interface Drag {
  handle: ArrowHandle;
  pointerId: number;
  element: Element;
  base: CanvasChild;
  start: Point;
  end: Point;
  bend: number;
}

// Where a handle dragged to `pointer` puts the arrow. An end moves alone (Shift: snapped to
// 15° steps around the other end) and keeps the bend; the bend handle sets the bend whose
// curve passes through the pointer, rounded, straight near the line.
export function draggedGeometry(
  handle: ArrowHandle,
  from: { start: Point; end: Point; bend: number },
  pointer: Point,
  shift: boolean,
): { start: Point; end: Point; bend: number } {
  if (handle === "bend") {
    return { ...from, bend: handleBend(from.start, from.end, pointer) };
  }
  const other = handle === "start" ? from.end : from.start;
  const point = shift ? snapAngle(other, pointer) : pointer;
  return handle === "start" ? { ...from, start: point } : { ...from, end: point };
}

// Dragging one handle of the selected arrow: drawn locally as a draft, committed once at the
// release (one undo step): the bend handle with the new bend, an end with its new point and a
// re-binding of that end. Escape or a cancelled pointer put the arrow back.
export function useArrowHandleDrag(
  child: CanvasChild,
  canvasId: string,
  toFlow: (point: Point) => Point,
  run: ArrowCommand,
  // Told where a dragged end is (to show the card it would bind to), and null when it is let go.
  onEnd: (point: Point | null) => void = () => undefined,
) {
  const drag = useRef<Drag | null>(null);

  const abort = useCallback(() => {
    const current = drag.current;
    if (current === null) return;
    drag.current = null;
    onEnd(null);
    if (current.element.hasPointerCapture(current.pointerId)) {
      current.element.releasePointerCapture(current.pointerId);
    }
    arrowDrafts.set(current.base.id, null);
  }, [onEnd]);

  // Escape belongs to the drag while it lasts (it does not also clear the selection).
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || drag.current === null) return;
      event.preventDefault();
      event.stopPropagation();
      abort();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [abort]);
  // A drag of an arrow that is no longer shown ends with it.
  useEffect(() => abort, [abort]);

  const onPointerDown = useCallback(
    (handle: ArrowHandle, event: React.PointerEvent<Element>) => {
      if (event.button !== 0) return;
      const arrow = drawnArrow(child);
      if (arrow === null || arrow.locked) return;
      event.preventDefault();
      event.stopPropagation();
      event.currentTarget.setPointerCapture(event.pointerId);
      drag.current = {
        handle,
        pointerId: event.pointerId,
        element: event.currentTarget,
        base: child,
        start: arrow.start,
        end: arrow.end,
        bend: arrow.bend,
      };
    },
    [child],
  );

  const onPointerMove = useCallback(
    (event: React.PointerEvent<Element>) => {
      const current = drag.current;
      if (current === null || event.pointerId !== current.pointerId) return;
      const next = draggedGeometry(
        current.handle,
        current,
        toFlow({ x: event.clientX, y: event.clientY }),
        event.shiftKey,
      );
      arrowDrafts.set(current.base.id, { base: current.base, ...next });
      if (current.handle !== "bend") onEnd(next[current.handle]);
    },
    [toFlow, onEnd],
  );

  const onPointerUp = useCallback(
    (event: React.PointerEvent<Element>) => {
      const current = drag.current;
      if (current === null || event.pointerId !== current.pointerId) return;
      drag.current = null;
      onEnd(null);
      const id = current.base.id;
      const draft = arrowDrafts.get(id);
      // A press without a move changes nothing.
      if (draft === undefined || draft.base !== current.base) return;
      const unchanged =
        draft.bend === current.bend &&
        draft.start.x === current.start.x &&
        draft.start.y === current.start.y &&
        draft.end.x === current.end.x &&
        draft.end.y === current.end.y;
      if (unchanged) {
        arrowDrafts.set(id, null);
        return;
      }
      void run<{ changed: boolean }>("canvas.moveArrow", {
        canvasId,
        id,
        start: draft.start,
        end: draft.end,
        bend: draft.bend,
        ...(current.handle === "bend" ? {} : { rebind: [current.handle] }),
      }).then((result) => {
        // The draft holds until the new record replaces it; without one it goes now.
        if (result === null || !result.changed) arrowDrafts.set(id, null);
      });
    },
    [run, canvasId, onEnd],
  );

  return { onPointerDown, onPointerMove, onPointerUp, onPointerCancel: abort };
}
