import { NodeResizeControl, ResizeControlVariant, type ResizeParams } from "@xyflow/react";
import type { CanvasChild } from "../../storage/records";
import type { Size } from "../cardSizes";
import { useCardActions } from "./cardActions";

// The smallest box each kind can be resized to.
export const MIN_SIZES: Readonly<Record<string, Size>> = {
  image: { width: 80, height: 60 },
  file: { width: 160, height: 64 },
  excerpt: { width: 160, height: 48 },
  link: { width: 200, height: 88 },
  text: { width: 80, height: 32 },
  sticky: { width: 120, height: 120 },
  section: { width: 200, height: 120 },
};

// Whether a card shows resize handles when it is the one selected card: never for notes,
// folders, arrows, collapsed, locked or edited cards.
export function canResize(child: CanvasChild, editing: boolean): boolean {
  if (child.kind === "canvas" || child.collapsed === true) return false;
  if (child.locked === true || editing) return false;
  return MIN_SIZES[child.xynode.type] !== undefined;
}

const LINES = ["top", "right", "bottom", "left"] as const;
const CORNERS = ["top-left", "top-right", "bottom-left", "bottom-right"] as const;

// Resize handles inside a card's node. Corners keep the aspect ratio; edges only for pictures.
// Text cards have only a right edge and excerpts only a bottom-right handle, both horizontal.
// The resize is drawn by the view and committed once, at the end.
export function CardResizer({ child }: { child: CanvasChild }) {
  const actions = useCardActions();
  if (child.kind === "canvas") return null;
  const type = child.xynode.type;
  const min = MIN_SIZES[type] ?? { width: 10, height: 10 };
  const onResizeEnd = (_event: unknown, params: ResizeParams) => actions.resize(child.id, params);
  const common = { minWidth: min.width, minHeight: min.height, onResizeEnd };
  if (type === "text") {
    return (
      <NodeResizeControl
        {...common}
        position="right"
        variant={ResizeControlVariant.Line}
        resizeDirection="horizontal"
      />
    );
  }
  if (type === "excerpt") {
    return <NodeResizeControl {...common} position="bottom-right" resizeDirection="horizontal" />;
  }
  return (
    <>
      {LINES.map((position) => (
        <NodeResizeControl
          key={position}
          {...common}
          position={position}
          variant={ResizeControlVariant.Line}
          keepAspectRatio={type === "image"}
        />
      ))}
      {CORNERS.map((position) => (
        <NodeResizeControl key={position} {...common} position={position} keepAspectRatio />
      ))}
    </>
  );
}
