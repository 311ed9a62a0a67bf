import type { NodeProps } from "@xyflow/react";
import { memo, type CSSProperties } from "react";
import { displayName, noteLook } from "../cardLook";
import type { CardNode } from "../flowNodes";
import { nameWords } from "../nameWords";
import { LockBadge } from "./LockBadge";

// A note: its title and the start of its text, on its colour when it has one.
function NoteCardView({ data, selected }: NodeProps<CardNode>) {
  const { child, note } = data;
  const look = noteLook(child.xynode.data);
  const title = displayName(child, note?.plainText ?? "", nameWords());
  const style: CSSProperties =
    look.background === null ? {} : { background: look.background, color: look.ink ?? undefined };
  return (
    <div
      className="card card--note"
      data-selected={selected}
      data-kind="blockNote"
      data-color={look.background ?? ""}
      style={style}
    >
      <div className="card__title">{title}</div>
      {note !== undefined && note.preview !== "" ? (
        <div className="card__preview">{note.preview}</div>
      ) : null}
      {child.locked === true ? <LockBadge /> : null}
    </div>
  );
}

export const NoteCard = memo(NoteCardView);
