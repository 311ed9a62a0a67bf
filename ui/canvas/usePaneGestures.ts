import { useCallback, useRef } from "react";
import type { CanvasChild } from "../storage/records";
import { useBridge } from "../storage/useBridge";
import { cardAt } from "./tinyBoxes";

interface PaneOptions {
  canvasId: string;
  children: readonly CanvasChild[];
  // Far out, cards have no elements of their own.
  tiny: boolean;
  // With the hand tool every button pans and nothing is selected.
  hand: boolean;
  toFlow: (point: { x: number; y: number }) => { x: number; y: number };
  selectOnly(id: string): void;
  addToSelection(ids: readonly string[]): void;
  // Adds the card to the selection, or takes it out when it is in.
  toggleSelected(id: string): void;
  // A click on empty canvas: editing, menus, the connection selection and the peek close.
  onPaneClick(): void;
  // The context menu of the section under the pointer opens at this client point (the
  // section is the selection by then).
  onSectionMenu(at: { x: number; y: number }): void;
}

function hasSections(children: readonly CanvasChild[]): boolean {
  return children.some((child) => child.kind !== "canvas" && child.xynode.type === "section");
}

// What the pointer does on empty canvas. Sections are not selected by the view itself: a
// click inside one selects the smallest section there (Shift, Ctrl or Cmd toggles it), a right
// click opens its menu, and a band also selects every section lying wholly inside it. Far out,
// a click picks the card under the pointer.
export function usePaneGestures(options: PaneOptions) {
  const client = useBridge();
  const latest = useRef(options);
  latest.current = options;

  // The smallest section under a client point, from the engine (null: none).
  const sectionAt = useCallback(
    async (at: { x: number; y: number }): Promise<string | null> => {
      const { canvasId, toFlow } = latest.current;
      try {
        const answer = await client.invoke<{ id: string | null }>("canvas.sectionAt", {
          canvasId,
          ...toFlow(at),
        });
        return answer.id;
      } catch (error: unknown) {
        console.warn("Finding the section under the pointer failed", error);
        return null;
      }
    },
    [client],
  );

  const onPaneClick = useCallback(
    (event: React.MouseEvent) => {
      const { children, tiny, hand, toFlow } = latest.current;
      latest.current.onPaneClick();
      const at = { x: event.clientX, y: event.clientY };
      if (tiny) {
        const hit = cardAt(children, toFlow(at));
        if (hit !== null) latest.current.selectOnly(hit.id);
        return;
      }
      if (hand || !hasSections(children)) return;
      const toggle = event.shiftKey || event.metaKey || event.ctrlKey;
      void sectionAt(at).then((id) => {
        if (id === null) return;
        if (toggle) latest.current.toggleSelected(id);
        else latest.current.selectOnly(id);
      });
    },
    [sectionAt],
  );

  const onPaneContextMenu = useCallback(
    (event: MouseEvent | React.MouseEvent) => {
      event.preventDefault();
      const { children, tiny, hand } = latest.current;
      if (hand || tiny || !hasSections(children)) return;
      const at = { x: event.clientX, y: event.clientY };
      void sectionAt(at).then((id) => {
        if (id === null) return;
        latest.current.selectOnly(id);
        latest.current.onSectionMenu(at);
      });
    },
    [sectionAt],
  );

  const bandStart = useRef<{ x: number; y: number } | null>(null);
  const onSelectionStart = useCallback((event: React.MouseEvent) => {
    bandStart.current = latest.current.toFlow({ x: event.clientX, y: event.clientY });
  }, []);
  const onSelectionEnd = useCallback(
    (event: React.MouseEvent) => {
      const from = bandStart.current;
      bandStart.current = null;
      const { children, toFlow, canvasId } = latest.current;
      if (from === null || !hasSections(children)) return;
      const to = toFlow({ x: event.clientX, y: event.clientY });
      const band = {
        x: Math.min(from.x, to.x),
        y: Math.min(from.y, to.y),
        width: Math.abs(to.x - from.x),
        height: Math.abs(to.y - from.y),
      };
      client.invoke<{ ids: string[] }>("canvas.sectionsInside", { canvasId, ...band }).then(
        (answer) => {
          if (answer.ids.length > 0) latest.current.addToSelection(answer.ids);
        },
        (error: unknown) => console.warn("Finding the sections inside the band failed", error),
      );
    },
    [client],
  );

  return { onPaneClick, onPaneContextMenu, onSelectionStart, onSelectionEnd };
}
