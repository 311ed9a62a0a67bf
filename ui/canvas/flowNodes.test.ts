import { describe, expect, test } from "vitest";
import type { ItemRecord } from "../storage/records";
import { FlowNodeCache } from "./flowNodes";

function item(type: string, x = 0, extra: object = {}): ItemRecord {
  return {
    id: `${type}-${x}`,
    name: "",
    kind: "node",
    parentId: "root",
    xynode: { id: "i", type, position: { x, y: 0 }, data: {} },
    ...extra,
  } as ItemRecord;
}

describe("FlowNodeCache", () => {
  test("the same record and flags give the identical node", () => {
    const cache = new FlowNodeCache();
    const sticky = item("sticky");
    const first = cache.toNode(sticky, undefined, false, undefined, undefined);
    expect(cache.toNode(sticky, undefined, false, undefined, undefined)).toBe(first);
    expect(first).toMatchObject({ type: "sticky", width: 200, height: 200, draggable: true });
  });

  test.each([
    [
      "selection",
      (c: FlowNodeCache, i: ItemRecord) => c.toNode(i, undefined, true, undefined, undefined),
    ],
    [
      "a note entry",
      (c: FlowNodeCache, i: ItemRecord) =>
        c.toNode(i, { preview: "p", plainText: "p" }, false, undefined, undefined),
    ],
    [
      "a drag",
      (c: FlowNodeCache, i: ItemRecord) =>
        c.toNode(i, undefined, false, { base: i, position: { x: 5, y: 5 } }, undefined),
    ],
    [
      "editing",
      (c: FlowNodeCache, i: ItemRecord) =>
        c.toNode(i, undefined, false, undefined, undefined, true),
    ],
  ])("a change of %s gives a new node", (_name, change) => {
    const cache = new FlowNodeCache();
    const sticky = item("sticky");
    const first = cache.toNode(sticky, undefined, false, undefined, undefined);
    expect(change(cache, sticky)).not.toBe(first);
  });

  test("a dragged position holds only while the record is the dragged one", () => {
    const cache = new FlowNodeCache();
    const before = item("sticky");
    const dragged = { base: before, position: { x: 90, y: 10 } };
    expect(cache.toNode(before, undefined, false, dragged, undefined).position).toEqual({
      x: 90,
      y: 10,
    });
    const after = item("sticky", 40);
    expect(cache.toNode(after, undefined, false, dragged, undefined).position).toEqual({
      x: 40,
      y: 0,
    });
  });

  test.each([
    ["a locked card cannot be dragged", item("sticky", 0, { locked: true }), { draggable: false }],
    ["a link has its own drawing", item("link"), { type: "link", width: 300 }],
    ["unknown kinds draw as generic boxes", item("poster"), { type: "generic", width: 200 }],
    [
      "a collapsed card of any kind draws as a strip",
      item("sticky", 0, { collapsed: true }),
      { type: "collapsed", width: 268, height: 64 },
    ],
    [
      "a collapsed excerpt keeps the strip's height",
      item("excerpt", 0, { collapsed: true }),
      { type: "collapsed", height: 64 },
    ],
    [
      "a text card has no fixed height",
      item("text"),
      { type: "text", measured: { width: 260, height: 56 } },
    ],
  ])("%s", (_name, record, expected) => {
    expect(
      new FlowNodeCache().toNode(record, undefined, false, undefined, undefined),
    ).toMatchObject(expected);
  });

  test("a resized size holds only while the record is the resized one", () => {
    const cache = new FlowNodeCache();
    const before = item("sticky");
    const resized = { base: before, width: 320, height: 240 };
    expect(
      cache.toNode(before, undefined, true, undefined, undefined, false, resized),
    ).toMatchObject({ width: 320, height: 240 });
    const after = item("sticky", 5);
    expect(
      cache.toNode(after, undefined, true, undefined, undefined, false, resized),
    ).toMatchObject({
      width: 200,
      height: 200,
    });
  });

  test("a card being edited cannot be dragged", () => {
    const node = new FlowNodeCache().toNode(item("text"), undefined, true, undefined, 40, true);
    expect(node).toMatchObject({ draggable: false, data: { editing: true } });
  });

  test("a text card's height is left to the view, then taken from its measurement", () => {
    const cache = new FlowNodeCache();
    const text = item("text");
    expect(cache.toNode(text, undefined, false, undefined, undefined)).not.toHaveProperty("height");
    expect(cache.toNode(text, undefined, false, undefined, 80).measured).toEqual({
      width: 260,
      height: 80,
    });
  });
});
