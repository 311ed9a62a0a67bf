import { Paper, TextInput } from "@mantine/core";
import {
  IconCopy,
  IconFolder,
  IconFolderPlus,
  IconFolderUp,
  IconFrame,
  IconHistory,
  IconLayoutNavbarCollapse,
  IconLayoutNavbarExpand,
  IconLock,
  IconLockOpen,
  IconPalette,
  IconPencil,
  IconStackBack,
  IconStackBackward,
  IconStackForward,
  IconStackFront,
  IconTrash,
  type Icon,
} from "@tabler/icons-react";
import { useContext, useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { CanvasChild } from "../storage/records";
import { SWATCH_PALETTE } from "./cardColors";
import { StickyColorRow, SwatchRow } from "./ColorRows";
import { isCollapsed, isCollapsible, isRenamable, takesCardColor } from "./cardKinds";
import type { RunCommand } from "./CardToolbar";
import { CANVAS_SHORTCUTS } from "./shortcuts";
import { isApplePlatform, shortcutLabel } from "./useCanvasKeys";
import { HistoryContext } from "../history/historyContext";
import { offersHistory } from "../history/historyModel";

const LAYER_ICONS: Record<"front" | "forward" | "backward" | "back", Icon> = {
  front: IconStackFront,
  forward: IconStackForward,
  backward: IconStackBackward,
  back: IconStackBack,
};

export interface MenuState {
  // Where it opens, in window coordinates.
  x: number;
  y: number;
  mode: "menu" | "color" | "rename";
}

const MENU_WIDTH = 320;
const MENU_HEIGHT = 534;
const MARGIN = 12;

// Keeps the menu `MARGIN` pixels inside `bounds`.
export function menuPosition(
  at: { x: number; y: number },
  bounds: { left: number; top: number; width: number; height: number },
  size = { width: MENU_WIDTH, height: MENU_HEIGHT },
): { left: number; top: number } {
  const clamp = (value: number, low: number, high: number) =>
    Math.max(low, Math.min(value, Math.max(low, high)));
  return {
    left: clamp(at.x, bounds.left + MARGIN, bounds.left + bounds.width - size.width - MARGIN),
    top: clamp(at.y, bounds.top + MARGIN, bounds.top + bounds.height - size.height - MARGIN),
  };
}

interface ContextMenuProps {
  state: MenuState;
  bounds: { left: number; top: number; width: number; height: number };
  selection: readonly CanvasChild[];
  canvasId: string;
  run: RunCommand;
  onMode(mode: MenuState["mode"]): void;
  onDuplicate(): void;
  onDelete(): void;
  onPutInFolder(): void;
  onWrapInSection(): void;
  // Absent on the home canvas: there is no folder to move out of.
  onMoveOut?: () => void;
  onClose(): void;
  // Shows the cards `ids` drawn with these data fields until the preview ends (null).
  onPreview?: (preview: ColorPreview | null) => void;
}

// Data fields drawn on some cards in place of their own while a colour is hovered.
export interface ColorPreview {
  ids: readonly string[];
  fields: Record<string, unknown>;
}

interface Entry {
  key: string;
  label: string;
  icon: Icon;
  hint?: string;
  disabled?: boolean;
  run(): void;
}

// The menu of the selected cards, at the pointer. Arrow keys move between enabled entries,
// Escape or a click outside closes it.
export function ContextMenu(props: ContextMenuProps) {
  const { state, bounds, selection, canvasId, run, onClose } = props;
  const { t } = useTranslation("canvas");
  const root = useRef<HTMLDivElement>(null);
  const [focus, setFocus] = useState(0);
  const ids = selection.map((child) => child.id);
  const single = selection.length === 1 ? selection[0]! : null;
  const stickies = selection.filter(
    (child) => child.kind !== "canvas" && child.xynode.type === "sticky",
  );
  const colored = selection.filter(takesCardColor);
  const collapsible = selection.filter(isCollapsible);
  const allLocked = selection.length > 0 && selection.every((child) => child.locked === true);
  const count = { count: selection.length };
  const apple = isApplePlatform();

  const entries: Entry[] = [
    {
      key: "color",
      label: t("menu.color"),
      icon: IconPalette,
      hint: shortcutLabel(CANVAS_SHORTCUTS.color, apple),
      disabled: stickies.length === 0 && colored.length === 0,
      run: () => props.onMode("color"),
    },
  ];
  // Stickies and text cards are named by their text: they have no rename.
  if (single !== null && isRenamable(single)) {
    entries.push({
      key: "rename",
      label: single.kind === "canvas" ? t("menu.editFolder") : t("menu.rename"),
      icon: single.kind === "canvas" ? IconFolder : IconPencil,
      run: () => props.onMode("rename"),
    });
  }
  if (collapsible.length > 0) {
    const anyOpen = collapsible.some((child) => !isCollapsed(child));
    entries.push({
      key: "collapse",
      label: anyOpen ? t("menu.collapse") : t("menu.expand"),
      icon: anyOpen ? IconLayoutNavbarCollapse : IconLayoutNavbarExpand,
      run: () => {
        run("canvas.setCollapsed", {
          canvasId,
          ids: collapsible.map((child) => child.id),
          collapsed: anyOpen,
        });
        onClose();
      },
    });
  }
  entries.push({
    key: "lock",
    label: allLocked ? t("menu.unlock") : t("menu.lock"),
    icon: allLocked ? IconLockOpen : IconLock,
    hint: shortcutLabel(CANVAS_SHORTCUTS.lock, apple),
    run: () => {
      run("canvas.toggleLock", { canvasId, ids });
      onClose();
    },
  });
  if (single !== null) {
    for (const direction of ["front", "forward", "backward", "back"] as const) {
      entries.push({
        key: direction,
        label: t(`menu.${direction}`),
        icon: LAYER_ICONS[direction],
        run: () => {
          run("canvas.moveInLayers", { canvasId, id: single.id, direction });
          onClose();
        },
      });
    }
  }
  const close = (action: () => void) => () => {
    action();
    onClose();
  };
  // The history of one note, sticky or PDF.
  const openHistory = useContext(HistoryContext);
  if (single !== null && openHistory !== null && offersHistory(single)) {
    entries.push({
      key: "history",
      label: t("menuEntry", { ns: "history" }),
      icon: IconHistory,
      run: close(() => openHistory(single.id)),
    });
  }
  entries.push({
    key: "put-in-folder",
    label: t("menu.putInFolder"),
    icon: IconFolderPlus,
    hint: shortcutLabel(CANVAS_SHORTCUTS["put-in-folder"], apple),
    run: close(props.onPutInFolder),
  });
  if (!selection.some((child) => child.kind === "canvas" || child.xynode.type === "file")) {
    entries.push({
      key: "wrap-in-section",
      label: t("menu.wrapInSection"),
      icon: IconFrame,
      hint: shortcutLabel(CANVAS_SHORTCUTS["wrap-in-section"], apple),
      run: close(props.onWrapInSection),
    });
  }
  const moveOut = props.onMoveOut;
  entries.push({
    key: "move-out",
    label: t("menu.moveOut"),
    icon: IconFolderUp,
    hint: shortcutLabel(CANVAS_SHORTCUTS["move-out"], apple),
    disabled: moveOut === undefined,
    run: close(() => moveOut?.()),
  });
  entries.push(
    {
      key: "duplicate",
      label: t("menu.duplicate"),
      icon: IconCopy,
      hint: t("menu.selected", count),
      run: () => {
        props.onDuplicate();
        onClose();
      },
    },
    {
      key: "delete",
      label: t("menu.delete"),
      icon: IconTrash,
      hint: t("menu.selected", count),
      disabled: allLocked,
      run: () => {
        props.onDelete();
        onClose();
      },
    },
  );
  const enabled = entries.filter((entry) => entry.disabled !== true);

  // A click outside closes the menu.
  useEffect(() => {
    const onPointerDown = (event: PointerEvent) => {
      if (root.current !== null && !root.current.contains(event.target as Node)) onClose();
    };
    window.addEventListener("pointerdown", onPointerDown, true);
    return () => window.removeEventListener("pointerdown", onPointerDown, true);
  }, [onClose]);

  useEffect(() => {
    if (state.mode !== "menu") return;
    const target = enabled[focus % Math.max(1, enabled.length)];
    root.current?.querySelector<HTMLButtonElement>(`[data-entry="${target?.key}"]`)?.focus();
  });

  const onKeyDown = (event: React.KeyboardEvent) => {
    event.stopPropagation();
    if (event.key === "Escape") {
      event.preventDefault();
      onClose();
    } else if (state.mode === "menu" && (event.key === "ArrowDown" || event.key === "ArrowUp")) {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setFocus((index) => (index + step + enabled.length) % enabled.length);
    }
  };

  let body: ReactNode;
  if (state.mode === "color") {
    const sticky = stickies[0];
    body = (
      <div className="context-menu__colors" data-testid="color-popover">
        {colored.length > 0 ? (
          <SwatchRow
            testId="menu-card-colors"
            colors={SWATCH_PALETTE.slice(0, 8)}
            current={null}
            custom
            onPreview={(color) =>
              props.onPreview?.(
                color === null ? null : { ids: colored.map((c) => c.id), fields: { color } },
              )
            }
            onPick={(color) => {
              props.onPreview?.(null);
              run("canvas.setColor", { canvasId, ids: colored.map((c) => c.id), color });
            }}
          />
        ) : null}
        {sticky !== undefined ? (
          <StickyColorRow
            current={
              typeof sticky.xynode.data.tint === "string"
                ? null
                : ((sticky.xynode.data.color as string | undefined) ?? null)
            }
            onPreview={(color) =>
              props.onPreview?.(
                color === null
                  ? null
                  : { ids: stickies.map((child) => child.id), fields: { color, tint: undefined } },
              )
            }
            onPick={(color) => {
              props.onPreview?.(null);
              run("canvas.setStickyColor", {
                canvasId,
                ids: stickies.map((child) => child.id),
                color,
              });
            }}
          />
        ) : null}
      </div>
    );
  } else if (state.mode === "rename" && single !== null) {
    body = (
      <TextInput
        size="xs"
        className="context-menu__name"
        aria-label={t("cardToolbar.name")}
        data-testid="menu-rename-input"
        defaultValue={single.name}
        autoFocus
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            const name = event.currentTarget.value;
            if (name.trim() !== single.name.trim() && (single.kind !== "canvas" || name.trim())) {
              run("canvas.renameItem", { canvasId, id: single.id, name });
            }
            onClose();
          }
        }}
      />
    );
  } else {
    body = entries.map((entry) => (
      <button
        key={entry.key}
        type="button"
        role="menuitem"
        className="context-menu__entry"
        data-entry={entry.key}
        data-danger={entry.key === "delete" ? "true" : undefined}
        disabled={entry.disabled === true}
        onClick={entry.run}
      >
        <entry.icon className="context-menu__icon" size={16} stroke={1.75} aria-hidden="true" />
        <span className="context-menu__label">{entry.label}</span>
        {entry.hint !== undefined ? <span className="context-menu__hint">{entry.hint}</span> : null}
      </button>
    ));
  }

  const place = menuPosition(state, bounds);
  return (
    <Paper
      ref={root}
      shadow="lg"
      radius="md"
      withBorder
      className="context-menu"
      role="menu"
      aria-label={t("menu.label")}
      data-testid="context-menu"
      style={{ left: place.left, top: place.top }}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => event.preventDefault()}
    >
      {body}
    </Paper>
  );
}
