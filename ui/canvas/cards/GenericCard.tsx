import type { NodeProps } from "@xyflow/react";
import { memo } from "react";
import { displayName } from "../cardNames";
import type { CardNode } from "../flowNodes";
import { nameWords } from "../nameWords";

// Every kind without its own drawing yet: its box with its name.
function GenericCardView({ data, selected }: NodeProps<CardNode>) {
  const { child } = data;
  const kind = child.kind === "canvas" ? "folder" : child.xynode.type;
  return (
    <div className="card card--generic" data-selected={selected} data-kind={kind}>
      <div className="card__kind">{kind}</div>
      <div className="card__title">{displayName(child, "", nameWords())}</div>
    </div>
  );
}

export const GenericCard = memo(GenericCardView);
