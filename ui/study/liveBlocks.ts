import type { Node as PMNode } from "prosemirror-model";
import {
  Plugin,
  PluginKey,
  Selection,
  TextSelection,
  type EditorState,
  type Transaction,
} from "prosemirror-state";
import { Decoration, DecorationSet } from "prosemirror-view";

// The class on the top-level blocks the browser must always lay out: the blocks holding either
// end of the selection, `LIVE_NEIGHBOURS` blocks on each side of them, and the blocks the last
// change of the document touched. Every other top-level block may be skipped by the browser
// while it is out of sight (`content-visibility: auto` in noteEditor.css), so a key press in a
// long note lays out and walks a few blocks instead of the whole text.
//
// Why the exceptions: a block the browser skips is only drawn again a frame after it is found
// in sight or holding the selection, and a key typed into it before then is lost. The class is
// given in the same transaction that moves the selection or makes the block (Enter, paste,
// undo), so the block is laid out before the key after it arrives. The neighbours let arrow
// keys (which the browser moves through laid-out text) step into the next block.
export const LIVE_BLOCK_CLASS = "bn-block-live";
export const LIVE_NEIGHBOURS = 2;
// A change touching more blocks than this (a large paste) keeps only the blocks around its
// first and last live: those are where typing can continue.
export const LIVE_CHANGE_LIMIT = 32;

interface LiveState {
  readonly decorations: DecorationSet;
  // The range (in the current document) the last document change wrote, if any.
  readonly changed: { readonly from: number; readonly to: number } | null;
}

export const liveBlocksKey = new PluginKey<LiveState>("liveBlocks");

// The node holding the top-level blocks: BlockNote's document is doc > blockGroup > blocks.
// Null for any other shape (then nothing is marked).
function topGroup(doc: PMNode): PMNode | null {
  const group = doc.firstChild;
  return group !== null && doc.childCount === 1 && group.type.name === "blockGroup" ? group : null;
}

// The index of the top-level block holding document position `pos` (clamped to the blocks).
function blockIndexAt(doc: PMNode, pos: number): number {
  const $pos = doc.resolve(Math.max(0, Math.min(pos, doc.content.size)));
  if ($pos.depth === 0) return pos <= 0 ? 0 : Number.MAX_SAFE_INTEGER;
  return $pos.index(1);
}

// The ascending, distinct indexes of the top-level blocks of `doc` to keep live with
// `selection` and the range `changed` the last change wrote.
export function liveIndexes(
  doc: PMNode,
  selection: { readonly anchor: number; readonly head: number },
  changed: LiveState["changed"],
): number[] {
  const group = topGroup(doc);
  if (group === null || group.childCount === 0) return [];
  const last = group.childCount - 1;
  const wanted = new Set<number>();
  const around = (index: number) => {
    const at = Math.min(index, last);
    for (let i = at - LIVE_NEIGHBOURS; i <= at + LIVE_NEIGHBOURS; i += 1) {
      if (i >= 0 && i <= last) wanted.add(i);
    }
  };
  around(blockIndexAt(doc, selection.anchor));
  around(blockIndexAt(doc, selection.head));
  if (changed !== null) {
    const first = Math.min(blockIndexAt(doc, changed.from), last);
    const end = Math.min(blockIndexAt(doc, changed.to), last);
    if (end - first <= LIVE_CHANGE_LIMIT) {
      for (let i = first; i <= end; i += 1) wanted.add(i);
    } else {
      around(first);
      around(end);
    }
  }
  return [...wanted].sort((a, b) => a - b);
}

function decorate(doc: PMNode, indexes: readonly number[]): DecorationSet {
  const group = topGroup(doc);
  if (group === null || indexes.length === 0) return DecorationSet.empty;
  const decorations: Decoration[] = [];
  // The group's content starts one position into the document.
  let pos = 1;
  let next = 0;
  for (let i = 0; i < group.childCount && next < indexes.length; i += 1) {
    const child = group.child(i);
    if (i === indexes[next]) {
      decorations.push(Decoration.node(pos, pos + child.nodeSize, { class: LIVE_BLOCK_CLASS }));
      next += 1;
    }
    pos += child.nodeSize;
  }
  return DecorationSet.create(doc, decorations);
}

// The range of its resulting document that `tr` wrote; null when it changed nothing.
function changedRange(tr: Transaction): LiveState["changed"] {
  let range: { from: number; to: number } | null = null;
  for (const map of tr.mapping.maps) {
    if (range !== null) range = { from: map.map(range.from, -1), to: map.map(range.to, 1) };
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      range =
        range === null
          ? { from: newStart, to: newEnd }
          : { from: Math.min(range.from, newStart), to: Math.max(range.to, newEnd) };
    });
  }
  return range;
}

function stateFor(state: EditorState, changed: LiveState["changed"]): LiveState {
  // Made anew each time (a handful of decorations): the view compares them by value, so an
  // unchanged set redraws nothing, and a block replaced by an edit never loses its class.
  return {
    decorations: decorate(state.doc, liveIndexes(state.doc, state.selection, changed)),
    changed,
  };
}

// Ctrl+Home and Ctrl+End with or without Shift, and Cmd+Up and Cmd+Down on Apple keyboards
// (with Shift those move the block instead): the editor moves the cursor itself, so the block
// it lands in is marked live in the same step. Left to the browser, the move into a skipped
// block far away is sometimes not made at all and the next keys land where the cursor was.
export function jumpKey(
  event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">,
): "start" | "end" | null {
  if (event.altKey) return null;
  const ctrlOnly = event.ctrlKey && !event.metaKey;
  const cmdOnly = event.metaKey && !event.ctrlKey && !event.shiftKey;
  if ((ctrlOnly && event.key === "Home") || (cmdOnly && event.key === "ArrowUp")) return "start";
  if ((ctrlOnly && event.key === "End") || (cmdOnly && event.key === "ArrowDown")) return "end";
  return null;
}

// Keeps `LIVE_BLOCK_CLASS` on the live top-level blocks of the editor it is added to.
export function liveBlocksPlugin(): Plugin<LiveState> {
  return new Plugin<LiveState>({
    key: liveBlocksKey,
    state: {
      init: (_config, state) => stateFor(state, null),
      apply(tr, previous, _oldState, newState) {
        if (!tr.docChanged && !tr.selectionSet) return previous;
        return stateFor(newState, tr.docChanged ? changedRange(tr) : previous.changed);
      },
    },
    props: {
      decorations: (state) => liveBlocksKey.getState(state)?.decorations ?? DecorationSet.empty,
      handleKeyDown(view, event) {
        const jump = jumpKey(event);
        if (jump === null) return false;
        const { doc, selection } = view.state;
        const target = jump === "start" ? Selection.atStart(doc) : Selection.atEnd(doc);
        const next = event.shiftKey
          ? TextSelection.between(selection.$anchor, target.$head)
          : target;
        view.dispatch(view.state.tr.setSelection(next).scrollIntoView());
        return true;
      },
    },
  });
}
