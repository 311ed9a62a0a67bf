import type { CanvasChild } from "../storage/records";
import { STICKY_COLORS } from "./cardColors";

// A connection between two cards of one canvas, as the engine stores it.
export interface EdgeRecord {
  readonly id: string;
  readonly source: string;
  readonly target: string;
  readonly sourceHandle?: string | null;
  readonly targetHandle?: string | null;
  readonly label?: string;
  readonly data?: { readonly arrow?: string; readonly [field: string]: unknown };
}

export type ConnectionArrow = "end" | "both" | "none";

const NO_EDGES: readonly EdgeRecord[] = [];

// The connections of a canvas entry (an entry without any has none); malformed ones skipped.
export function edgesOf(canvas: { readonly edges?: unknown } | undefined): readonly EdgeRecord[] {
  const edges = canvas?.edges;
  if (!Array.isArray(edges) || edges.length === 0) return NO_EDGES;
  const valid = edges.filter(
    (edge): edge is EdgeRecord =>
      typeof edge === "object" &&
      edge !== null &&
      typeof (edge as EdgeRecord).id === "string" &&
      typeof (edge as EdgeRecord).source === "string" &&
      typeof (edge as EdgeRecord).target === "string",
  );
  return valid.length === edges.length ? (edges as EdgeRecord[]) : valid;
}

export function arrowOf(edge: EdgeRecord): ConnectionArrow {
  const arrow = edge.data?.arrow;
  return arrow === "both" || arrow === "none" ? arrow : "end";
}

// The next value of the arrowhead cycle end → both → none → end.
export function nextArrow(arrow: ConnectionArrow): ConnectionArrow {
  return arrow === "end" ? "both" : arrow === "both" ? "none" : "end";
}

function typeOf(child: CanvasChild | undefined): string | undefined {
  return child === undefined ? undefined : child.kind === "canvas" ? "canvas" : child.xynode.type;
}

function outgoing(edges: readonly EdgeRecord[]): Map<string, EdgeRecord[]> {
  const bySource = new Map<string, EdgeRecord[]>();
  for (const edge of edges) {
    const list = bySource.get(edge.source);
    if (list === undefined) bySource.set(edge.source, [edge]);
    else list.push(edge);
  }
  return bySource;
}

export interface DependencyView {
  // Cards hidden by folded excerpts: not drawn, and connections into them are not drawn.
  readonly hidden: ReadonlySet<string>;
  // For each excerpt with cards hanging off it: whether folded, and how many cards its fold
  // hides (its whole downstream tree).
  readonly folds: ReadonlyMap<string, { readonly collapsed: boolean; readonly count: number }>;
}

const NO_DEPENDENCIES: DependencyView = { hidden: new Set(), folds: new Map() };

// Every card reachable from `start` through outgoing connections (not `start` itself unless a
// cycle leads back to it); cycles are cut by the visited set.
function downstream(start: string, bySource: Map<string, EdgeRecord[]>, into: Set<string>): void {
  const stack = [start];
  while (stack.length > 0) {
    const id = stack.pop()!;
    for (const edge of bySource.get(id) ?? []) {
      if (into.has(edge.target)) continue;
      into.add(edge.target);
      stack.push(edge.target);
    }
  }
}

// The hidden set and the fold markers of a canvas. The engine holds the same rule for
// deletions (engine/canvas/connections.h); both read the shared table of cases.
export function dependencyView(
  children: readonly CanvasChild[],
  edges: readonly EdgeRecord[],
): DependencyView {
  if (edges.length === 0) return NO_DEPENDENCIES;
  const bySource = outgoing(edges);
  const hidden = new Set<string>();
  const folds = new Map<string, { collapsed: boolean; count: number }>();
  for (const child of children) {
    if (child.kind === "canvas" || child.xynode.type !== "excerpt") continue;
    if (!bySource.has(child.id)) continue;
    const collapsed = child.xynode.data.dependenciesCollapsed === true;
    const tree = new Set<string>();
    downstream(child.id, bySource, tree);
    tree.delete(child.id);
    folds.set(child.id, { collapsed, count: tree.size });
    if (collapsed) for (const id of tree) hidden.add(id);
  }
  return { hidden, folds };
}

// A card's summary: the first summary card (a non-excerpt card that an excerpt points at with
// a connection without arrows) that one of its outgoing connections reaches, in edge order.
export function summaries(
  byId: ReadonlyMap<string, CanvasChild>,
  edges: readonly EdgeRecord[],
): Map<string, string> {
  const summaryCards = new Set<string>();
  for (const edge of edges) {
    if (
      arrowOf(edge) === "none" &&
      typeOf(byId.get(edge.source)) === "excerpt" &&
      byId.has(edge.target) &&
      typeOf(byId.get(edge.target)) !== "excerpt"
    ) {
      summaryCards.add(edge.target);
    }
  }
  const result = new Map<string, string>();
  if (summaryCards.size === 0) return result;
  for (const edge of edges) {
    if (!result.has(edge.source) && summaryCards.has(edge.target)) {
      result.set(edge.source, edge.target);
    }
  }
  return result;
}

