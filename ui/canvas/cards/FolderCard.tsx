import type { NodeProps } from "@xyflow/react";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import type { CanvasEntry } from "../../storage/records";
import { folderLook } from "../cardColors";
import type { CardNode } from "../flowNodes";
import { LockBadge } from "./LockBadge";
import { NameEditor } from "./NameEditor";
import { useFolderPreview } from "./useFolderPreview";

// A folder on its parent canvas: paper sheets of its contents peeking out of a tabbed body in
// its colour, with how many items it holds and its name.
function FolderCardView({ data, selected }: NodeProps<CardNode>) {
  const { t } = useTranslation("canvas");
  const { child } = data;
  const look = folderLook(child.id, child.xynode.data);
  const preview = useFolderPreview(child as CanvasEntry);
  const count = preview?.count;
  return (
    <div
      className="card card--folder"
      data-selected={selected}
      data-kind="folder"
      data-color={look.body}
    >
      {preview?.sheets.map((sheet) => (
        <div
          key={sheet.id}
          className="folder__sheet"
          data-id={sheet.id}
          style={{
            left: sheet.left,
            top: 18 - sheet.above,
            transform: `rotate(${sheet.degrees}deg)`,
          }}
        />
      ))}
      <div className="folder__tab" style={{ background: look.body }} />
      <div className="folder__body" style={{ background: look.body, color: look.ink }}>
        {count !== undefined ? (
          <div className="folder__count" data-testid="folder-count">
            {count === 0 ? t("cards.folderEmpty") : t("cards.folderItems", { count })}
          </div>
        ) : null}
        {data.editing ? (
          <NameEditor id={child.id} name={child.name} label={t("toolbar.folder")} />
        ) : (
          <div className="card__title">{child.name}</div>
        )}
      </div>
      {child.locked === true ? <LockBadge /> : null}
    </div>
  );
}

export const FolderCard = memo(FolderCardView);
