import { ActionIcon, Button, Group, Paper, Tooltip } from "@mantine/core";
import { useTranslation } from "react-i18next";

export type AddKind = "note" | "sticky" | "text";

interface ToolbarProps {
  onAdd(kind: AddKind): void;
  onUndo(): void;
  onRedo(): void;
  canUndo: boolean;
  canRedo: boolean;
}

// The bottom bar: add a note, a sticky or a text; undo and redo.
export function Toolbar({ onAdd, onUndo, onRedo, canUndo, canRedo }: ToolbarProps) {
  const { t } = useTranslation("canvas");
  return (
    <Paper shadow="md" radius="xl" p={6} withBorder>
      <Group gap={6} role="toolbar" aria-label={t("toolbar.label")}>
        <Button variant="subtle" radius="xl" onClick={() => onAdd("note")} data-testid="add-note">
          {t("toolbar.note")}
        </Button>
        <Button
          variant="subtle"
          radius="xl"
          onClick={() => onAdd("sticky")}
          data-testid="add-sticky"
        >
          {t("toolbar.sticky")}
        </Button>
        <Button variant="subtle" radius="xl" onClick={() => onAdd("text")} data-testid="add-text">
          {t("toolbar.text")}
        </Button>
        <Tooltip label={t("toolbar.undo")}>
          <ActionIcon
            variant="subtle"
            radius="xl"
            size="lg"
            aria-label={t("toolbar.undo")}
            disabled={!canUndo}
            onClick={onUndo}
            data-testid="undo"
          >
            ↶
          </ActionIcon>
        </Tooltip>
        <Tooltip label={t("toolbar.redo")}>
          <ActionIcon
            variant="subtle"
            radius="xl"
            size="lg"
            aria-label={t("toolbar.redo")}
            disabled={!canRedo}
            onClick={onRedo}
            data-testid="redo"
          >
            ↷
          </ActionIcon>
        </Tooltip>
      </Group>
    </Paper>
  );
}
