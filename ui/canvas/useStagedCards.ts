import { useReactFlowStoreApi } from "@xyflow/react";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { CanvasChild } from "../storage/records";
import { inRegion, type Rect } from "./region";
import { stageCards, type Staged } from "./stagedCards";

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
  const wanted = useMemo(
    () => (region === null || tiny ? null : children.filter((child) => inRegion(child, region))),
    [children, region, tiny],
  );
  const before = useRef<ReadonlySet<string>>(NONE.admitted);
  const [frame, setFrame] = useState(0);
  const staged = useMemo(() => {
    if (wanted === null) return NONE;
    const { transform, width, height } = viewportStore.getState();
    const [x, y, zoom] = transform;
    const center = { x: (width / 2 - x) / zoom, y: (height / 2 - y) / zoom };
    return stageCards(wanted, before.current, center);
    // `frame` asks for the next batch.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [wanted, frame, viewportStore]);
  useLayoutEffect(() => {
    before.current = staged.admitted;
  }, [staged]);
  useEffect(() => {
    if (staged.pending.length === 0) return;
    const request = requestAnimationFrame(() => setFrame((value) => value + 1));
    return () => cancelAnimationFrame(request);
  }, [staged]);
  return { admitted: wanted === null ? null : staged.admitted, pending: staged.pending };
}
