import { useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { LongPress } from "./touchGestures";

interface TouchOptions {
  wrapper: RefObject<HTMLDivElement | null>;
  // The selection now: a tap toggles a card starting from the selection at the finger's down.
  selectedIds: ReadonlySet<string>;
  // A long press on the card `id` at this client point (touch only).
  onLongPress: (id: string, at: { x: number; y: number }) => void;
}

export interface TouchGestures {
  // The last press on the canvas was a finger.
  isTouch(): boolean;
  // The selection when that finger went down.
  selectionAtDown(): ReadonlySet<string>;
}

// Whether the main pointer is coarse (a touch screen), following changes.
export function useCoarsePointer(): boolean {
  const query = useMemo(
    () => (typeof window.matchMedia === "function" ? window.matchMedia("(pointer: coarse)") : null),
    [],
  );
  const [coarse, setCoarse] = useState(() => query?.matches === true);
  useEffect(() => {
    if (query === null) return;
    const onChange = () => setCoarse(query.matches);
    query.addEventListener("change", onChange);
    return () => query.removeEventListener("change", onChange);
  }, [query]);
  return coarse;
}

// Touch on the canvas: a tap toggles a card in the selection (the canvas asks isTouch and
// selectionAtDown when the click comes), a long press on a card opens its menu, and the click
// the lifted finger then makes is swallowed.
export function useTouchGestures({
  wrapper,
  selectedIds,
  onLongPress,
}: TouchOptions): TouchGestures {
  const touch = useRef(false);
  const atDown = useRef<ReadonlySet<string>>(new Set());
  const selected = useRef(selectedIds);
  selected.current = selectedIds;
  const pressed = useRef<string | null>(null);
  const latest = useRef(onLongPress);
  latest.current = onLongPress;
  const [longPress] = useState(
    () =>
      new LongPress((at) => {
        if (pressed.current !== null) latest.current(pressed.current, at);
      }),
  );

  useEffect(() => {
    const element = wrapper.current;
    if (element === null) return;
    const controller = new AbortController();
    const options = { capture: true, signal: controller.signal };
    element.addEventListener(
      "pointerdown",
      (event) => {
        touch.current = event.pointerType === "touch";
        longPress.cancel();
        if (!touch.current || !event.isPrimary) return;
        atDown.current = selected.current;
        const target = event.target instanceof Element ? event.target : null;
        const node = target?.closest<HTMLElement>(".react-flow__node");
        pressed.current = node?.dataset.id ?? null;
        if (pressed.current !== null) longPress.down({ x: event.clientX, y: event.clientY });
      },
      options,
    );
    element.addEventListener(
      "pointermove",
      (event) => {
        if (event.pointerType === "touch") longPress.move({ x: event.clientX, y: event.clientY });
      },
      options,
    );
    for (const type of ["pointerup", "pointercancel"] as const) {
      element.addEventListener(type, () => longPress.cancel(), options);
    }
    element.addEventListener(
      "click",
      (event) => {
        if (!longPress.swallows()) return;
        event.preventDefault();
        event.stopPropagation();
      },
      options,
    );
    return () => {
      controller.abort();
      longPress.cancel();
    };
  }, [wrapper, longPress]);

  return useMemo(
    () => ({ isTouch: () => touch.current, selectionAtDown: () => atDown.current }),
    [],
  );
}
