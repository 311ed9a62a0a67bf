import type { NodeProps } from "@xyflow/react";
import { memo } from "react";
import type { CardNode } from "../flowNodes";
import { LockBadge } from "./LockBadge";

// An arrow in its box, in its colour; the geometry of its end points comes with the arrow
// tools.
function ArrowCardView({ data, selected }: NodeProps<CardNode>) {
  const { child } = data;
  const color = typeof child.xynode.data.color === "string" ? child.xynode.data.color : "#495057";
  return (
    <div className="card card--arrow" data-selected={selected} data-kind="arrow">
      <svg width="100%" height="100%" viewBox="0 0 100 40" preserveAspectRatio="none">
        <line x1="4" y1="20" x2="92" y2="20" stroke={color} strokeWidth="3" />
        <polygon points="100,20 86,12 86,28" fill={color} />
      </svg>
      {child.name.trim() !== "" ? <div className="arrow__label">{child.name}</div> : null}
      {child.locked === true ? <LockBadge /> : null}
    </div>
  );
}

export const ArrowCard = memo(ArrowCardView);
