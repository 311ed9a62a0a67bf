import { describe, expect, test } from "vitest";
import { menuPosition } from "./ContextMenu";

describe("menuPosition", () => {
  const bounds = { left: 0, top: 0, width: 1280, height: 800 };
  test.each([
    ["at the pointer when it fits", { x: 100, y: 50 }, { left: 100, top: 50 }],
    ["kept 12 pixels inside the right and bottom", { x: 1200, y: 700 }, { left: 948, top: 254 }],
    ["kept 12 pixels inside the top left", { x: 2, y: 3 }, { left: 12, top: 12 }],
  ])("%s", (_name, at, expected) => {
    expect(menuPosition(at, bounds)).toEqual(expected);
  });

  test("a canvas smaller than the menu keeps its top left corner in view", () => {
    expect(
      menuPosition({ x: 200, y: 200 }, { left: 10, top: 20, width: 300, height: 300 }),
    ).toEqual({
      left: 22,
      top: 32,
    });
  });
});
