import { describe, expect, test } from "vitest";
import { applyPatch, canvasChildren, mirrorFromDocument } from "./mirror";
import type { CanvasEntry, DocumentPatch, ItemRecord, WorkspaceDocument } from "./records";
import { createCanvasChildrenSelector } from "./selectors";

function xynode(id: string, type: string, x = 0, y = 0) {
  return { id, type, position: { x, y }, data: {} };
}
function card(id: string, x = 0, y = 0) {
  return { id, name: "", kind: "node" as const, xynode: xynode(id, "sticky", x, y) };
}
function canvas(id: string, items: unknown[]) {
  return { id, name: id, kind: "canvas" as const, xynode: xynode(id, "canvas"), items, edges: [] };
}

const documentFixture = {
  documentId: "doc",
  version: 1,
  root: canvas("root", [card("a"), canvas("f", [card("c")]), card("b")]),
} as unknown as WorkspaceDocument;

function entry(id: string, parentId: string | null, itemIds: string[]): CanvasEntry {
  return { id, name: id, kind: "canvas", xynode: xynode(id, "canvas"), parentId, itemIds };
}
function item(id: string, parentId: string, x = 0): ItemRecord {
  return { ...card(id, x), parentId };
}
function patch(part: Partial<DocumentPatch>): DocumentPatch {
  return { documentId: "doc", canvases: [], items: [], removed: [], ...part };
}

describe("mirrorFromDocument", () => {
  test("flattens canvases and cards with their parents and order", () => {
    const mirror = mirrorFromDocument(documentFixture);
    expect(mirror.documentId).toBe("doc");
    expect(mirror.canvases.get("root")).toMatchObject({ parentId: null, itemIds: ["a", "f", "b"] });
    expect(mirror.canvases.get("f")).toMatchObject({ parentId: "root", itemIds: ["c"] });
    expect(mirror.canvases.get("root")).not.toHaveProperty("items");
    expect(mirror.items.get("c")?.parentId).toBe("f");
    expect(canvasChildren(mirror, "root").map((child) => child.id)).toEqual(["a", "f", "b"]);
    expect(canvasChildren(mirror, "missing")).toEqual([]);
  });
});

describe("applyPatch", () => {
  const base = mirrorFromDocument(documentFixture);

  test("an empty patch keeps the mirror", () => {
    expect(applyPatch(base, patch({}))).toBe(base);
  });

  test("a moved card is replaced; every other object is kept", () => {
    const moved = item("a", "root", 50);
    const next = applyPatch(base, patch({ items: [moved] }));
    expect(next.items.get("a")).toBe(moved);
    expect(next.items.get("b")).toBe(base.items.get("b"));
    expect(next.canvases.get("root")).toBe(base.canvases.get("root"));
    expect(base.items.get("a")?.xynode.position.x).toBe(0);
  });

  test("a new card appears in its canvas's order", () => {
    const next = applyPatch(
      base,
      patch({ canvases: [entry("root", null, ["a", "f", "b", "n"])], items: [item("n", "root")] }),
    );
    expect(canvasChildren(next, "root").map((child) => child.id)).toEqual(["a", "f", "b", "n"]);
  });

  test("restacking follows itemIds", () => {
    const next = applyPatch(base, patch({ canvases: [entry("root", null, ["b", "f", "a"])] }));
    expect(canvasChildren(next, "root").map((child) => child.id)).toEqual(["b", "f", "a"]);
    expect(next.items.get("a")).toBe(base.items.get("a"));
  });

  test("removing a folder drops everything below it", () => {
    const next = applyPatch(
      base,
      patch({ canvases: [entry("root", null, ["a", "b"])], removed: ["f"] }),
    );
    expect(next.canvases.has("f")).toBe(false);
    expect(next.items.has("c")).toBe(false);
    expect(next.items.has("a")).toBe(true);
  });

  test("a card moved into a folder is removed, then listed where it is", () => {
    const next = applyPatch(
      base,
      patch({
        canvases: [entry("root", null, ["f", "b"]), entry("f", "root", ["c", "a"])],
        items: [item("a", "f")],
        removed: ["a"],
      }),
    );
    expect(next.items.get("a")?.parentId).toBe("f");
    expect(canvasChildren(next, "f").map((child) => child.id)).toEqual(["c", "a"]);
    expect(canvasChildren(next, "root").map((child) => child.id)).toEqual(["f", "b"]);
  });

  test("unknown removed ids are ignored", () => {
    const next = applyPatch(base, patch({ removed: ["nope"] }));
    expect([...next.items.keys()].sort()).toEqual(["a", "b", "c"]);
  });
});

describe("createCanvasChildrenSelector", () => {
  const base = mirrorFromDocument(documentFixture);

  test.each<[string, DocumentPatch, boolean]>([
    ["a change on another canvas", patch({ items: [item("c", "f", 9)] }), true],
    ["an empty patch", patch({}), true],
    ["a moved card of this canvas", patch({ items: [item("a", "root", 9)] }), false],
    ["a new order", patch({ canvases: [entry("root", null, ["b", "f", "a"])] }), false],
  ])("after %s the array is kept: %s", (_name, change, kept) => {
    const select = createCanvasChildrenSelector();
    const before = select(base, "root");
    const after = select(applyPatch(base, change), "root");
    expect(after === before).toBe(kept);
  });
});
