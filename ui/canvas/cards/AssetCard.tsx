import type { NodeProps } from "@xyflow/react";
import { memo } from "react";
import { collapsedSubtitle, displayName } from "../cardLook";
import type { CardNode } from "../flowNodes";
import { nameWords, subtitleWords } from "../nameWords";
import { canResize, CardResizer } from "./CardResizer";
import { LockBadge } from "./LockBadge";

// A picture or a file: its name and what it is (the picture itself is drawn by the asset
// views).
function AssetCardView({ data, selected }: NodeProps<CardNode>) {
  const { child } = data;
  const kind = child.kind === "canvas" ? "folder" : child.xynode.type;
  return (
    <>
      <div className={`card card--asset card--${kind}`} data-selected={selected} data-kind={kind}>
        <div className="card__title">{displayName(child, "", nameWords())}</div>
        <div className="card__subtitle">{collapsedSubtitle(child, "", subtitleWords())}</div>
        {child.locked === true ? <LockBadge /> : null}
      </div>
      {selected && canResize(child, data.editing) ? <CardResizer child={child} /> : null}
    </>
  );
}

export const AssetCard = memo(AssetCardView);
