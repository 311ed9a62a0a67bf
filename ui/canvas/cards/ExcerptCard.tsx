import type { NodeProps } from "@xyflow/react";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import { cardHex } from "../cardColors";
import { displayName } from "../cardNames";
import type { CardNode } from "../flowNodes";
import { nameWords } from "../nameWords";
import { canResize, CardResizer } from "./CardResizer";
import { useCardActions } from "./cardActions";
import { useFold } from "./foldContext";
import { LockBadge } from "./LockBadge";

// An excerpt: its text behind a bar in its highlight colour.
function ExcerptCardView({ data, selected }: NodeProps<CardNode>) {
  const { child } = data;
  const itemData = child.xynode.data;
  const text = typeof itemData.text === "string" ? itemData.text : "";
  const color = cardHex(itemData.color);
  const fold = useFold(child.id);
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
      {fold !== undefined ? (
        <FoldMarker id={child.id} collapsed={fold.collapsed} count={fold.count} />
      ) : null}
      {selected && canResize(child, data.editing) ? <CardResizer child={child} /> : null}
    </>
  );
}

// The marker on an excerpt with cards hanging off it: folded, it shows how many cards it hides.
function FoldMarker({ id, collapsed, count }: { id: string; collapsed: boolean; count: number }) {
  const { t } = useTranslation("connections");
  const actions = useCardActions();
  const label = collapsed ? t("showHidden", { count }) : t("hideDependencies");
  return (
    <button
      type="button"
      className="fold-marker nodrag nopan"
      data-collapsed={collapsed}
      aria-label={label}
      title={label}
      onClick={(event) => {
        event.stopPropagation();
        actions.toggleDependencies(id);
      }}
    >
      {collapsed ? `+${count}` : "−"}
    </button>
  );
}

export const ExcerptCard = memo(ExcerptCardView);
