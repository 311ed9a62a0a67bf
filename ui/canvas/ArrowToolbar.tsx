import { Button, Group, Tooltip } from "@mantine/core";
import { NodeToolbar, Position } from "@xyflow/react";
import { useTranslation } from "react-i18next";
import type { CanvasChild } from "../storage/records";
import { ARROW_DASHES, ARROW_HEADS, ARROW_STROKES } from "./arrowGeometry";
import { arrowColorHex, drawnArrow } from "./arrowItem";
import { ARROW_PALETTE, rememberArrowStyle, type ArrowStyle } from "./arrowStyle";
import type { RunCommand } from "./CardToolbar";
import { LockIcon } from "./cards/LockBadge";
import { SwatchRow } from "./ColorRows";
import { ToolbarPanel } from "./ToolbarPanel";

interface ArrowToolbarProps {
  child: CanvasChild;
  canvasId: string;
  run: RunCommand;
}

function Choice(props: {
  label: string;
  active: boolean;
  testId: string;
  onClick(): void;
  children: React.ReactNode;
}) {
  return (
    <Tooltip label={props.label}>
      <Button
        size="compact-xs"
        variant={props.active ? "filled" : "subtle"}
        aria-label={props.label}
        aria-pressed={props.active}
        data-testid={props.testId}
        onClick={props.onClick}
      >
        {props.children}
      </Button>
    </Tooltip>
  );
}

// The toolbar of the one selected arrow: colour, stroke, stroke style, straight or curved,
// arrowheads and stacking. Every pick also becomes the style of the next arrow drawn.
export function ArrowToolbar({ child, canvasId, run }: ArrowToolbarProps) {
  const { t } = useTranslation("canvas");
  const arrow = drawnArrow(child);
  if (arrow === null) return null;
  const ids = [child.id];
  const pick = (style: Partial<ArrowStyle>) => {
    rememberArrowStyle(window.localStorage, style);
    run("canvas.setArrowStyle", { canvasId, ids, ...style });
  };
  const curved = arrow.bend !== 0;
  const locked = arrow.locked;
  return (
    // Above the cards even though a selected arrow is drawn beneath them.
    <NodeToolbar
      nodeId={child.id}
      isVisible
      position={Position.Top}
      offset={14}
      style={{ zIndex: 1000 }}
    >
      <ToolbarPanel label={t("arrowToolbar.label")} testId="arrow-toolbar">
        <SwatchRow
          testId="arrow-colors"
          colors={ARROW_PALETTE}
          current={arrowColorHex(arrow.color)}
          onPick={(color) => pick({ color })}
        />
        <Group gap={4} wrap="nowrap" data-testid="arrow-strokes">
          {ARROW_STROKES.map((stroke) => (
            <Choice
              key={stroke}
              label={`${t("arrowToolbar.stroke")}: ${t(`arrowToolbar.strokes.${stroke}`)}`}
              active={arrow.stroke === stroke}
              testId={`arrow-stroke-${stroke}`}
              onClick={() => pick({ stroke })}
            >
              {t(`arrowToolbar.strokes.${stroke}`)}
            </Choice>
          ))}
        </Group>
        <Group gap={4} wrap="nowrap" data-testid="arrow-dashes">
          {ARROW_DASHES.map((dash) => (
            <Choice
              key={dash}
              label={`${t("arrowToolbar.dash")}: ${t(`arrowToolbar.dashes.${dash}`)}`}
              active={arrow.dash === dash}
              testId={`arrow-dash-${dash}`}
              onClick={() => pick({ dash })}
            >
              {t(`arrowToolbar.dashes.${dash}`)}
            </Choice>
          ))}
        </Group>
        <Group gap={4} wrap="nowrap">
          {([false, true] as const).map((value) => (
            <Choice
              key={String(value)}
              label={`${t("arrowToolbar.type")}: ${t(value ? "arrowToolbar.curved" : "arrowToolbar.straight")}`}
              active={curved === value}
              testId={value ? "arrow-curved" : "arrow-straight"}
              onClick={() => pick({ curved: value })}
            >
              {t(value ? "arrowToolbar.curved" : "arrowToolbar.straight")}
            </Choice>
          ))}
        </Group>
        <Group gap={4} wrap="nowrap" data-testid="arrow-heads">
          {ARROW_HEADS.map((heads) => (
            <Choice
              key={heads}
              label={`${t("arrowToolbar.heads")}: ${t(`arrowToolbar.headChoices.${heads}`)}`}
              active={arrow.heads === heads}
              testId={`arrow-heads-${heads}`}
              onClick={() => pick({ heads })}
            >
              {t(`arrowToolbar.headChoices.${heads}`)}
            </Choice>
          ))}
        </Group>
        <Group gap={4} wrap="nowrap">
          <Button
            size="compact-xs"
            variant="subtle"
            data-testid="arrow-to-back"
            onClick={() =>
              run("canvas.moveInLayers", { canvasId, id: child.id, direction: "back" })
            }
          >
            {t("arrowToolbar.sendToBack")}
          </Button>
          <Button
            size="compact-xs"
            variant="subtle"
            data-testid="arrow-to-front"
            onClick={() =>
              run("canvas.moveInLayers", { canvasId, id: child.id, direction: "front" })
            }
          >
            {t("arrowToolbar.bringToFront")}
          </Button>
          <Tooltip label={`${locked ? t("lock.unlock") : t("lock.lock")}: ${t("lock.pin")}`}>
            <Button
              size="compact-xs"
              variant={locked ? "filled" : "subtle"}
              aria-label={locked ? t("lock.unlock") : t("lock.lock")}
              aria-pressed={locked}
              data-testid="card-lock"
              onClick={() => run("canvas.toggleLock", { canvasId, ids })}
            >
              <LockIcon open={!locked} size={14} />
            </Button>
          </Tooltip>
        </Group>
      </ToolbarPanel>
    </NodeToolbar>
  );
}