// Excerpt highlight names as line colours (deeper than the card colours, to read as lines).
const HIGHLIGHT_LINES: Readonly<Record<string, string>> = {
  yellow: "#ca8a04",
  green: "#16a34a",
  blue: "#2563eb",
  pink: "#db2777",
  purple: "#9333ea",
};

const SIX_DIGIT_HEX = /^#[0-9a-f]{6}$/i;

// A sticky's line colour: its tint or sticky colour, darkened unless already dark.
export function stickyInkColor(color: unknown, tint: unknown): string {
  const base =
    typeof tint === "string" && SIX_DIGIT_HEX.test(tint)
      ? tint
      : (STICKY_COLORS[typeof color === "string" ? color : ""] ?? STICKY_COLORS.yellow!);
  const channels = [1, 3, 5].map((at) => parseInt(base.slice(at, at + 2), 16));
  const [r, g, b] = channels as [number, number, number];
  const light = (0.3 * r + 0.59 * g + 0.11 * b) / 255;
  if (light < 0.4) return base.toLowerCase();
  const factor = light > 0.9 ? 0.5 : 0.62;
  return `#${channels
    .map((channel) =>
      Math.round(channel * factor)
        .toString(16)
        .padStart(2, "0"),
    )
    .join("")}`;
}

// The colour a connection is drawn in, from its source card; null means the theme's line
// colour.
export function connectionColor(source: CanvasChild | undefined): string | null {
  if (source === undefined || source.kind === "canvas") return null;
  const data = source.xynode.data;
  if (source.xynode.type === "excerpt") {
    const color = typeof data.color === "string" && data.color !== "" ? data.color : "yellow";
    return HIGHLIGHT_LINES[color] ?? color;
  }
  if (source.xynode.type === "sticky") return stickyInkColor(data.color, data.tint);
  return null;
}

export interface DrawnConnection {
  readonly edge: EdgeRecord;
  readonly source: CanvasChild;
  readonly target: CanvasChild;
  // Drawn beneath the cards (a link to a card's own summary, or across summaries).
  readonly beneath: boolean;
  // Attached at the sides even when the cards sit above one another.
  readonly sideways: boolean;
  readonly color: string | null;
  readonly arrow: ConnectionArrow;
}

// The connections of a canvas as they are drawn: connections whose ends are not both on the
// canvas, or whose target is hidden, are left out.
export function drawnConnections(
  byId: ReadonlyMap<string, CanvasChild>,
  edges: readonly EdgeRecord[],
  hidden: ReadonlySet<string>,
  selectedId: string | null,
): DrawnConnection[] {
  const summaryOf = summaries(byId, edges);
  const drawn: DrawnConnection[] = [];
  for (const edge of edges) {
    const source = byId.get(edge.source);
    const target = byId.get(edge.target);
    if (source === undefined || target === undefined) continue;
    if (hidden.has(edge.target) || hidden.has(edge.source)) continue;
    const ownSummary = summaryOf.get(edge.source) === edge.target;
    const acrossSummaries = summaryOf.get(edge.source) !== summaryOf.get(edge.target);
    drawn.push({
      edge,
      source,
      target,
      beneath: edge.id !== selectedId && (ownSummary || acrossSummaries),
      sideways: ownSummary,
      color: connectionColor(source),
      arrow: arrowOf(edge),
    });
  }
  return drawn;
}

const TAKES_DEPENDENCIES = new Set(["excerpt", "sticky"]);
const HANGS = new Set(["excerpt", "sticky", "file"]);

// Whether `dragged` may hang off `target`: the target takes dependencies (an excerpt or a
// sticky), the dragged card can hang (an excerpt, sticky or file card), and no cycle would
// form (the target is not reached from the dragged card). The engine checks the same before it
// attaches (engine/canvas/connections.h); both read the shared table of cases.
export function canDependOn(
  byId: ReadonlyMap<string, CanvasChild>,
  edges: readonly EdgeRecord[],
  targetId: string,
  draggedId: string,
): boolean {
  if (targetId === draggedId) return false;
  const target = typeOf(byId.get(targetId));
  const dragged = typeOf(byId.get(draggedId));
  if (target === undefined || dragged === undefined) return false;
  if (!TAKES_DEPENDENCIES.has(target) || !HANGS.has(dragged)) return false;
  const reached = new Set<string>();
  downstream(draggedId, outgoing(edges), reached);
  return !reached.has(targetId);
}
