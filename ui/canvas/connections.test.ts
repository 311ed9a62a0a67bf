import { describe, expect, it } from "vitest";
import { arrowsAndConnectionsCases } from "./testing/engineCases";
import type { CanvasChild, ItemRecord } from "../storage/records";
import {
  canDependOn,
  connectionColor,
  dependencyView,
  drawnConnections,
  edgesOf,
  nextArrow,
  stickyInkColor,
  type EdgeRecord,
} from "./connections";

// The engine reads the same canvas and hidden set (engine/canvas/connections_test.cc).
const TABLE = arrowsAndConnectionsCases<{
  dependencies: {
    canvas: { items: Omit<ItemRecord, "parentId">[]; edges: EdgeRecord[] };
    hidden: string[];
    canDependOn: { why?: string; target: string; dragged: string; allowed: boolean }[];
  };
}>();

function card(id: string, type: string, data: Record<string, unknown> = {}): ItemRecord {
  return {
    id,
    name: "",
    kind: "node",
    xynode: { id, type, position: { x: 0, y: 0 }, data },
    parentId: "root",
  };
}
function edge(id: string, source: string, target: string, arrow?: string): EdgeRecord {
  return { id, source, target, ...(arrow ? { data: { arrow } } : {}) };
}
const byIdOf = (children: CanvasChild[]) => new Map(children.map((c) => [c.id, c]));

describe("dependencyView", () => {
  const { canvas, hidden } = TABLE.dependencies;
  const children = canvas.items.map((item) => ({ ...item, parentId: "root" }) as ItemRecord);

  it("hides the whole tree below a folded excerpt, through stickies", () => {
    expect([...dependencyView(children, canvas.edges).hidden].sort()).toEqual(hidden);
  });

  it("marks each excerpt with cards hanging off it, with the count a fold hides", () => {
    const { folds } = dependencyView(children, canvas.edges);
    expect(Object.fromEntries(folds)).toEqual({
      x1: { collapsed: true, count: 3 },
      x2: { collapsed: false, count: 1 },
      x4: { collapsed: false, count: 1 },
    });
  });

  it("unfolding shows the same cards again; a cycle back to the excerpt ends the walk", () => {
    const open = children.map((child) =>
      child.id === "x1"
        ? { ...child, xynode: { ...child.xynode, data: { text: "folded" } } }
        : child,
    );
    expect(dependencyView(open, canvas.edges).hidden.size).toBe(0);
    const looped = [...canvas.edges, edge("back", "t1", "x1")];
    const view = dependencyView(children, looped);
    expect([...view.hidden].sort()).toEqual(hidden);
    expect(view.folds.get("x1")).toEqual({ collapsed: true, count: 3 });
  });
});

describe("canDependOn", () => {
  const { canvas } = TABLE.dependencies;
  const byId = byIdOf(canvas.items.map((item) => ({ ...item, parentId: "root" }) as ItemRecord));
  it.each(TABLE.dependencies.canDependOn.map((c) => [c.why ?? `${c.dragged} → ${c.target}`, c]))(
    "%s",
    (_why, c) => {
      expect(canDependOn(byId, canvas.edges, c.target, c.dragged)).toBe(c.allowed);
    },
  );
});

describe("drawnConnections", () => {
  const x = card("x", "excerpt", { color: "blue" });
  const s = card("s", "text");
  const a = card("a", "sticky", { color: "yellow" });
  const b = card("b", "blockNote");
  const children = [x, s, a, b];

  it.each([
    {
      why: "a connection to the card's own summary card runs sideways beneath the cards",
      edges: [edge("e", "x", "s", "none")],
      id: "e",
      beneath: true,
      sideways: true,
    },
    {
      why: "selected, it comes above the cards",
      edges: [edge("e", "x", "s", "none")],
      id: "e",
      selected: "e",
      beneath: false,
      sideways: true,
    },
    {
      why: "between a card with a summary and one without: beneath",
      edges: [edge("sum", "x", "s", "none"), edge("e", "a", "x")],
      id: "e",
      beneath: true,
      sideways: false,
    },
    {
      why: "between two cards without summaries: above",
      edges: [edge("e", "a", "b")],
      id: "e",
      beneath: false,
      sideways: false,
    },
    {
      why: "an arrowed link from an excerpt makes no summary card",
      edges: [edge("e", "x", "s")],
      id: "e",
      beneath: false,
      sideways: false,
    },
  ])("$why", ({ edges, id, selected, beneath, sideways }) => {
    const drawn = drawnConnections(byIdOf(children), edges, new Set(), selected ?? null);
    const one = drawn.find((entry) => entry.edge.id === id)!;
    expect({ beneath: one.beneath, sideways: one.sideways }).toEqual({ beneath, sideways });
  });

  it("leaves out connections into hidden cards and to cards not on the canvas", () => {
    const edges = [edge("hidden", "x", "s"), edge("gone", "a", "nowhere"), edge("kept", "a", "b")];
    const drawn = drawnConnections(byIdOf(children), edges, new Set(["s"]), null);
    expect(drawn.map((entry) => entry.edge.id)).toEqual(["kept"]);
  });
});

describe("connection colours", () => {
  it.each([
    ["an excerpt's highlight name", card("x", "excerpt", { color: "pink" }), "#db2777"],
    ["an excerpt's own hex", card("x", "excerpt", { color: "#123456" }), "#123456"],
    ["an excerpt without colour is yellow", card("x", "excerpt"), "#ca8a04"],
    ["a sticky's ink", card("s", "sticky", { tint: "#3a3d45" }), "#3a3d45"],
    ["a note: the theme's line colour", card("n", "blockNote"), null],
  ])("%s", (_why, source, color) => {
    expect(connectionColor(source)).toBe(color);
  });

  it.each([
    ["a dark tint is used as is, lower-cased", "yellow", "#3A3D45", "#3a3d45"],
    ["a very light tint is halved", "yellow", "#f7f4ee", "#7c7a77"],
    ["a mid tint is taken to 62 %", "yellow", "#74c0fc", "#48779c"],
    ["without a tint, the sticky colour", "blue", undefined, "#737f91"],
    ["a tint that is not six-digit hex falls back to the colour", "blue", "#abc", "#737f91"],
  ])("stickyInkColor: %s", (_why, color, tint, ink) => {
    expect(stickyInkColor(color, tint)).toBe(ink);
  });
});

describe("edges and arrows", () => {
  it("reads a canvas's connections, skipping malformed ones", () => {
    expect(edgesOf(undefined)).toEqual([]);
    const good = edge("e", "a", "b");
    expect(edgesOf({ edges: [good, { id: 3 }, null] })).toEqual([good]);
  });

  it("cycles the arrowheads end → both → none → end", () => {
    expect([nextArrow("end"), nextArrow("both"), nextArrow("none")]).toEqual([
      "both",
      "none",
      "end",
    ]);
  });
});
