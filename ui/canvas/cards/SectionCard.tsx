import type { NodeProps } from "@xyflow/react";
import { memo } from "react";
import { parseHex } from "../cardColors";
import { displayName } from "../cardNames";
import type { CardNode } from "../flowNodes";
import { nameWords } from "../nameWords";
import { canResize, CardResizer } from "./CardResizer";
import { LockBadge } from "./LockBadge";
import { NameEditor } from "./NameEditor";

const DEFAULT_FRAME = "#868e96";
const EDGES = ["top", "right", "bottom", "left"] as const;

// A section: a frame tinted with its colour and its name above the top-left corner.
function SectionCardView({ data, selected }: NodeProps<CardNode>) {
  const { child } = data;
  const color = child.xynode.data.color;
  const frame = typeof color === "string" && parseHex(color) !== null ? color : DEFAULT_FRAME;
  return (
    <>
      <div
        className="card card--section"
        data-selected={selected}
        data-kind="section"
        data-color={frame}
        style={{ borderColor: frame, background: `${frame}14` }}
      >
        {EDGES.map((edge) => (
          <span key={edge} className={`section__edge section__edge--${edge}`} />
        ))}
        <div className="section__title" style={{ color: frame }}>
          {data.editing ? (
            <NameEditor id={child.id} name={child.name} label={nameWords().section} />
          ) : (
            displayName(child, "", nameWords())
          )}
        </div>
        {child.locked === true ? <LockBadge /> : null}
      </div>
      {selected && canResize(child, data.editing) ? <CardResizer child={child} /> : null}
    </>
  );
}

export const SectionCard = memo(SectionCardView);
