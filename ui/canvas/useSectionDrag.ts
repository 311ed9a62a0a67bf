import type { NodeChangeset } from "@xyflow/react";
import { useCallback, useRef } from "react";
import type { CanvasChild, XYPosition } from "../storage/records";
import type { CardNode } from "./flowNodes";

interface Options {
  byId: ReadonlyMap<string, CanvasChild>;
  invoke: <T>(command: string, args: Record<string, unknown>) => Promise<T>;
  canvasId: string;
  holdPositions(positions: readonly { id: string; x: number; y: number }[]): void;
}

interface Drag {
  anchor: string;
  anchorStart: XYPosition;
  members: { id: string; start: XYPosition }[];
}

// A dragged section carries the cards inside it: their drawn positions follow the drag, and
// the engine moves them with the section when the drag is committed.
export function useSectionDrag(options: Options) {
  const latest = useRef(options);
  latest.current = options;
  const drag = useRef<Drag | null>(null);
  const generation = useRef(0);

  const start = useCallback((nodes: readonly CardNode[]) => {
    drag.current = null;
    const { byId, invoke, canvasId } = latest.current;
    const sections = nodes.filter((node) => {
      const child = byId.get(node.id);
      return child !== undefined && child.kind !== "canvas" && child.xynode.type === "section";
    });
    if (sections.length === 0) return;
    const dragged = new Set(nodes.map((node) => node.id));
    const anchor = sections[0]!;
    const seq = ++generation.current;
    // Members are asked of the engine (its membership rule); they join the drag when known.
    invoke<{ ids: string[] }>("canvas.sectionMembers", {
      canvasId,
      ids: sections.map((node) => node.id),
    }).then(
      (answer) => {
        if (seq !== generation.current) return;
        const records = latest.current.byId;
        drag.current = {
          anchor: anchor.id,
          anchorStart: records.get(anchor.id)?.xynode.position ?? anchor.position,
          members: answer.ids
            .filter((id) => !dragged.has(id))
            .flatMap((id) => {
              const record = records.get(id);
              return record === undefined ? [] : [{ id, start: record.xynode.position }];
            }),
        };
      },
      (error: unknown) => console.warn("Finding a section's cards failed", error),
    );
  }, []);

  const move = useCallback((changes: NodeChangeset<CardNode>) => {
    const current = drag.current;
    if (current === null || current.members.length === 0) return;
    const anchor = changes
      .getByType("position")
      .find((change) => change.id === current.anchor && change.position !== undefined);
    if (anchor === undefined) return;
    const dx = anchor.position!.x - current.anchorStart.x;
    const dy = anchor.position!.y - current.anchorStart.y;
    latest.current.holdPositions(
      current.members.map(({ id, start }) => ({ id, x: start.x + dx, y: start.y + dy })),
    );
  }, []);

  // The drag ends: answers the members whose drawn positions were held.
  const end = useCallback((): string[] => {
    generation.current += 1;
    const current = drag.current;
    drag.current = null;
    return current?.members.map((member) => member.id) ?? [];
  }, []);

  return { start, move, end };
}
