import {
  NodeToolbar,
  Position,
  useInternalNode,
  useOptionsStore,
  useViewportStore,
} from "@xyflow/react";
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { placeToolbar, type Box, type Placement, type ToolbarSide } from "./toolbarPlacement";

const GAP = 14;
const MARGIN = 8;

// The panels floating on the canvas (tool bar, notices), in the canvas element's coordinates.
function panelBoxes(domNode: HTMLElement): Box[] {
  const origin = domNode.getBoundingClientRect();
  return Array.from(domNode.querySelectorAll(".react-flow__panel"), (panel) => {
    const rect = panel.getBoundingClientRect();
    return {
      left: rect.left - origin.left,
      top: rect.top - origin.top,
      width: rect.width,
      height: rect.height,
    };
  }).filter((box) => box.width > 0 && box.height > 0);
}

// A card's toolbar placed by placeToolbar: above or below the card, clear of the canvas's
// panels, inside the view. xyflow's node toolbar anchors it to the card; the inner box shifts it
// from that anchor to the chosen place, so it follows pans and drags in the same frame.
export function PlacedToolbar({
  nodeId,
  children,
  prefer = "top",
}: {
  nodeId: string;
  children: ReactNode;
  // The side tried first (below, when something is shown above the card).
  prefer?: ToolbarSide;
}) {
  const node = useInternalNode(nodeId);
  const [tx, ty, zoom] = useViewportStore((s) => s.transform);
  const viewWidth = useViewportStore((s) => s.width);
  const viewHeight = useViewportStore((s) => s.height);
  const domNode = useOptionsStore((s) => s.domNode);
  const inner = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  const [placement, setPlacement] = useState<Placement | null>(null);

  useLayoutEffect(() => {
    const element = inner.current;
    if (element === null) return;
    const measure = () => {
      const width = element.offsetWidth;
      const height = element.offsetHeight;
      setSize((old) => (old?.width === width && old.height === height ? old : { width, height }));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const position = node?.internals.positionAbsolute;
  const width = node?.measured.width ?? 0;
  const height = node?.measured.height ?? 0;
  useLayoutEffect(() => {
    if (position === undefined || size === null || domNode === null) return;
    const next = placeToolbar({
      card: {
        left: position.x * zoom + tx,
        top: position.y * zoom + ty,
        width: width * zoom,
        height: height * zoom,
      },
      toolbar: size,
      view: { width: viewWidth, height: viewHeight },
      obstacles: panelBoxes(domNode),
      gap: GAP,
      margin: MARGIN,
      prefer,
    });
    setPlacement((old) =>
      old?.side === next.side && old.left === next.left && old.top === next.top ? old : next,
    );
  }, [position, width, height, tx, ty, zoom, size, viewWidth, viewHeight, domNode, prefer]);

  // Where xyflow anchors the toolbar for the chosen side: centred on the card, just off it.
  const side = placement?.side ?? "top";
  let shift = "none";
  if (placement !== null && position !== undefined && size !== null) {
    const anchorLeft = (position.x + width / 2) * zoom + tx - size.width / 2;
    const anchorTop =
      side === "top"
        ? position.y * zoom + ty - GAP - size.height
        : (position.y + height) * zoom + ty + GAP;
    shift = `translate(${placement.left - anchorLeft}px, ${placement.top - anchorTop}px)`;
  }
  return (
    <NodeToolbar
      nodeId={nodeId}
      isVisible
      position={side === "top" ? Position.Top : Position.Bottom}
      offset={GAP}
    >
      <div
        ref={inner}
        className="placed-toolbar"
        data-side={side}
        style={{ transform: shift, visibility: placement === null ? "hidden" : undefined }}
      >
        {children}
      </div>
    </NodeToolbar>
  );
}
