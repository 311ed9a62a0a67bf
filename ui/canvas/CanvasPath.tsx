import { Anchor, Breadcrumbs, Text } from "@mantine/core";
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { useWorkspace } from "../storage/useWorkspace";
import { canvasPath } from "./openTarget";
import { DROP_CANVAS_ATTRIBUTE } from "./useDependencyDrop";

// Above a folder's canvas: the folders from the home canvas down to it; each one above it
// opens on a click. Nothing on the home canvas.
export function CanvasPath({
  canvasId,
  onOpen,
}: {
  canvasId: string;
  onOpen: (canvasId: string) => void;
}) {
  const { t } = useTranslation("canvas");
  const canvases = useWorkspace((state) => state.mirror.canvases);
  const path = useMemo(() => canvasPath(canvases, canvasId), [canvases, canvasId]);
  if (path.length < 2) return null;
  const nameOf = (name: string) => (name.trim() === "" ? t("cards.untitled") : name);
  return (
    <nav className="canvas-path" aria-label={t("path")} data-testid="canvas-path">
      <Breadcrumbs separator="/">
        {path.map((canvas, index) =>
          index === path.length - 1 ? (
            <Text key={canvas.id} size="sm" fw={600} aria-current="page">
              {nameOf(canvas.name)}
            </Text>
          ) : (
            <Anchor
              key={canvas.id}
              size="sm"
              component="button"
              className="canvas-path__link"
              {...{ [DROP_CANVAS_ATTRIBUTE]: canvas.id }}
              onClick={() => onOpen(canvas.id)}
            >
              {nameOf(canvas.name)}
            </Anchor>
          ),
        )}
      </Breadcrumbs>
    </nav>
  );
}
