import { useReactFlowStoreApi, type NodeChangeset } from "@xyflow/react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { CanvasChild } from "../storage/records";
import type { Box } from "./connectionGeometry";
import type { CardNode } from "./flowNodes";
import { snapMove, unionBox, type Guide } from "./snapping";

// Alignment snapping while cards are dragged, in screen pixels.
export const SNAP_PIXELS = 6;

export interface Snapping {
  readonly guides: readonly Guide[];
  // A drag of these cards starts: the other cards' boxes are taken once, for the whole drag.
  start(ids: readonly string[]): void;
  // Shifts the drag's reported positions so the group lines up, and shows the guides.
  adjust(changes: NodeChangeset<CardNode>): void;
  end(): void;
}

// Alt turns snapping off while held; leaving the window lets go of it.
function useAltHeld(): { readonly current: boolean } {
  const held = useRef(false);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      held.current = event.altKey;
    };
    const onBlur = () => {
      held.current = false;
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("keyup", onKey);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("keyup", onKey);
      window.removeEventListener("blur", onBlur);
    };
  }, []);
  return held;
}

export function useSnapping(
  children: readonly CanvasChild[],
  boxOf: (id: string) => Box,
): Snapping {
  const alt = useAltHeld();
  const { viewportStore } = useReactFlowStoreApi();
  const drag = useRef<{ ids: ReadonlySet<string>; others: Box[] } | null>(null);
  const [guides, setGuides] = useState<readonly Guide[]>([]);
  const latest = useRef({ children, boxOf });
  latest.current = { children, boxOf };

  const start = useCallback((ids: readonly string[]) => {
    const moving = new Set(ids);
    const { children, boxOf } = latest.current;
    // Arrows are lines, not boxes to line up with.
    const others = children
      .filter(
        (child) =>
          !moving.has(child.id) && (child.kind === "canvas" || child.xynode.type !== "arrow"),
      )
      .map((child) => boxOf(child.id));
    drag.current = { ids: moving, others };
  }, []);

  const adjust = useCallback(
    (changes: NodeChangeset<CardNode>) => {
      const current = drag.current;
      if (current === null) return;
      const moves = changes
        .getByType("position")
        .filter((change) => change.position !== undefined && current.ids.has(change.id));
      if (moves.length === 0) return;
      if (alt.current) {
        setGuides((shown) => (shown.length === 0 ? shown : []));
        return;
      }
      const { boxOf } = latest.current;
      const boxes = moves.map((change) => {
        const { width, height } = boxOf(change.id);
        return { ...change.position!, width, height };
      });
      const moving = unionBox(boxes)!;
      const zoom = viewportStore.getState().transform[2];
      const snap = snapMove(moving, current.others, SNAP_PIXELS / zoom);
      if (snap.dx !== 0 || snap.dy !== 0) {
        for (const change of moves) {
          change.position = { x: change.position!.x + snap.dx, y: change.position!.y + snap.dy };
        }
      }
      setGuides(snap.guides);
    },
    [alt, viewportStore],
  );

  const end = useCallback(() => {
    drag.current = null;
    setGuides([]);
  }, []);

  return { guides, start, adjust, end };
}
