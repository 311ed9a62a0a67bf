import { useReactFlow } from "@xyflow/react";
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { CanvasChild } from "../storage/records";
import { cardSize } from "./cardSizes";
import { REVEAL_DURATION_MS, REVEAL_HIGHLIGHT_MS, revealViewport } from "./openTarget";

export interface Reveal {
  // The card highlighted after a jump to it, if any.
  revealedId: string | null;
  // Centres the card (at least at the reveal zoom) in a short animation, selects it and
  // highlights it for a moment. False when this canvas has no such card.
  reveal(id: string): boolean;
}

// Jumps to cards of this canvas. `view` is the canvas's element, whose size the card is
// centred in.
export function useReveal(
  children: readonly CanvasChild[],
  selectOnly: (id: string) => void,
  view: RefObject<HTMLElement | null>,
): Reveal {
  const { getViewport, setViewport } = useReactFlow();
  const [revealedId, setRevealedId] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const childrenRef = useRef(children);
  childrenRef.current = children;
  useEffect(() => () => clearTimeout(timer.current), []);

  const reveal = useCallback(
    (id: string) => {
      const child = childrenRef.current.find((candidate) => candidate.id === id);
      if (child === undefined) return false;
      const { width, height } = cardSize(child);
      const { x, y } = child.xynode.position;
      const element = view.current;
      const next = revealViewport(
        { x, y, width, height },
        getViewport().zoom,
        element?.clientWidth ?? window.innerWidth,
        element?.clientHeight ?? window.innerHeight,
      );
      void setViewport(next, { duration: REVEAL_DURATION_MS });
      selectOnly(id);
      setRevealedId(id);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setRevealedId(null), REVEAL_HIGHLIGHT_MS);
      return true;
    },
    [getViewport, setViewport, selectOnly, view],
  );
  return { revealedId, reveal };
}
