import { Group, Loader, Select, TextInput } from "@mantine/core";
import {
  IconAlignCenter,
  IconAlignLeft,
  IconAlignRight,
  IconBold,
  IconColorPicker,
  IconFolderOpen,
  IconLayoutNavbarCollapse,
  IconLayoutNavbarExpand,
  IconList,
  IconLock,
  IconLockOpen,
  IconPencil,
  IconSitemap,
} from "@tabler/icons-react";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { CanvasChild } from "../storage/records";
import {
  CARD_COLORS,
  STICKY_FONT_SIZES,
  STICKY_STYLES,
  STICKY_TINT_PALETTE,
  stickyLook,
  SWATCH_PALETTE,
  TEXT_SIZES,
  textLook,
} from "./cardColors";
import { isCollapsed, isCollapsible, isRenamable, takesCardColor } from "./cardKinds";
import { useCardActions } from "./cards/cardActions";
import { MAX_NAME_LENGTH } from "./textCommit";
import { StickyColorRow, SwatchRow } from "./ColorRows";
import { IconButton } from "./IconButton";
import { PlacedToolbar } from "./PlacedToolbar";
import { CANVAS_SHORTCUTS } from "./shortcuts";
import { ToolbarPanel } from "./ToolbarPanel";

const ALIGN_ICONS = { left: IconAlignLeft, center: IconAlignCenter, right: IconAlignRight };

export type RunCommand = (command: string, args: Record<string, unknown>) => void;

interface CardToolbarProps {
  child: CanvasChild;
  canvasId: string;
  run: RunCommand;
  // For a folder card: its open button, showing `loading` while the folder's peek loads;
  // `peeking` puts the toolbar below the card, clear of the peek.
  folder?: { loading: boolean; peeking: boolean; open: () => void } | undefined;
}

