import type { NodeProps } from "@xyflow/react";
import { memo } from "react";
import { cardHex, displayName } from "../cardLook";
import type { CardNode } from "../flowNodes";
import { nameWords } from "../nameWords";
import { canResize, CardResizer } from "./CardResizer";
import { LockBadge } from "./LockBadge";

// An excerpt: its text behind a bar in its highlight colour.
function ExcerptCardView({ data, selected }: NodeProps<CardNode>) {
  const { child } = data;
  const itemData = child.xynode.data;
  const text = typeof itemData.text === "string" ? itemData.text : "";
  const color = cardHex(itemData.color);
  return (
    <>
      <div
        className="card card--excerpt"
        data-selected={selected}
        data-kind="excerpt"
        data-color={color}
        style={{ borderLeftColor: color }}
      >
        {child.name.trim() !== "" || text.trim() === "" ? (
          <div className="card__title">{displayName(child, "", nameWords())}</div>
        ) : null}
        {text !== "" ? <div className="excerpt__text">{text}</div> : null}
        {child.locked === true ? <LockBadge /> : null}
      </div>
      {selected && canResize(child, data.editing) ? <CardResizer child={child} /> : null}
    </>
  );
}

export const ExcerptCard = memo(ExcerptCardView);
