import { ActionIcon, Button, Group, Loader, Text } from "@mantine/core";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../bridge/errorMessage";
import { useBridge } from "../storage/useBridge";
import { edgesOf } from "../canvas/connections";
import { shownCounts, type ChangeCounts } from "./historyModel";

interface PreviewItem {
  readonly id: string;
  readonly name: string;
  readonly kind: "node" | "canvas";
  readonly xynode: {
    readonly type: string;
    readonly position: { readonly x: number; readonly y: number };
    readonly width?: number;
    readonly height?: number;
    readonly data: Readonly<Record<string, unknown>>;
  };
}

// The answer of history.preview.
export interface PreviewAnswer {
  readonly exists: boolean;
  readonly canvas: {
    readonly id: string;
    readonly items: readonly PreviewItem[];
    readonly edges?: readonly unknown[];
  } | null;
  readonly path: readonly { readonly id: string; readonly name: string }[];
  readonly titles: Readonly<Record<string, string>>;
  readonly marks: Readonly<Record<string, "added" | "edited" | "moved">> | null;
  readonly removed: readonly PreviewItem[] | null;
  readonly counts: ChangeCounts | null;
}

interface Box {
  item: PreviewItem;
  x: number;
  y: number;
  width: number;
  height: number;
  mark: "added" | "edited" | "moved" | "removed" | null;
}

const DEFAULT_SIZE = { width: 200, height: 120 };
const FIT_PADDING = 40;

// The cards of the shown canvas and the removed ghosts, as boxes in canvas coordinates.
function boxesOf(answer: PreviewAnswer): Box[] {
  const box = (item: PreviewItem, mark: Box["mark"]): Box => ({
    item,
    x: item.xynode.position.x,
    y: item.xynode.position.y,
    width: item.xynode.width ?? DEFAULT_SIZE.width,
    height: item.xynode.height ?? DEFAULT_SIZE.height,
    mark,
  });
  return [
    ...(answer.removed ?? []).map((item) => box(item, "removed")),
    ...(answer.canvas?.items ?? [])
      .filter((item) => item.xynode.type !== "arrow")
      .map((item) => box(item, answer.marks?.[item.id] ?? null)),
  ];
}

// The scale and offset that fit `boxes` into a `width` × `height` view.
export function fitView(
  boxes: readonly { x: number; y: number; width: number; height: number }[],
  width: number,
  height: number,
): { zoom: number; x: number; y: number } {
  if (boxes.length === 0) return { zoom: 1, x: width / 2, y: height / 2 };
  const left = Math.min(...boxes.map((b) => b.x));
  const top = Math.min(...boxes.map((b) => b.y));
  const right = Math.max(...boxes.map((b) => b.x + b.width));
  const bottom = Math.max(...boxes.map((b) => b.y + b.height));
  const zoom = Math.min(
    1.5,
    Math.max(
      0.05,
      Math.min(
        (width - 2 * FIT_PADDING) / Math.max(1, right - left),
        (height - 2 * FIT_PADDING) / Math.max(1, bottom - top),
      ),
    ),
  );
  return {
    zoom,
    x: width / 2 - ((left + right) / 2) * zoom,
    y: height / 2 - ((top + bottom) / 2) * zoom,
  };
}

const OVERVIEW = { width: 160, height: 100 };

// The overview map: every box and the part of the canvas in view, scaled into a small frame.
function Overview({
  boxes,
  view,
  size,
}: {
  boxes: readonly Box[];
  view: { zoom: number; x: number; y: number };
  size: { width: number; height: number };
}) {
  const seen = {
    x: -view.x / view.zoom,
    y: -view.y / view.zoom,
    width: size.width / view.zoom,
    height: size.height / view.zoom,
  };
  const all = [...boxes, seen];
  const left = Math.min(...all.map((b) => b.x));
  const top = Math.min(...all.map((b) => b.y));
  const right = Math.max(...all.map((b) => b.x + b.width));
  const bottom = Math.max(...all.map((b) => b.y + b.height));
  return (
    <svg
      className="history-preview__overview"
      width={OVERVIEW.width}
      height={OVERVIEW.height}
      viewBox={`${left} ${top} ${Math.max(1, right - left)} ${Math.max(1, bottom - top)}`}
      aria-hidden="true"
    >
      {boxes.map((box) => (
        <rect
          key={`${box.mark === "removed" ? "r" : ""}${box.item.id}`}
          x={box.x}
          y={box.y}
          width={box.width}
          height={box.height}
          data-mark={box.mark ?? undefined}
        />
      ))}
      <rect className="history-preview__seen" {...seen} />
    </svg>
  );
}

interface HistoryPreviewProps {
  // The version shown; null for the space now.
  versionId: number | null;
  // The version compared with; null for no marks.
  olderId: number | null;
  canvasId: string;
  onOpenCanvas(id: string): void;
  onOpenItem(id: string): void;
  // Absent: no switch to folder history (the preview is inside an item's history already).
  onFolderHistory?: (canvasId: string) => void;
}

