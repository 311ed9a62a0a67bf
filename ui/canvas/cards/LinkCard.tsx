import type { NodeProps } from "@xyflow/react";
import { IconWorld } from "@tabler/icons-react";
import { memo } from "react";
import { displayName } from "../cardNames";
import type { CardNode } from "../flowNodes";
import { nameWords } from "../nameWords";
import { canResize, CardResizer } from "./CardResizer";
import { LockBadge } from "./LockBadge";

function stringOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

// A link: its name or page title, the address and the page's description when known.
function LinkCardView({ data, selected }: NodeProps<CardNode>) {
  const { child } = data;
  const itemData = child.xynode.data;
  const description = stringOf(itemData.description);
  return (
    <>
      <div className="card card--link" data-selected={selected} data-kind="link">
        <div className="card__title">{displayName(child, "", nameWords())}</div>
        <div className="link__url">
          <IconWorld className="link__globe" size={12} stroke={1.8} aria-hidden="true" />
          {stringOf(itemData.url)}
        </div>
        {description !== "" ? <div className="card__preview">{description}</div> : null}
        {child.locked === true ? <LockBadge /> : null}
      </div>
      {selected && canResize(child, data.editing) ? <CardResizer child={child} /> : null}
    </>
  );
}

export const LinkCard = memo(LinkCardView);
