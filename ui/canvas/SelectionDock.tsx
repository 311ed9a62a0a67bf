import { Group, Paper } from "@mantine/core";
import { IconLayoutNavbarCollapse, IconLayoutNavbarExpand } from "@tabler/icons-react";
import { useTranslation } from "react-i18next";
import type { CanvasChild } from "../storage/records";
import { SWATCH_PALETTE } from "./cardColors";
import { SwatchRow } from "./ColorRows";
import { IconButton } from "./IconButton";
import type { DockEntries } from "./selectionDock";

interface SelectionDockProps {
  entries: DockEntries;
  selection: readonly CanvasChild[];
  canvasId: string;
  run: (command: string, args: Record<string, unknown>) => void;
}

// In place of the tool bar while several cards (or notes, sections, folders) are selected:
// what can be done to all of them at once.
export function SelectionDock({ entries, selection, canvasId, run }: SelectionDockProps) {
  const { t } = useTranslation("canvas");
  const ids = selection.map((child) => child.id);
  const sections = selection.filter(
    (child) => child.kind !== "canvas" && child.xynode.type === "section",
  );
  const sectionColor = sections[0]?.xynode.data.color;
  return (
    <Paper className="toolbar selection-dock" radius="lg" p={4} data-testid="selection-dock">
      <Group gap={6} wrap="nowrap" role="toolbar" aria-label={t("dock.label")}>
        <span className="selection-dock__count">
          {t("dock.selected", { count: selection.length })}
        </span>
        {entries.collapse !== null ? (
          <IconButton
            label={entries.collapse === "collapse" ? t("dock.collapse") : t("dock.expand")}
            icon={
              entries.collapse === "collapse" ? IconLayoutNavbarCollapse : IconLayoutNavbarExpand
            }
            testId="dock-collapse"
            onClick={() =>
              run("canvas.setCollapsed", {
                canvasId,
                ids,
                collapsed: entries.collapse === "collapse",
              })
            }
          />
        ) : null}
        {entries.sectionColor ? (
          <SwatchRow
            colors={SWATCH_PALETTE.slice(0, 8)}
            current={typeof sectionColor === "string" ? sectionColor : null}
            testId="dock-colors"
            onPick={(color) =>
              run("canvas.setColor", { canvasId, ids: sections.map((child) => child.id), color })
            }
          />
        ) : null}
      </Group>
    </Paper>
  );
}
