import { useReactFlowStoreApi } from "@xyflow/react";
import { useEffect, useState } from "react";
import { nextRegion, REGION_MIN_CARDS, visibleRect, type Rect } from "./region";
import type { ViewportRecord } from "./viewportMemory";

// The region of a big canvas whose cards go to the view (null: all of them). Starts around the
// opening view and changes only when the visible area leaves it.
export function useCardRegion(count: number, opening: ViewportRecord): Rect | null {
  const { viewportStore } = useReactFlowStoreApi();
  const big = count > REGION_MIN_CARDS;
  const [region, setRegion] = useState<Rect | null>(() =>
    big
      ? nextRegion(
          null,
          visibleRect([opening.x, opening.y, opening.zoom], window.innerWidth, window.innerHeight),
        )
      : null,
  );
  useEffect(() => {
    if (!big) {
      setRegion(null);
      return;
    }
    // Compared here, so a pan that keeps the region does not even schedule a render.
    let current = region;
    return viewportStore.subscribe(({ transform, width, height }) => {
      if (width === 0 || height === 0) return;
      const next = nextRegion(current, visibleRect(transform, width, height));
      if (next !== current) {
        current = next;
        setRegion(next);
      }
    });
    // The subscription keeps its own copy of the region; it starts from the one it was made with.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [big, viewportStore]);
  return big ? region : null;
}
