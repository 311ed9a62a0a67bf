import type { NodeProps } from "@xyflow/react";
import { memo } from "react";
import { folderLook } from "../cardLook";
import type { CardNode } from "../flowNodes";
import { LockBadge } from "./LockBadge";

// A folder on its parent canvas: a tabbed body in its colour with its name.
function FolderCardView({ data, selected }: NodeProps<CardNode>) {
  const { child } = data;
  const look = folderLook(child.id, child.xynode.data);
  return (
    <div
      className="card card--folder"
      data-selected={selected}
      data-kind="folder"
      data-color={look.body}
    >
      <div className="folder__tab" style={{ background: look.body }} />
      <div className="folder__body" style={{ background: look.body, color: look.ink }}>
        <div className="card__title">{child.name}</div>
      </div>
      {child.locked === true ? <LockBadge /> : null}
    </div>
  );
}

export const FolderCard = memo(FolderCardView);
