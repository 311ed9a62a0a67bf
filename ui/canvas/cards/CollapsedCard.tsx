import type { NodeProps } from "@xyflow/react";
import { memo } from "react";
import { collapsedLook } from "../cardColors";
import { collapsedSubtitle, displayName } from "../cardNames";
import type { CardNode } from "../flowNodes";
import { nameWords, subtitleWords } from "../nameWords";
import { LockBadge } from "./LockBadge";

// Any collapsed card: a strip with its name and a second line about its content.
function CollapsedCardView({ data, selected }: NodeProps<CardNode>) {
  const { child, note } = data;
  const plain = note?.plainText ?? "";
  const kind = child.kind === "canvas" ? "folder" : child.xynode.type;
  const look = collapsedLook(child);
  return (
    <div
      className="card card--collapsed"
      data-selected={selected}
      data-kind={kind}
      data-collapsed="true"
      data-color={look.background ?? ""}
      style={
        look.background === null ? undefined : { background: look.background, color: look.ink! }
      }
    >
      <div className="card__title card__title--one">{displayName(child, plain, nameWords())}</div>
      <div className="card__subtitle">{collapsedSubtitle(child, plain, subtitleWords())}</div>
      {child.locked === true ? <LockBadge /> : null}
    </div>
  );
}

export const CollapsedCard = memo(CollapsedCardView);
