import type { NodeProps } from "@xyflow/react";
import { memo } from "react";
import {
  arrowHeads,
  arrowPath,
  curveMidpoint,
  dashArray,
  haloWidth,
  hitWidth,
  STROKE_WIDTHS,
} from "../arrowGeometry";
import { useArrowDraft } from "../arrowDrafts";
import { arrowPaint, drawnArrow } from "../arrowItem";
import type { CardNode } from "../flowNodes";
import { LockBadge } from "./LockBadge";

// A free arrow, drawn in its item's box (the curve's padded bounds) with plain SVG. The box
// itself lets the pointer through to the cards beneath; only a transparent stroke along the
// line takes it. While one of its handles is dragged it is drawn from the draft.
function ArrowCardView({ data, selected }: NodeProps<CardNode>) {
  const { child } = data;
  const draft = useArrowDraft(child.id, child);
  const arrow = drawnArrow(child);
  if (arrow === null) return null;
  const { x: ox, y: oy } = arrow.position;
  const local = (point: { x: number; y: number }) => ({ x: point.x - ox, y: point.y - oy });
  const start = local(draft?.start ?? arrow.start);
  const end = local(draft?.end ?? arrow.end);
  const bend = draft?.bend ?? arrow.bend;
  const width = STROKE_WIDTHS[arrow.stroke];
  const path = arrowPath(start, end, bend);
  const paint = arrowPaint(arrow.color);
  const label = child.name.trim();
  const middle = curveMidpoint(start, end, bend);
  return (
    <div className="arrow" data-selected={selected} data-kind="arrow">
      <svg className="arrow__svg" width="100%" height="100%">
        {selected ? (
          <path
            className="arrow__halo"
            d={path}
            strokeWidth={haloWidth(width)}
            fill="none"
            strokeLinecap="round"
          />
        ) : null}
        <path
          className="arrow__hit"
          data-testid="arrow-hit"
          d={path}
          stroke="transparent"
          strokeWidth={hitWidth(width)}
          fill="none"
        />
        <path
          d={path}
          stroke={paint}
          strokeWidth={width}
          strokeDasharray={dashArray(arrow.dash, width)}
          strokeLinecap="round"
          fill="none"
        />
        {arrowHeads(start, end, bend, arrow.heads, width).map((head, index) => (
          <path
            key={index}
            d={head}
            stroke={paint}
            strokeWidth={width}
            strokeLinecap="round"
            strokeLinejoin="round"
            fill="none"
          />
        ))}
      </svg>
      {label !== "" ? (
        <div className="arrow__label" style={{ left: middle.x, top: middle.y }}>
          {label}
        </div>
      ) : null}
      {child.locked === true ? <LockBadge /> : null}
    </div>
  );
}

export const ArrowCard = memo(ArrowCardView);
