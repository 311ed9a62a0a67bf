import { ActionIcon, Group, Paper, Tooltip } from "@mantine/core";
import { NodeToolbar, Position } from "@xyflow/react";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { CanvasChild } from "../storage/records";
import {
  CARD_COLORS,
  isCollapsed,
  isCollapsible,
  isRenamable,
  STICKY_FONT_SIZES,
  STICKY_STYLES,
  STICKY_TINT_PALETTE,
  stickyLook,
  SWATCH_PALETTE,
  takesCardColor,
  TEXT_SIZES,
  textLook,
} from "./cardLook";
import { useCardActions } from "./cards/cardActions";
import { LockIcon } from "./cards/LockBadge";
import { MAX_NAME_LENGTH } from "./textCommit";
import { StickyColorRow, SwatchRow } from "./ColorRows";

export type RunCommand = (command: string, args: Record<string, unknown>) => void;

interface CardToolbarProps {
  child: CanvasChild;
  canvasId: string;
  run: RunCommand;
}

function ToolButton(props: {
  label: string;
  active?: boolean;
  onClick(): void;
  testId: string;
  children: ReactNode;
}) {
  return (
    <Tooltip label={props.label}>
      <ActionIcon
        variant={props.active === true ? "filled" : "subtle"}
        size="md"
        aria-label={props.label}
        aria-pressed={props.active}
        data-testid={props.testId}
        onClick={props.onClick}
      >
        {props.children}
      </ActionIcon>
    </Tooltip>
  );
}

// The small toolbar above the one selected card: its colour, style and size, collapse, lock and
// rename. Mounted only for a single selected card.
export function CardToolbar({ child, canvasId, run }: CardToolbarProps) {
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
        <ToolButton
          label={t("cardToolbar.tint")}
          active={showTints || tint !== null}
          testId="sticky-tint-toggle"
          onClick={() => setShowTints((shown) => !shown)}
        >
          <span className="swatch swatch--custom" />
        </ToolButton>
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
        <select
          aria-label={t("cardToolbar.style")}
          data-testid="sticky-style"
          value={look.style}
          onChange={(event) =>
            run("canvas.setStickyStyle", { canvasId, ids, style: event.currentTarget.value })
          }
        >
          {STICKY_STYLES.map((style) => (
            <option key={style} value={style}>
              {t(`styles.${style}`)}
            </option>
          ))}
        </select>
        <select
          aria-label={t("cardToolbar.fontSize")}
          data-testid="sticky-font-size"
          value={look.fontSize}
          onChange={(event) =>
            run("canvas.setStickyFontSize", {
              canvasId,
              ids,
              fontSize: Number(event.currentTarget.value),
            })
          }
        >
          {STICKY_FONT_SIZES.map((size) => (
            <option key={size} value={size}>
              {size}
            </option>
          ))}
        </select>
        <ToolButton
          label={t("cardToolbar.bold")}
          active={look.bold}
          testId="sticky-bold"
          onClick={() => run("canvas.setStickyBold", { canvasId, ids, bold: !look.bold })}
        >
          <b>B</b>
        </ToolButton>
        <ToolButton
          label={t("cardToolbar.align")}
          testId="sticky-align"
          onClick={() => run("canvas.cycleStickyAlign", { canvasId, ids })}
        >
          {look.align === "left" ? "⇤" : look.align === "center" ? "↔" : "⇥"}
        </ToolButton>
        <ToolButton
          label={t("cardToolbar.list")}
          active={data.list === true}
          testId="sticky-list"
          onClick={() => run("canvas.setStickyList", { canvasId, ids, list: data.list !== true })}
        >
          •
        </ToolButton>
      </Group>,
    );
  } else if (type === "text") {
    const look = textLook(data);
    rows.push(
      <Group key="text-size" gap={4} wrap="nowrap" data-testid="text-sizes">
        {(Object.keys(TEXT_SIZES) as (keyof typeof TEXT_SIZES)[]).map((size) => (
          <ToolButton
            key={size}
            label={t(`textSizes.${size}`)}
            active={look.size === size}
            testId={`text-size-${size}`}
            onClick={() => update({ size })}
          >
            {t(`textSizes.${size}`)}
          </ToolButton>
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
        <ToolButton
          label={t("cardToolbar.dependencies")}
          active={data.dependenciesCollapsed === true}
          testId="excerpt-dependencies"
          onClick={() => actions.toggleDependencies(id)}
        >
          <DependenciesGlyph />
        </ToolButton>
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
    <NodeToolbar nodeId={id} isVisible position={Position.Top} offset={14}>
      <Paper
        shadow="md"
        radius="md"
        p={6}
        withBorder
        className="card-toolbar"
        role="toolbar"
        aria-label={t("cardToolbar.label")}
        data-testid="card-toolbar"
      >
        <div className="card-toolbar__rows">
          {rows}
          <Group gap={6} wrap="nowrap">
            {renaming ? (
              <input
                className="card-toolbar__name"
                aria-label={t("cardToolbar.name")}
                data-testid="rename-input"
                defaultValue={child.name}
                autoFocus
                aria-invalid={nameError !== null}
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
            {isRenamable(child) && !renaming ? (
              <ToolButton
                label={t("cardToolbar.rename")}
                testId="card-rename"
                onClick={() => setRenaming(true)}
              >
                ✎
              </ToolButton>
            ) : null}
            {isCollapsible(child) ? (
              <ToolButton
                label={isCollapsed(child) ? t("cardToolbar.expand") : t("cardToolbar.collapse")}
                active={isCollapsed(child)}
                testId="card-collapse"
                onClick={() =>
                  run("canvas.setCollapsed", { canvasId, ids, collapsed: !isCollapsed(child) })
                }
              >
                {isCollapsed(child) ? "▾" : "▴"}
              </ToolButton>
            ) : null}
            <ToolButton
              label={`${locked ? t("lock.unlock") : t("lock.lock")}: ${t("lock.pin")}`}
              active={locked}
              testId="card-lock"
              onClick={() => run("canvas.toggleLock", { canvasId, ids })}
            >
              <LockIcon open={!locked} size={14} />
            </ToolButton>
          </Group>
        </div>
      </Paper>
    </NodeToolbar>
  );
}

// Cards hanging off a card to its right.
function DependenciesGlyph() {
  return (
    <svg width="18" height="18" viewBox="0 0 18 18" aria-hidden="true">
      <rect
        x="1"
        y="6"
        width="6"
        height="6"
        rx="1.5"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.6"
      />
      <rect
        x="11"
        y="1.5"
        width="6"
        height="5"
        rx="1.5"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.6"
      />
      <rect
        x="11"
        y="11.5"
        width="6"
        height="5"
        rx="1.5"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.6"
      />
      <path
        d="M7 9 H9 M9 4 V14 M9 4 H11 M9 14 H11"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.4"
      />
    </svg>
  );
}
