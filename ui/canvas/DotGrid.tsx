import { useReactFlowStoreApi } from "@xyflow/react";
import { useEffect, useRef } from "react";
import { DOT_TILE, dotPlacement } from "./dotGrid";

// The canvas's dotted background as a layer the compositor moves (see dotGrid.ts). Follows the
// view outside React: a pan sets one transform, a zoom also the tile size.
export function DotGrid() {
  const { viewportStore } = useReactFlowStoreApi();
  const dots = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const element = dots.current;
    if (element === null) return;
    let tile = -1;
    const place = (transform: readonly [number, number, number]) => {
      const placement = dotPlacement(transform);
      if (placement.tile !== tile) {
        tile = placement.tile;
        const style = element.style;
        style.left = style.top = `${-tile}px`;
        style.width = style.height = `calc(100% + ${2 * tile}px)`;
        style.backgroundSize = `${tile}px ${tile}px`;
      }
      element.style.transform = `translate(${placement.shiftX}px, ${placement.shiftY}px)`;
    };
    place(viewportStore.getState().transform);
    return viewportStore.subscribe((state) => place(state.transform));
  }, [viewportStore]);

  return (
    <div className="react-flow__background dot-grid" data-testid="dot-grid" aria-hidden="true">
      <div ref={dots} className="dot-grid__dots" style={{ backgroundImage: DOT_TILE }} />
    </div>
  );
}
