import type { NodeProps } from "@xyflow/react";
import { memo, type CSSProperties } from "react";
import { IconPencilPlus } from "@tabler/icons-react";
import i18next from "i18next";
import { noteLook } from "../cardColors";
import { displayName } from "../cardNames";
import type { CardNode } from "../flowNodes";
import { nameWords } from "../nameWords";
import { LockBadge } from "./LockBadge";

// The most of a note's text a card ever draws.
const FAR_TEXT_LIMIT = 4000;

// A note: its title and the start of its text (line breaks kept), on its colour when it has
// one; a note without content says so.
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
        <div className="card__preview note-page-far">{note.plainText.slice(0, FAR_TEXT_LIMIT)}</div>
      ) : (
        <div className="card__preview note-doc-empty">
          <IconPencilPlus className="note-empty__pen" size={20} stroke={1.6} aria-hidden="true" />
          {i18next.t("canvas:cards.emptyNote")}
        </div>
      )}
      {child.locked === true ? <LockBadge /> : null}
    </div>
  );
}

export const NoteCard = memo(NoteCardView);
