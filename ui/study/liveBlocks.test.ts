import { Schema, type Node as PMNode } from "prosemirror-model";
import { EditorState, TextSelection } from "prosemirror-state";
import { describe, expect, it } from "vitest";
import {
  LIVE_BLOCK_CLASS,
  LIVE_CHANGE_LIMIT,
  liveBlocksKey,
  jumpKey,
  liveBlocksPlugin,
  liveIndexes,
} from "./liveBlocks";

// The shape of the editor's documents: doc > blockGroup > blockContainer (content, children).
const schema = new Schema({
  nodes: {
    doc: { content: "blockGroup" },
    blockGroup: { content: "blockContainer+" },
    blockContainer: { content: "paragraph blockGroup?" },
    paragraph: { content: "text*" },
    text: {},
  },
});

function block(text: string, children: PMNode[] = []): PMNode {
  const paragraph = schema.node("paragraph", null, text === "" ? [] : [schema.text(text)]);
  return schema.node(
    "blockContainer",
    null,
    children.length > 0 ? [paragraph, schema.node("blockGroup", null, children)] : [paragraph],
  );
}

function note(count: number): PMNode {
  return schema.node(
    "doc",
    null,
    schema.node(
      "blockGroup",
      null,
      Array.from({ length: count }, (_, i) => block(`Line ${i}`)),
    ),
  );
}

// The position inside the text of top-level block `index` (after its first character).
function inBlock(doc: PMNode, index: number): number {
  let pos = 1;
  for (let i = 0; i < index; i += 1) pos += doc.firstChild!.child(i).nodeSize;
  return pos + 3;
}

const range = (from: number, to: number) =>
  Array.from({ length: to - from + 1 }, (_, i) => from + i);

describe("liveIndexes", () => {
  const doc = note(20);
  const big = note(200);
  const at = (d: PMNode, i: number) => inBlock(d, i);
  it.each([
    ["the cursor in the middle", doc, at(doc, 10), at(doc, 10), null, range(8, 12)],
    ["the cursor in the first block", doc, at(doc, 0), at(doc, 0), null, range(0, 2)],
    ["the cursor in the last block", doc, at(doc, 19), at(doc, 19), null, range(17, 19)],
    ["the whole document selected", doc, 0, doc.content.size, null, [0, 1, 2, 17, 18, 19]],
    [
      "a selection across blocks",
      doc,
      at(doc, 3),
      at(doc, 15),
      null,
      [...range(1, 5), ...range(13, 17)],
    ],
    [
      "a change away from the cursor",
      doc,
      at(doc, 15),
      at(doc, 15),
      { from: at(doc, 5), to: at(doc, 7) },
      [5, 6, 7, ...range(13, 17)],
    ],
    [
      "a change larger than the limit keeps its ends",
      big,
      at(big, 199),
      at(big, 199),
      { from: at(big, 10), to: at(big, 10 + LIVE_CHANGE_LIMIT + 40) },
      [
        ...range(8, 12),
        ...range(48 + LIVE_CHANGE_LIMIT, 52 + LIVE_CHANGE_LIMIT),
        ...range(197, 199),
      ],
    ],
  ])("%s", (_what, d, anchor, head, changed, expected) => {
    expect(liveIndexes(d, { anchor, head }, changed)).toEqual(expected);
  });

  it("counts only top-level blocks, wherever in a nested block the cursor is", () => {
    const nested = schema.node("doc", null, [
      schema.node("blockGroup", null, [
        block("a"),
        block("b", [block("b1"), block("b2")]),
        ...Array.from({ length: 6 }, (_, i) => block(`c${i}`)),
      ]),
    ]);
    // Inside "b2", a child of the second top-level block.
    let pos = -1;
    nested.descendants((node, p) => {
      if (node.isText && node.text === "b2") pos = p + 1;
    });
    expect(liveIndexes(nested, { anchor: pos, head: pos }, null)).toEqual(range(0, 3));
  });
});

