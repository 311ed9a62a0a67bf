import { useReactFlowStoreApi } from "@xyflow/react";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { CanvasChild } from "../storage/records";
import { inRegion, type Rect } from "./region";
import { BUDGET_START, nearestFirst, nextBudget, stageCards, type Staged } from "./stagedCards";

const NONE: Staged = { admitted: new Set(), pending: [] };

// On a big canvas (a region is set), the cards of the region that are view elements this
// frame (null: no staging, every card the region allows), and those still waiting. A new
// batch is admitted each animation frame until none waits.
export function useStagedCards(
  children: readonly CanvasChild[],
  region: Rect | null,
  tiny: boolean,
): { admitted: ReadonlySet<string> | null; pending: readonly CanvasChild[] } {
  const { viewportStore } = useReactFlowStoreApi();
  // The region's cards, nearest the view's centre first (ordered once per region).
  const wanted = useMemo(() => {
    if (region === null || tiny) return null;
    const { transform, width, height } = viewportStore.getState();
    const [x, y, zoom] = transform;
    const center = { x: (width / 2 - x) / zoom, y: (height / 2 - y) / zoom };
    return nearestFirst(
      children.filter((child) => inRegion(child, region)),
      center,
    );
  }, [children, region, tiny, viewportStore]);
  const before = useRef<ReadonlySet<string>>(NONE.admitted);
  const budget = useRef(BUDGET_START);
  const [batch, setBatch] = useState(0);
  const staged = useMemo(
    () => (wanted === null ? NONE : stageCards(wanted, before.current, budget.current)),
    // `batch` asks for the next batch.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [wanted, batch],
  );
  useLayoutEffect(() => {
    before.current = staged.admitted;
  }, [staged]);
  // When the last batch was asked for (0: the region changed, no batch is being timed).
  const askedAt = useRef(0);
  useLayoutEffect(() => {
    askedAt.current = 0;
  }, [wanted]);
  useEffect(() => {
    if (staged.pending.length === 0) {
      askedAt.current = 0;
      return;
    }
    // A batch is rendered after the frame that asked for it and laid out and painted in the
    // next one: two frames from the asking to the frame after, which time the batch.
    let request = requestAnimationFrame(() => {
      request = requestAnimationFrame((now) => {
        if (askedAt.current > 0) {
          budget.current = nextBudget(budget.current, (now - askedAt.current) / 2);
        }
        askedAt.current = now;
        setBatch((value) => value + 1);
      });
    });
    return () => cancelAnimationFrame(request);
  }, [staged]);
  return { admitted: wanted === null ? null : staged.admitted, pending: staged.pending };
}
