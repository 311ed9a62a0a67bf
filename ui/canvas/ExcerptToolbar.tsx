import { Button } from "@mantine/core";
import { IconLock, IconLockOpen } from "@tabler/icons-react";
import { NodeToolbar, Position } from "@xyflow/react";
import { useTranslation } from "react-i18next";
import type { CanvasChild } from "../storage/records";
import { SWATCH_PALETTE } from "./cardColors";
import { SwatchRow } from "./ColorRows";
import type { ExcerptToolbarKind } from "./excerptToolbar";
import { IconButton } from "./IconButton";
import { CANVAS_SHORTCUTS } from "./shortcuts";
import { ToolbarPanel } from "./ToolbarPanel";

interface ExcerptToolbarProps {
  kind: ExcerptToolbarKind;
  selection: readonly CanvasChild[];
  canvasId: string;
  run: (command: string, args: Record<string, unknown>) => void;
  onGroup(): void;
}

// Above a selection of excerpts and other cards: "Group" wraps them in a section; above
// groups (fit sections): their colour and lock.
export function ExcerptToolbar({ kind, selection, canvasId, run, onGroup }: ExcerptToolbarProps) {
  const { t } = useTranslation("canvas");
  const ids = selection.map((child) => child.id);
  const locked = selection.every((child) => child.locked === true);
  const color = selection[0]?.xynode.data.color;
  return (
    <NodeToolbar nodeId={ids} isVisible position={Position.Top} offset={14}>
      <ToolbarPanel label={t("excerptToolbar.label")} testId="excerpt-toolbar">
        {kind === "group" ? (
          <Button size="compact-sm" variant="light" onClick={onGroup} data-testid="group-button">
            {t("excerptToolbar.group")}
          </Button>
        ) : (
          <>
            <SwatchRow
              colors={SWATCH_PALETTE.slice(0, 8)}
              current={typeof color === "string" ? color : null}
              testId="group-colors"
              custom
              onPick={(picked) => run("canvas.setColor", { canvasId, ids, color: picked })}
            />
            <IconButton
              size="md"
              label={`${locked ? t("lock.unlock") : t("lock.lock")}: ${t("lock.pin")}`}
              icon={locked ? IconLock : IconLockOpen}
              shortcut={CANVAS_SHORTCUTS.lock}
              active={locked}
              testId="group-lock"
              onClick={() => run("canvas.toggleLock", { canvasId, ids })}
            />
          </>
        )}
      </ToolbarPanel>
    </NodeToolbar>
  );
}
