import { describe, expect, it, vi } from "vitest";
import { canvasCommands, type CanvasCommandActions } from "./canvasCommands";

const t = (key: string, values?: Record<string, unknown>) =>
  values?.name === undefined ? key : `${key}:${String(values.name)}`;

function actions(): CanvasCommandActions {
  const noop = () => undefined;
  return {
    addNote: noop,
    addText: noop,
    addSticky: noop,
    addFolder: noop,
    addSection: noop,
    wrapSelection: noop,
    toggleShortcuts: noop,
    arrowTool: noop,
    selectAll: noop,
    fitView: noop,
    zoomTo100: noop,
    openCanvas: vi.fn(),
    undo: noop,
    redo: noop,
  };
}

describe("canvasCommands", () => {
  it.each([
    ["home canvas, nothing selected", false, undefined, []],
    ["home canvas, a selection", true, undefined, ["wrap-in-section"]],
    ["inside a folder", false, { id: "p", name: "Plans" }, ["go-up"]],
  ] as const)("%s", (_name, hasSelection, parent, extra) => {
    const ids = canvasCommands(t, actions(), { hasSelection, parent }).map((c) => c.id);
    for (const id of ["wrap-in-section", "go-up"]) {
      expect(ids.includes(id)).toBe((extra as readonly string[]).includes(id));
    }
    expect(ids).toContain("new-section");
    expect(ids).toContain("shortcuts");
  });

  it("go-up names the parent and opens it", () => {
    const run = actions();
    const up = canvasCommands(t, run, {
      hasSelection: false,
      parent: { id: "p", name: "Plans" },
    }).find((command) => command.id === "go-up")!;
    expect(up.title).toBe("command.goUp:Plans");
    up.run();
    expect(run.openCanvas).toHaveBeenCalledWith("p");
  });
});
