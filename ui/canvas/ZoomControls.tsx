import { ActionIcon, Button, Group, Tooltip } from "@mantine/core";
import { useReactFlow, useViewportStore } from "@xyflow/react";
import { useTranslation } from "react-i18next";

// Zoom out and in, the zoom percentage (a click goes back to 100 %) and fit to screen.
export function ZoomControls() {
  const { t } = useTranslation("canvas");
  const { zoomIn, zoomOut, zoomTo, fitView } = useReactFlow();
  const zoom = useViewportStore((state) => state.transform[2]);
  return (
    <Group
      gap={2}
      wrap="nowrap"
      className="zoom-controls"
      role="group"
      aria-label={t("zoom.label")}
    >
      <Tooltip label={t("zoom.out")}>
        <ActionIcon
          variant="subtle"
          aria-label={t("zoom.out")}
          onClick={() => void zoomOut({ duration: 150 })}
        >
          −
        </ActionIcon>
      </Tooltip>
      <Tooltip label={t("zoom.reset")}>
        <Button
          variant="subtle"
          size="compact-sm"
          className="zoom-controls__percent"
          aria-label={t("zoom.reset")}
          data-testid="zoom-percent"
          onClick={() => void zoomTo(1, { duration: 150 })}
        >
          {Math.round(zoom * 100)} %
        </Button>
      </Tooltip>
      <Tooltip label={t("zoom.in")}>
        <ActionIcon
          variant="subtle"
          aria-label={t("zoom.in")}
          onClick={() => void zoomIn({ duration: 150 })}
        >
          +
        </ActionIcon>
      </Tooltip>
      <Tooltip label={t("zoom.fit")}>
        <ActionIcon
          variant="subtle"
          aria-label={t("zoom.fit")}
          onClick={() => void fitView({ padding: 0.2, maxZoom: 1, duration: 200 })}
        >
          ⤢
        </ActionIcon>
      </Tooltip>
    </Group>
  );
}
