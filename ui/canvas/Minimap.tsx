import { useReactFlow, useViewportStore } from "@xyflow/react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { CanvasChild } from "../storage/records";
import { cardSize } from "./cardSizes";
import type { Box } from "./connectionGeometry";
import {
  fromMinimap,
  MINIMAP_HEIGHT,
  MINIMAP_WIDTH,
  minimapExtent,
  minimapScale,
  toMinimap,
  viewportOnMinimap,
} from "./minimapGeometry";
import { unionBox } from "./snapping";

// Whether the minimap is shown: on unless the preference says "false".
export function minimapShown(storage: Pick<Storage, "getItem">): boolean {
  try {
    return storage.getItem("quorvel:minimap") !== "false";
  } catch {
    return true;
  }
}

interface Press {
  pointerId: number;
  start: { x: number; y: number };
  moved: boolean;
  // Where the press caught the viewport rectangle (minimap pixels from its centre), if it did.
  grab: { x: number; y: number } | null;
}

// An overview of the whole canvas with the visible part outlined. A press centres the view on
// that point; dragging keeps centring under the pointer; a click on the outline glides there.
// Cards are drawn from their records (a drag shows here once it is dropped), so a drag does
// not repaint the map on every frame.
export function Minimap({ cards }: { cards: readonly CanvasChild[] }) {
  const { t } = useTranslation("canvas");
  const { setCenter } = useReactFlow();
  const [x, y, zoom] = useViewportStore((state) => state.transform);
  const width = useViewportStore((state) => state.width);
  const height = useViewportStore((state) => state.height);
  const viewport = { x: -x / zoom, y: -y / zoom, width: width / zoom, height: height / zoom };
  const boxes = useMemo(
    () => cards.map((card) => ({ ...card.xynode.position, ...cardSize(card) })),
    [cards],
  );
  const cardsBox = useMemo(() => unionBox(boxes), [boxes]);
  const [frozen, setFrozen] = useState<Box | null>(null);
  const live = minimapExtent(cardsBox, viewport);
  const extent = frozen ?? live;
  const map = minimapScale(extent);
  const canvas = useRef<HTMLCanvasElement>(null);
  const press = useRef<Press | null>(null);

  // The cards are painted only when they or the extent change, not on every pan.
  const { x: ex, y: ey, width: ew, height: eh } = extent;
  useEffect(() => {
    const context = canvas.current?.getContext("2d");
    if (!context) return;
    const scaleOf = minimapScale({ x: ex, y: ey, width: ew, height: eh });
    context.clearRect(0, 0, MINIMAP_WIDTH, MINIMAP_HEIGHT);
    context.fillStyle = "rgba(73, 80, 87, 0.45)";
    for (const box of boxes) {
      const on = toMinimap(box, scaleOf);
      context.fillRect(on.x, on.y, Math.max(on.width, 1), Math.max(on.height, 1));
    }
  }, [boxes, ex, ey, ew, eh]);

  const rect = viewportOnMinimap(viewport, map);
  const local = (event: React.PointerEvent) => {
    const bounds = event.currentTarget.getBoundingClientRect();
    return { x: event.clientX - bounds.left, y: event.clientY - bounds.top };
  };
  const centreOn = (point: { x: number; y: number }, duration = 0) => {
    const at = fromMinimap(point, map);
    void setCenter(at.x, at.y, { zoom, duration });
  };

  return (
    <div
      className="minimap nopan nodrag nowheel"
      role="img"
      aria-label={t("zoom.minimap")}
      data-testid="minimap"
      style={{ width: MINIMAP_WIDTH, height: MINIMAP_HEIGHT }}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        event.currentTarget.setPointerCapture(event.pointerId);
        const point = local(event);
        const onRect =
          point.x >= rect.x &&
          point.y >= rect.y &&
          point.x <= rect.x + rect.width &&
          point.y <= rect.y + rect.height;
        press.current = {
          pointerId: event.pointerId,
          start: point,
          moved: false,
          grab: onRect
            ? { x: point.x - (rect.x + rect.width / 2), y: point.y - (rect.y + rect.height / 2) }
            : null,
        };
        setFrozen(extent);
        if (!onRect) centreOn(point);
      }}
      onPointerMove={(event) => {
        const current = press.current;
        if (current === null || event.pointerId !== current.pointerId) return;
        const point = local(event);
        if (
          !current.moved &&
          Math.hypot(point.x - current.start.x, point.y - current.start.y) <= 2
        ) {
          return;
        }
        current.moved = true;
        const grab = current.grab ?? { x: 0, y: 0 };
        centreOn({ x: point.x - grab.x, y: point.y - grab.y });
      }}
      onPointerUp={(event) => {
        const current = press.current;
        if (current === null || event.pointerId !== current.pointerId) return;
        press.current = null;
        setFrozen(null);
        if (current.grab !== null && !current.moved) centreOn(local(event), 240);
      }}
      onPointerCancel={() => {
        press.current = null;
        setFrozen(null);
      }}
    >
      <canvas ref={canvas} width={MINIMAP_WIDTH} height={MINIMAP_HEIGHT} />
      <div
        className="minimap__view"
        data-testid="minimap-view"
        style={{
          transform: `translate(${rect.x}px, ${rect.y}px)`,
          width: rect.width,
          height: rect.height,
        }}
      />
    </div>
  );
}
