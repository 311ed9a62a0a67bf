import type { NodeProps } from "@xyflow/react";
import { memo } from "react";
import { textLook } from "../cardColors";
import type { CardNode } from "../flowNodes";
import { nameWords } from "../nameWords";
import { CardTextEditor } from "./CardTextEditor";
import { canResize, CardResizer } from "./CardResizer";
import { LockBadge } from "./LockBadge";

// Free text: its size from small body text to a bold heading, in its colour.
function TextCardView({ data, selected }: NodeProps<CardNode>) {
  const { child, editing } = data;
  const itemData = child.xynode.data;
  const look = textLook(itemData);
  const text = typeof itemData.text === "string" ? itemData.text : "";
  // Free text without a colour of its own takes the scheme's text ink (the light value is the
  // record's default colour), so it reads on the dark canvas too.
  const own = typeof itemData.color === "string" && itemData.color !== "";
  const ink = own || look.surface ? look.color : "var(--ov-color-text-ink)";
  return (
    <>
      <div
        className={`card card--text text--${look.size}${look.surface ? " text--surface" : ""}`}
        data-selected={selected}
        data-kind="text"
        data-size={look.size}
        style={{ color: ink, fontSize: look.fontSize, fontWeight: look.bold ? 700 : 400 }}
      >
        {editing ? (
          <CardTextEditor id={child.id} text={text} label={nameWords().text} />
        ) : text.trim() === "" ? (
          <span className="text__placeholder">{nameWords().text}</span>
        ) : (
          text
        )}
        {child.locked === true ? <LockBadge /> : null}
      </div>
      {selected && canResize(child, data.editing) ? <CardResizer child={child} /> : null}
    </>
  );
}

export const TextCard = memo(TextCardView);
