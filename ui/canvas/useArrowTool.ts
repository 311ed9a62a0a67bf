import { useCallback, useEffect, useState } from "react";
import { rememberArrowStyle, type ArrowStyle } from "./arrowStyle";
import type { newArrowArgs } from "./newArrow";
import type { ArrowCommand } from "./useArrowHandleDrag";

interface ArrowToolOptions {
  canvasId: string;
  run: ArrowCommand;
  clearSelection(): void;
  selectOnly(id: string): void;
}

export interface ArrowTool {
  active: boolean;
  toggle(): void;
  turnOff(): void;
  // A finished drawing: made into an arrow (one undo step), which becomes the selection.
  drawn(args: ReturnType<typeof newArrowArgs>, style: ArrowStyle): void;
}

// The arrow tool's switch. Turning it on clears the selection; Escape turns it off; drawing one
// arrow turns it off and selects the arrow.
export function useArrowTool({
  canvasId,
  run,
  clearSelection,
  selectOnly,
}: ArrowToolOptions): ArrowTool {
  const [active, setActive] = useState(false);

  const toggle = useCallback(() => {
    if (!active) clearSelection();
    setActive(!active);
  }, [active, clearSelection]);
  const turnOff = useCallback(() => setActive(false), []);

  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setActive(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active]);

  const drawn = useCallback(
    (args: ReturnType<typeof newArrowArgs>, style: ArrowStyle) => {
      setActive(false);
      rememberArrowStyle(window.localStorage, { curved: style.curved });
      void run<{ id: string }>("canvas.addArrow", { canvasId, ...args }).then((made) => {
        if (made !== null) selectOnly(made.id);
      });
    },
    [run, canvasId, selectOnly],
  );

  return { active, toggle, turnOff, drawn };
}
