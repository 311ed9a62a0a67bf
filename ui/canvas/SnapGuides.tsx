import { ViewportPortal } from "@xyflow/react";
import type { Guide } from "./snapping";

// The alignment guides of a drag, one screen pixel wide at any zoom.
export function SnapGuides({ guides }: { guides: readonly Guide[] }) {
  if (guides.length === 0) return null;
  return (
    <ViewportPortal>
      <svg className="snap-guides" aria-hidden="true" data-testid="snap-guides">
        {guides.map((guide) =>
          guide.axis === "x" ? (
            <line
              key={`x${guide.at}`}
              x1={guide.at}
              x2={guide.at}
              y1={guide.from}
              y2={guide.to}
              data-axis="x"
            />
          ) : (
            <line
              key={`y${guide.at}`}
              x1={guide.from}
              x2={guide.to}
              y1={guide.at}
              y2={guide.at}
              data-axis="y"
            />
          ),
        )}
      </svg>
    </ViewportPortal>
  );
}
