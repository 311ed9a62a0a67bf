import { useViewport } from "@xyflow/react";
import { useRef, useState } from "react";
import {
  arrowHeads,
  arrowPath,
  curvedBend,
  dashArray,
  snapAngle,
  STROKE_WIDTHS,
  type Point,
} from "./arrowGeometry";
import { arrowPaint } from "./arrowItem";
import { readArrowStyle, type ArrowStyle } from "./arrowStyle";
import { newArrowArgs } from "./newArrow";

interface Drawing {
  pointerId: number;
  start: Point;
  end: Point;
  // Where the press was on screen: a short drag is measured in screen pixels.
  pressed: Point;
  style: ArrowStyle;
}

interface ArrowToolLayerProps {
  toFlow(point: Point): Point;
  // A finished drawing: the arguments of canvas.addArrow and the style it was drawn in.
  onDrawn(args: ReturnType<typeof newArrowArgs>, style: ArrowStyle): void;
  // The ends of the arrow being drawn, or null when none is: the canvas shows the cards they
  // would bind to.
  onEnds?: (ends: readonly Point[] | null) => void;
}

// While the arrow tool is on, this layer lies over the whole canvas: a press anywhere (the
// empty canvas, a card, a connection) starts drawing instead of selecting or moving, and the
// pointer stays captured until the release. The preview uses the remembered style.
export function ArrowToolLayer({ toFlow, onDrawn, onEnds }: ArrowToolLayerProps) {
  const { x: tx, y: ty, zoom } = useViewport();
  const [drawing, setDrawing] = useState<Drawing | null>(null);
  const current = useRef<Drawing | null>(null);
  const update = (next: Drawing | null) => {
    current.current = next;
    setDrawing(next);
    onEnds?.(next === null ? null : [next.start, next.end]);
  };
  const endAt = (event: React.PointerEvent, from: Drawing) => {
    const pointer = toFlow({ x: event.clientX, y: event.clientY });
    return event.shiftKey ? snapAngle(from.start, pointer) : pointer;
  };

  let preview = null;
  if (drawing !== null) {
    const { start, end, style } = drawing;
    const width = STROKE_WIDTHS[style.stroke];
    const bend = style.curved ? curvedBend(start, end) : 0;
    const paint = arrowPaint(style.color);
    preview = (
      <g
        transform={`translate(${tx} ${ty}) scale(${zoom})`}
        stroke={paint}
        strokeWidth={width}
        strokeLinecap="round"
        strokeLinejoin="round"
        fill="none"
        data-testid="arrow-preview"
      >
        <path d={arrowPath(start, end, bend)} strokeDasharray={dashArray(style.dash, width)} />
        {arrowHeads(start, end, bend, style.heads, width).map((head, index) => (
          <path key={index} d={head} />
        ))}
      </g>
    );
  }

  return (
    <div
      className="arrow-tool-layer nopan nodrag nowheel"
      data-testid="arrow-tool-layer"
      onPointerDown={(event) => {
        if (event.button !== 0 || current.current !== null) return;
        event.preventDefault();
        event.stopPropagation();
        event.currentTarget.setPointerCapture(event.pointerId);
        const start = toFlow({ x: event.clientX, y: event.clientY });
        update({
          pointerId: event.pointerId,
          start,
          end: start,
          pressed: { x: event.clientX, y: event.clientY },
          style: readArrowStyle(window.localStorage),
        });
      }}
      onPointerMove={(event) => {
        const from = current.current;
        if (from === null || event.pointerId !== from.pointerId) return;
        update({ ...from, end: endAt(event, from) });
      }}
      onPointerUp={(event) => {
        const from = current.current;
        if (from === null || event.pointerId !== from.pointerId) return;
        update(null);
        const distance = Math.hypot(event.clientX - from.pressed.x, event.clientY - from.pressed.y);
        onDrawn(newArrowArgs(from.start, endAt(event, from), distance, from.style), from.style);
      }}
      onPointerCancel={() => update(null)}
    >
      <svg>{preview}</svg>
    </div>
  );
}