// The small toolbar by the one selected card: its colour, style and size, collapse, lock and
// rename. Mounted only for a single selected card.
export function CardToolbar({ child, canvasId, run, folder }: CardToolbarProps) {
  const { t } = useTranslation("canvas");
  const [renaming, setRenaming] = useState(false);
  // A name over the limit stays in its field with this message, instead of being cut or lost.
  const [nameError, setNameError] = useState<string | null>(null);
  const [showTints, setShowTints] = useState(false);
  const id = child.id;
  const ids = [id];
  const type = child.kind === "canvas" ? "folder" : child.xynode.type;
  const data = child.xynode.data;
  const update = (fields: Record<string, unknown>) =>
    run("canvas.updateCard", { canvasId, id, type, fields });
  const locked = child.locked === true;
  const actions = useCardActions();

  const rows: ReactNode[] = [];
  if (type === "sticky") {
    const look = stickyLook(data);
    const tint = typeof data.tint === "string" ? data.tint : null;
    rows.push(
      <Group key="sticky-colors" gap={6} wrap="nowrap">
        <StickyColorRow
          current={tint === null ? (typeof data.color === "string" ? data.color : null) : null}
          onPick={(color) => run("canvas.setStickyColor", { canvasId, ids, color })}
        />
        <IconButton
          size="md"
          label={t("cardToolbar.tint")}
          icon={IconColorPicker}
          active={showTints || tint !== null}
          testId="sticky-tint-toggle"
          onClick={() => setShowTints((shown) => !shown)}
        />
      </Group>,
      showTints ? (
        <SwatchRow
          key="tints"
          testId="sticky-tints"
          colors={STICKY_TINT_PALETTE}
          current={tint}
          onPick={(color) => update({ tint: color })}
        />
      ) : null,
      <Group key="sticky-format" gap={6} wrap="nowrap">
        <Select
          size="xs"
          className="card-toolbar__style"
          aria-label={t("cardToolbar.style")}
          data-testid="sticky-style"
          value={look.style}
          allowDeselect={false}
          withCheckIcon={false}
          comboboxProps={{ withinPortal: true, shadow: "md" }}
          data={STICKY_STYLES.map((style) => ({ value: style, label: t(`styles.${style}`) }))}
          renderOption={({ option }) => (
            <span className="style-option">
              <span
                className={`style-chip style-chip--${option.value}`}
                style={{ background: look.background }}
                aria-hidden="true"
              />
              {option.label}
            </span>
          )}
          onChange={(value) => {
            if (value !== null) run("canvas.setStickyStyle", { canvasId, ids, style: value });
          }}
        />
        <Select
          size="xs"
          className="card-toolbar__font-size"
          aria-label={t("cardToolbar.fontSize")}
          data-testid="sticky-font-size"
          value={String(look.fontSize)}
          allowDeselect={false}
          withCheckIcon={false}
          comboboxProps={{ withinPortal: true, shadow: "md" }}
          data={STICKY_FONT_SIZES.map((size) => String(size))}
          onChange={(value) => {
            if (value !== null) {
              run("canvas.setStickyFontSize", { canvasId, ids, fontSize: Number(value) });
            }
          }}
        />
        <IconButton
          size="md"
          label={t("cardToolbar.bold")}
          icon={IconBold}
          active={look.bold}
          testId="sticky-bold"
          onClick={() => run("canvas.setStickyBold", { canvasId, ids, bold: !look.bold })}
        />
        <IconButton
          size="md"
          label={t("cardToolbar.align")}
          icon={ALIGN_ICONS[look.align]}
          testId="sticky-align"
          onClick={() => run("canvas.cycleStickyAlign", { canvasId, ids })}
        />
        <IconButton
          size="md"
          label={t("cardToolbar.list")}
          icon={IconList}
          active={data.list === true}
          testId="sticky-list"
          onClick={() => run("canvas.setStickyList", { canvasId, ids, list: data.list !== true })}
        />
      </Group>,
    );
  } else if (type === "text") {
    const look = textLook(data);
    rows.push(
      <Group key="text-size" gap={4} wrap="nowrap" data-testid="text-sizes">
        {(Object.keys(TEXT_SIZES) as (keyof typeof TEXT_SIZES)[]).map((size) => (
          <IconButton
            key={size}
            size="md"
            label={t(`textSizes.${size}`)}
            glyph={<span className="text-size-glyph">{t(`textSizes.${size}`)}</span>}
            active={look.size === size}
            testId={`text-size-${size}`}
            onClick={() => update({ size })}
          />
        ))}
      </Group>,
      <SwatchRow
        key="text-colors"
        testId="text-colors"
        colors={SWATCH_PALETTE.slice(0, 12)}
        current={typeof data.color === "string" ? data.color : null}
        onPick={(color) => update({ color })}
      />,
    );
  } else if (type === "excerpt") {
    rows.push(
      <SwatchRow
        key="excerpt-colors"
        testId="excerpt-colors"
        colors={Object.values(CARD_COLORS)}
        current={typeof data.color === "string" ? (CARD_COLORS[data.color] ?? data.color) : null}
        onPick={(color) =>
          update({
            color: Object.entries(CARD_COLORS).find(([, hex]) => hex === color)?.[0] ?? color,
          })
        }
      />,
      <Group key="excerpt-dependencies" gap={4} wrap="nowrap">
        <IconButton
          size="md"
          label={t("cardToolbar.dependencies")}
          icon={IconSitemap}
          active={data.dependenciesCollapsed === true}
          testId="excerpt-dependencies"
          onClick={() => actions.toggleDependencies(id)}
        />
      </Group>,
    );
  } else if (takesCardColor(child)) {
    rows.push(
      <SwatchRow
        key="card-colors"
        testId="card-colors"
        colors={SWATCH_PALETTE.slice(0, 8)}
        current={typeof data.color === "string" ? data.color : null}
        custom
        onPick={(color) => run("canvas.setColor", { canvasId, ids, color })}
      />,
    );
  }

  return (
    <PlacedToolbar nodeId={id} prefer={folder?.peeking === true ? "bottom" : "top"}>
      <ToolbarPanel label={t("cardToolbar.label")} testId="card-toolbar">
        {rows}
        <Group gap={6} wrap="nowrap">
          {renaming ? (
            <TextInput
              size="xs"
              className="card-toolbar__name"
              aria-label={t("cardToolbar.name")}
              data-testid="rename-input"
              defaultValue={child.name}
              autoFocus
              error={nameError !== null}
              onKeyDown={(event) => {
                if (event.key === "Enter") event.currentTarget.blur();
                if (event.key === "Escape") {
                  setNameError(null);
                  setRenaming(false);
                }
              }}
              onBlur={(event) => {
                const name = event.currentTarget.value;
                if (name.trim().length > MAX_NAME_LENGTH) {
                  setNameError(
                    t("nameTooLong", {
                      limit: MAX_NAME_LENGTH.toLocaleString("en-US"),
                      length: name.trim().length.toLocaleString("en-US"),
                    }),
                  );
                  return;
                }
                setNameError(null);
                setRenaming(false);
                if (name.trim() !== child.name.trim() && (type !== "folder" || name.trim())) {
                  run("canvas.renameItem", { canvasId, id, name });
                }
              }}
            />
          ) : null}
          {renaming && nameError !== null ? (
            <span className="card-toolbar__error" role="alert" data-testid="rename-error">
              {nameError}
            </span>
          ) : null}
          {folder !== undefined ? (
            <IconButton
              size="md"
              label={t("peek.open")}
              icon={folder.loading ? undefined : IconFolderOpen}
              glyph={folder.loading ? <Loader size={14} /> : undefined}
              aria-busy={folder.loading}
              testId="folder-open"
              onClick={folder.open}
            />
          ) : null}
          {isRenamable(child) && !renaming ? (
            <IconButton
              size="md"
              label={t("cardToolbar.rename")}
              icon={IconPencil}
              testId="card-rename"
              onClick={() => setRenaming(true)}
            />
          ) : null}
          {isCollapsible(child) ? (
            <IconButton
              size="md"
              label={isCollapsed(child) ? t("cardToolbar.expand") : t("cardToolbar.collapse")}
              icon={isCollapsed(child) ? IconLayoutNavbarExpand : IconLayoutNavbarCollapse}
              active={isCollapsed(child)}
              testId="card-collapse"
              onClick={() =>
                run("canvas.setCollapsed", { canvasId, ids, collapsed: !isCollapsed(child) })
              }
            />
          ) : null}
          <IconButton
            size="md"
            label={`${locked ? t("lock.unlock") : t("lock.lock")}: ${t("lock.pin")}`}
            icon={locked ? IconLock : IconLockOpen}
            shortcut={CANVAS_SHORTCUTS.lock}
            active={locked}
            testId="card-lock"
            onClick={() => run("canvas.toggleLock", { canvasId, ids })}
          />
        </Group>
      </ToolbarPanel>
    </PlacedToolbar>
  );
}
