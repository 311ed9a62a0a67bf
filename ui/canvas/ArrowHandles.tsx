import { useViewport } from "@xyflow/react";
import { useTranslation } from "react-i18next";
import type { CanvasChild } from "../storage/records";
import { curveMidpoint, type Point } from "./arrowGeometry";
import { useArrowDraft } from "./arrowDrafts";
import { drawnArrow } from "./arrowItem";
import { useArrowHandleDrag, type ArrowCommand, type ArrowHandle } from "./useArrowHandleDrag";

// Handles are this many screen pixels wide whatever the zoom.
const HANDLE_SIZE = 12;

interface ArrowHandlesProps {
  child: CanvasChild;
  canvasId: string;
  toFlow(point: Point): Point;
  run: ArrowCommand;
  // Where a dragged end is, or null: the canvas shows the card it would bind to.
  onEnd?: (point: Point | null) => void;
}

// The start, bend and end handles of the one selected arrow, drawn over the cards (an end
// bound to a card lies on that card) in screen space.
export function ArrowHandles({ child, canvasId, toFlow, run, onEnd }: ArrowHandlesProps) {
  const { t } = useTranslation("canvas");
  const { x: tx, y: ty, zoom } = useViewport();
  const draft = useArrowDraft(child.id, child);
  const drag = useArrowHandleDrag(child, canvasId, toFlow, run, onEnd);
  const arrow = drawnArrow(child);
  if (arrow === null || arrow.locked) return null;
  const start = draft?.start ?? arrow.start;
  const end = draft?.end ?? arrow.end;
  const bend = draft?.bend ?? arrow.bend;
  const screen = (point: Point) => ({ x: point.x * zoom + tx, y: point.y * zoom + ty });
  const handles: [ArrowHandle, Point][] = [
    ["start", start],
    ["bend", curveMidpoint(start, end, bend)],
    ["end", end],
  ];
  return (
    <svg className="arrow-handles nopan nodrag nowheel" data-testid="arrow-handles">
      {handles.map(([handle, point]) => {
        const at = screen(point);
        return (
          <circle
            key={handle}
            className="arrow-handle"
            data-handle={handle}
            data-testid={`arrow-handle-${handle}`}
            aria-label={t(`arrowToolbar.handle.${handle}`)}
            cx={at.x}
            cy={at.y}
            r={HANDLE_SIZE / 2}
            onPointerDown={(event) => drag.onPointerDown(handle, event)}
            onPointerMove={drag.onPointerMove}
            onPointerUp={drag.onPointerUp}
            onPointerCancel={drag.onPointerCancel}
          />
        );
      })}
    </svg>
  );
}
