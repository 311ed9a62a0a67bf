import { describe, expect, test } from "vitest";
import { mirrorFromDocument } from "../storage/mirror";
import type { WorkspaceDocument } from "../storage/records";
import { canvasPath, planOpenTarget, revealViewport } from "./openTarget";

function card(id: string, type: string) {
  return { id, name: id, kind: "node", xynode: { id, type, position: { x: 0, y: 0 }, data: {} } };
}
function canvas(id: string, items: unknown[]) {
  const xynode = { id, type: "canvas", position: { x: 0, y: 0 }, data: {} };
  return { id, name: id, kind: "canvas", xynode, items, edges: [] };
}

// Home holds a note and folder "f"; "f" holds a sticky and folder "g", which holds a note.
const mirror = mirrorFromDocument({
  documentId: "doc",
  version: 1,
  root: canvas("root", [
    card("n1", "blockNote"),
    canvas("f", [card("s", "sticky"), canvas("g", [card("n2", "blockNote")])]),
  ]),
} as unknown as WorkspaceDocument);

describe("planOpenTarget", () => {
  test.each([
    ["the home canvas", "root", false, { canvasId: "root" }],
    ["a folder, even with focus", "g", true, { canvasId: "g" }],
    ["a note is revealed on its canvas", "n2", false, { canvasId: "g", revealId: "n2" }],
    ["a note with focus opens over its canvas", "n2", true, { canvasId: "g", focusNoteId: "n2" }],
    ["any other card is revealed, focus or not", "s", true, { canvasId: "f", revealId: "s" }],
    ["an id the space does not hold does nothing", "gone", true, null],
  ])("%s", (_name, id, focus, expected) => {
    expect(planOpenTarget(mirror, id, focus)).toEqual(expected);
  });
});

describe("revealViewport", () => {
  test("centres the card and keeps a closer zoom", () => {
    const box = { x: 100, y: 200, width: 160, height: 40 };
    expect(revealViewport(box, 1.5, 1000, 800)).toEqual({
      x: 500 - 180 * 1.5,
      y: 400 - 220 * 1.5,
      zoom: 1.5,
    });
  });
  test("zooms in to 0.75 from further out", () => {
    const view = revealViewport({ x: 0, y: 0, width: 100, height: 100 }, 0.2, 800, 600);
    expect(view.zoom).toBe(0.75);
    // The card's centre lands in the view's centre.
    expect(50 * view.zoom + view.x).toBe(400);
    expect(50 * view.zoom + view.y).toBe(300);
  });
});

describe("canvasPath", () => {
  test("runs from the home canvas down to the canvas", () => {
    expect(canvasPath(mirror.canvases, "g").map((entry) => entry.id)).toEqual(["root", "f", "g"]);
    expect(canvasPath(mirror.canvases, "root").map((entry) => entry.id)).toEqual(["root"]);
    expect(canvasPath(mirror.canvases, "gone")).toEqual([]);
  });
});
