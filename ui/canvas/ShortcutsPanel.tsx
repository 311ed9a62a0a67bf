import { Modal } from "@mantine/core";
import { useTranslation } from "react-i18next";
import { CANVAS_SHORTCUTS, SEARCH_SHORTCUT, type Shortcut } from "./shortcuts";
import { isApplePlatform, shortcutLabel } from "./useCanvasKeys";

// The rows of the panel, in the order a newcomer needs them; every key is one the canvas
// answers to (CANVAS_SHORTCUTS is checked against the key handler).
const ROWS: readonly (readonly [string, Shortcut])[] = [
  ["selectionTool", CANVAS_SHORTCUTS["selection-tool"]],
  ["handTool", CANVAS_SHORTCUTS["hand-tool"]],
  ["arrowTool", CANVAS_SHORTCUTS["arrow-tool"]],
  ["newNote", CANVAS_SHORTCUTS["new-note"]],
  ["newText", CANVAS_SHORTCUTS["new-text"]],
  ["newSticky", CANVAS_SHORTCUTS["new-sticky"]],
  ["newFolder", CANVAS_SHORTCUTS["new-folder"]],
  ["openNote", CANVAS_SHORTCUTS["open-note"]],
  ["color", CANVAS_SHORTCUTS.color],
  ["duplicate", CANVAS_SHORTCUTS.duplicate],
  ["lock", CANVAS_SHORTCUTS.lock],
  ["delete", CANVAS_SHORTCUTS.delete],
  ["undo", CANVAS_SHORTCUTS.undo],
  ["redo", CANVAS_SHORTCUTS.redo],
  ["search", SEARCH_SHORTCUT],
  ["escape", CANVAS_SHORTCUTS.escape],
  ["shortcuts", CANVAS_SHORTCUTS.shortcuts],
];

// The keyboard shortcuts panel, opened and closed with "?".
export function ShortcutsPanel({ opened, onClose }: { opened: boolean; onClose(): void }) {
  const { t } = useTranslation("canvas");
  const apple = isApplePlatform();
  return (
    <Modal opened={opened} onClose={onClose} title={t("shortcuts.title")} size="md" centered>
      <dl className="shortcuts" data-testid="shortcuts-panel">
        {ROWS.map(([id, shortcut]) => (
          <div className="shortcuts__row" key={id}>
            <dt>{t(`shortcuts.${id}`)}</dt>
            <dd>
              <kbd>{shortcutLabel(shortcut, apple)}</kbd>
            </dd>
          </div>
        ))}
      </dl>
    </Modal>
  );
}
