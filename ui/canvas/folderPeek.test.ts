import { describe, expect, it } from "vitest";
import { cardRecord, folderRecord } from "./testing/records";
import { peekClick, peekPan } from "./folderPeek";
import { leaveMotion, leaveStagger } from "./leaveAnimation";

const VIEW = { width: 1000, height: 800 };
const AT_ONE = { x: 0, y: 0, zoom: 1 };

describe("peekPan", () => {
  const cases: {
    name: string;
    area: { x: number; y: number; width: number; height: number };
    viewport?: { x: number; y: number; zoom: number };
    expected: ReturnType<typeof peekPan>;
  }[] = [
    {
      name: "on screen with the margin: stays",
      area: { x: 24, y: 24, width: 952, height: 752 },
      expected: { kind: "none" },
    },
    {
      name: "one pixel into the margin: centred at the same zoom",
      area: { x: 23, y: 100, width: 400, height: 300 },
      expected: { kind: "center", x: 223, y: 250 },
    },
    {
      name: "above the view, small enough: centred",
      area: { x: 100, y: -300, width: 500, height: 400 },
      expected: { kind: "center", x: 350, y: -100 },
    },
    {
      name: "exactly 90 % wide and 85 % high: still centred",
      area: { x: -50, y: 0, width: 900, height: 680 },
      expected: { kind: "center", x: 400, y: 340 },
    },
    {
      name: "too tall at this zoom: fitted",
      area: { x: 100, y: 0, width: 400, height: 681 },
      expected: { kind: "fit" },
    },
    {
      name: "zoomed out, the same area fits on screen",
      area: { x: 100, y: 100, width: 800, height: 1200 },
      viewport: { x: 0, y: 0, zoom: 0.5 },
      expected: { kind: "none" },
    },
  ];
  it.each(cases)("$name", ({ area, viewport, expected }) => {
    expect(peekPan(area, viewport ?? AT_ONE, VIEW)).toEqual(expected);
  });
});

const card = (type: string, fields: { collapsed?: true; url?: string } = {}) =>
  cardRecord(type, fields.url === undefined ? {} : { url: fields.url }, fields);

describe("peekClick", () => {
  const folder = folderRecord();
  it.each([
    ["a sticky is edited in place", card("sticky"), "edit"],
    ["a text card is edited in place", card("text"), "edit"],
    ["a collapsed sticky is revealed, not edited", card("sticky", { collapsed: true }), "reveal"],
    ["a note opens", card("blockNote"), "note"],
    ["a folder opens as the canvas", folder, "folder"],
    ["a web link opens its address", card("link", { url: "https://example.com/a" }), "link"],
    [
      "a link to something else is revealed",
      card("link", { url: "javascript:alert(1)" }),
      "reveal",
    ],
    ["a picture is revealed where it lies", card("image"), "reveal"],
  ] as const)("%s", (_name, child, expected) => {
    expect(peekClick(child)).toBe(expected);
  });
});

describe("cards leaving", () => {
  it.each([
    ["folder", 1, 0],
    ["folder", 2, 110],
    ["folder", 5, 110],
    ["folder", 6, 88],
    ["folder", 41, 11],
    ["breadcrumb", 7, 30],
    ["delete", 7, 18],
  ] as const)("a %s train of %i staggers by %f ms", (kind, count, stagger) => {
    expect(leaveStagger(kind, count)).toBeCloseTo(stagger, 6);
  });

  it("flies a card's centre onto the target's centre, shrunk to fit the folder's front", () => {
    const motion = leaveMotion(
      { left: 100, top: 100, width: 300, height: 200 },
      { left: 600, top: 400, width: 240, height: 182 },
      "folder",
    );
    expect(motion.dx).toBe(470);
    expect(motion.dy).toBe(291);
    // The front's 62 % of 240 over the card's 300, halved as it drops behind the front.
    expect(motion.scale).toBeCloseTo((0.62 * 240) / 300 / 2, 6);
  });

  it("onto a path link, a card shrinks to the link's height", () => {
    const motion = leaveMotion(
      { left: 0, top: 0, width: 200, height: 200 },
      { left: 10, top: 10, width: 40, height: 20 },
      "breadcrumb",
    );
    expect(motion).toEqual({ dx: -70, dy: -80, scale: 0.1 });
  });
});