// A canvas of a version, read-only: its cards as boxes with their titles, changes marked
// against the older version, removed cards as ghosts; folders open on click, other cards
// open their history.
export function HistoryPreview(props: HistoryPreviewProps) {
  const { versionId, olderId, canvasId } = props;
  const { t } = useTranslation("history");
  const client = useBridge();
  const [answer, setAnswer] = useState<PreviewAnswer | null>(null);
  const [error, setError] = useState<string | null>(null);
  const requests = useRef(0);
  const frame = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 800, height: 600 });
  const [view, setView] = useState<{ zoom: number; x: number; y: number } | null>(null);

  useEffect(() => {
    requests.current += 1;
    const request = requests.current;
    setError(null);
    const args: Record<string, unknown> = { canvasId };
    if (versionId !== null) args.id = versionId;
    if (olderId !== null) args.olderId = olderId;
    client.invoke<PreviewAnswer>("history.preview", args).then(
      (next) => {
        if (request !== requests.current) return; // a newer selection answers instead
        setAnswer(next);
        setView(null);
      },
      (failure: unknown) => {
        if (request === requests.current) setError(errorMessage(failure));
      },
    );
  }, [client, versionId, olderId, canvasId]);

  useEffect(() => {
    const element = frame.current;
    if (element === null) return;
    const observer = new ResizeObserver(() =>
      setSize({ width: element.clientWidth, height: element.clientHeight }),
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const boxes = useMemo(() => (answer === null ? [] : boxesOf(answer)), [answer]);
  const fitted = useMemo(() => {
    const changed = boxes.filter((box) => box.mark !== null);
    return fitView(changed.length > 0 ? changed : boxes, size.width, size.height);
  }, [boxes, size]);
  const shown = view ?? fitted;
  const zoomBy = (factor: number) =>
    setView({
      zoom: shown.zoom * factor,
      x: size.width / 2 - (size.width / 2 - shown.x) * factor,
      y: size.height / 2 - (size.height / 2 - shown.y) * factor,
    });

  // Connections as straight lines between the centres of the cards they join.
  const lines = useMemo(() => {
    if (answer?.canvas == null) return [];
    const byId = new Map(boxes.filter((box) => box.mark !== "removed").map((b) => [b.item.id, b]));
    return edgesOf(answer.canvas).flatMap((edge) => {
      const from = byId.get(edge.source);
      const to = byId.get(edge.target);
      if (from === undefined || to === undefined) return [];
      return [
        {
          id: edge.id,
          x1: from.x + from.width / 2,
          y1: from.y + from.height / 2,
          x2: to.x + to.width / 2,
          y2: to.y + to.height / 2,
        },
      ];
    });
  }, [answer, boxes]);
  const counts = answer?.counts ?? null;
  const path = answer?.path ?? [];
  return (
    <div className="history-preview" data-testid="history-preview">
      <Group className="history-preview__path" gap={4} wrap="nowrap">
        {path.map((step, index) => (
          <Button
            key={step.id}
            size="compact-sm"
            variant="subtle"
            disabled={index === path.length - 1}
            onClick={() => props.onOpenCanvas(step.id)}
          >
            {step.name || t("kind.folder")}
          </Button>
        ))}
        {props.onFolderHistory !== undefined ? (
          <Button
            size="compact-sm"
            variant="light"
            data-testid="history-folder-history"
            onClick={() => props.onFolderHistory?.(canvasId)}
          >
            {canvasId === "root" ? t("canvasHistory") : t("folderHistory")}
          </Button>
        ) : null}
        {counts !== null && shownCounts(counts).length > 0 ? (
          <span className="history-pill" data-testid="history-changes-pill">
            {t("changesInVersion")}:{" "}
            {shownCounts(counts)
              .map(({ kind, count }) => t(`counts.${kind}`, { count }))
              .join(" · ")}
          </span>
        ) : null}
      </Group>
      <div
        ref={frame}
        className="history-preview__frame"
        role="region"
        aria-label={t("preview")}
        onWheel={(event) => zoomBy(event.deltaY < 0 ? 1.1 : 1 / 1.1)}
      >
        {error !== null ? (
          <Text c="red" p="md">
            {error}
          </Text>
        ) : answer === null ? (
          <Loader className="history-preview__loader" />
        ) : !answer.exists ? (
          <Text c="dimmed" p="md">
            {t("folderMissing")}
          </Text>
        ) : boxes.length === 0 ? (
          <Text c="dimmed" p="md">
            {t("folderEmpty")}
          </Text>
        ) : (
          <div
            className="history-preview__plane"
            style={{
              transform: `translate(${shown.x}px, ${shown.y}px) scale(${shown.zoom})`,
            }}
          >
            {lines.length > 0 ? (
              <svg className="history-preview__edges" aria-hidden="true">
                {lines.map((line) => (
                  <line key={line.id} {...line} />
                ))}
              </svg>
            ) : null}
            {boxes.map((box) => (
              <button
                type="button"
                key={`${box.mark === "removed" ? "removed-" : ""}${box.item.id}`}
                className="history-card"
                data-id={box.item.id}
                data-type={box.item.kind === "canvas" ? "folder" : box.item.xynode.type}
                data-mark={box.mark ?? undefined}
                style={{ left: box.x, top: box.y, width: box.width, height: box.height }}
                onClick={() =>
                  box.item.kind === "canvas" && box.mark !== "removed"
                    ? props.onOpenCanvas(box.item.id)
                    : props.onOpenItem(box.item.id)
                }
              >
                {box.mark !== null ? (
                  <span className="history-card__mark">{t(`marks.${box.mark}`)}</span>
                ) : null}
                <span className="history-card__title">
                  {answer.titles[box.item.id] ?? box.item.name}
                </span>
              </button>
            ))}
          </div>
        )}
        {boxes.length > 0 ? <Overview boxes={boxes} view={shown} size={size} /> : null}
        <Group className="history-preview__zoom" gap={2} role="group" aria-label={t("zoomFit")}>
          <ActionIcon variant="default" aria-label={t("zoomOut")} onClick={() => zoomBy(1 / 1.25)}>
            −
          </ActionIcon>
          <ActionIcon variant="default" aria-label={t("zoomIn")} onClick={() => zoomBy(1.25)}>
            +
          </ActionIcon>
          <Button size="compact-sm" variant="default" onClick={() => setView(null)}>
            {t("zoomFit")}
          </Button>
        </Group>
      </div>
    </div>
  );
}