// The top-level block indexes carrying the class in `state`'s decorations; each decoration
// must cover one whole top-level block.
function marked(state: EditorState): number[] {
  const decorations = liveBlocksKey.getState(state)!.decorations.find();
  const blocks = new Map<number, [number, number]>();
  let pos = 1;
  state.doc.firstChild!.forEach((child, _offset, index) => {
    blocks.set(pos, [index, pos + child.nodeSize]);
    pos += child.nodeSize;
  });
  return decorations
    .map((deco) => {
      const found = blocks.get(deco.from);
      expect(found, `a decoration at ${deco.from}`).toBeDefined();
      expect(deco.to).toBe(found![1]);
      return found![0];
    })
    .sort((a, b) => a - b);
}

describe("liveBlocksPlugin", () => {
  function open(count: number, cursorBlock: number): EditorState {
    const doc = note(count);
    return EditorState.create({
      doc,
      plugins: [liveBlocksPlugin()],
      selection: TextSelection.create(doc, inBlock(doc, cursorBlock)),
    });
  }

  it("marks the blocks around the cursor with the class", () => {
    const state = open(50, 49);
    expect(marked(state)).toEqual(range(47, 49));
    for (const deco of liveBlocksKey.getState(state)!.decorations.find()) {
      expect((deco as unknown as { type: { attrs: { class: string } } }).type.attrs.class).toBe(
        LIVE_BLOCK_CLASS,
      );
    }
  });

  it("marks a block made far from the cursor in the same step that puts the cursor in it", () => {
    let state = open(100, 99);
    // Enter at the end of block 10: a new block after it, with the cursor inside.
    const split = inBlock(state.doc, 10) + "ne 10".length;
    const tr = state.tr.split(split, 2);
    tr.setSelection(TextSelection.create(tr.doc, split + 4));
    state = state.apply(tr);
    expect(marked(state)).toEqual(range(9, 13));
  });

  it("keeps the last change marked while the cursor moves elsewhere, until the next change", () => {
    let state = open(100, 99);
    // A paste far from the cursor (the cursor stays at the end).
    state = state.apply(state.tr.insertText("pasted", inBlock(state.doc, 40)));
    expect(marked(state)).toEqual([40, ...range(97, 99)]);
    state = state.apply(
      state.tr.setSelection(TextSelection.create(state.doc, inBlock(state.doc, 70))),
    );
    expect(marked(state)).toEqual([40, ...range(68, 72)]);
    state = state.apply(state.tr.insertText("x"));
    expect(marked(state)).toEqual(range(68, 72));
  });

  it("keeps the class on a block an edit replaced whole, and on blocks that grew", () => {
    let state = open(100, 50);
    state = state.apply(state.tr.insertText("abc"));
    expect(marked(state)).toEqual(range(48, 52));
    // The block holding the cursor replaced by another (as a change of its kind does).
    const from = inBlock(state.doc, 50) - 3;
    const to = from + state.doc.nodeAt(from)!.nodeSize;
    const tr = state.tr.replaceWith(from, to, block("Replaced line"));
    tr.setSelection(TextSelection.create(tr.doc, from + 4));
    state = state.apply(tr);
    expect(marked(state)).toEqual(range(48, 52));
  });
});

describe("jumpKey", () => {
  const none = { ctrlKey: false, metaKey: false, altKey: false, shiftKey: false };
  it.each([
    ["Ctrl+Home", { ...none, key: "Home", ctrlKey: true }, "start"],
    ["Ctrl+Shift+End", { ...none, key: "End", ctrlKey: true, shiftKey: true }, "end"],
    ["Cmd+Up", { ...none, key: "ArrowUp", metaKey: true }, "start"],
    ["Cmd+Down", { ...none, key: "ArrowDown", metaKey: true }, "end"],
    // Moves the block on Apple keyboards; left to the editor's own shortcut.
    ["Cmd+Shift+Up", { ...none, key: "ArrowUp", metaKey: true, shiftKey: true }, null],
    ["Ctrl+Shift+Up", { ...none, key: "ArrowUp", ctrlKey: true, shiftKey: true }, null],
    ["Home alone", { ...none, key: "Home" }, null],
    ["Ctrl+Alt+End", { ...none, key: "End", ctrlKey: true, altKey: true }, null],
  ])("%s", (_what, event, expected) => {
    expect(jumpKey(event)).toBe(expected);
  });
});
