import type { Node } from "@xyflow/react";
import type { CanvasChild, NoteIndexEntry, XYPosition } from "../storage/records";
import { cardSize, hasContentHeight } from "./cardSizes";

export interface CardData extends Record<string, unknown> {
  child: CanvasChild;
  note: NoteIndexEntry | undefined;
  // The card's text is open in its editor.
  editing: boolean;
}
export type CardNode = Node<CardData>;

export const CARD_NODE_TYPES = new Set([
  "blockNote",
  "sticky",
  "text",
  "link",
  "excerpt",
  "section",
  "arrow",
  "image",
  "file",
]);

// The view node type of a card: collapsed cards share one look.
export function nodeTypeOf(child: CanvasChild): string {
  if (child.kind === "canvas") return "folder";
  if (child.collapsed === true) return "collapsed";
  return CARD_NODE_TYPES.has(child.xynode.type) ? child.xynode.type : "generic";
}

// A position drawn by the interface while a drag is committed: it holds while the card's
// record is still `base` (the one dragged); a new record from the engine replaces it.
export interface DraggedPosition {
  readonly position: XYPosition;
  readonly base: CanvasChild;
}

// A size drawn by the interface while a resize is committed; like a dragged position it holds
// while the card's record is still `base`.
export interface ResizedBox {
  readonly width: number;
  readonly height: number;
  readonly base: CanvasChild;
}

interface Cached {
  node: CardNode;
  note: NoteIndexEntry | undefined;
  selected: boolean;
  position: XYPosition;
  measuredHeight: number | undefined;
  editing: boolean;
  resized: ResizedBox | undefined;
}

// Item → view node, cached per record object and view flags: an unchanged card yields the
// identical node, so neither xyflow nor React redraws it.
export class FlowNodeCache {
  private readonly cache = new WeakMap<CanvasChild, Cached>();

  toNode(
    child: CanvasChild,
    note: NoteIndexEntry | undefined,
    selected: boolean,
    dragged: DraggedPosition | undefined,
    measuredHeight: number | undefined,
    editing = false,
    resized?: ResizedBox,
  ): CardNode {
    const position =
      dragged !== undefined && dragged.base === child ? dragged.position : child.xynode.position;
    const cached = this.cache.get(child);
    if (
      cached !== undefined &&
      cached.note === note &&
      cached.selected === selected &&
      cached.position === position &&
      cached.measuredHeight === measuredHeight &&
      cached.editing === editing &&
      cached.resized === resized
    ) {
      return cached.node;
    }
    const type = nodeTypeOf(child);
    const size =
      resized !== undefined && resized.base === child
        ? { width: resized.width, height: resized.height }
        : cardSize(child);
    const contentHeight =
      child.kind !== "canvas" && child.collapsed !== true && hasContentHeight(child.xynode.type);
    const height = contentHeight ? (measuredHeight ?? size.height) : size.height;
    const node: CardNode = {
      id: child.id,
      type,
      position,
      data: { child, note, editing },
      width: size.width,
      // A card whose height follows its text is measured by the view instead.
      ...(contentHeight ? {} : { height }),
      measured: { width: size.width, height },
      selected,
      // A selected arrow goes beneath the cards, so the cards it joins stay in reach.
      ...(type === "arrow" && selected ? { zIndex: -1 } : {}),
      // Locked cards stay put; a card being edited takes the pointer for its text.
      draggable: child.locked !== true && !editing,
      // The view's own double-click zoom would swallow double clicks on cards it cannot drag.
      className: "nopan",
      deletable: false,
      // A band selects a section only when it lies wholly inside (the canvas adds those at the
      // band's end); a click on its title selects it through the canvas too.
      ...(type === "section" ? { selectable: false } : {}),
    };
    this.cache.set(child, {
      node,
      note,
      selected,
      position,
      measuredHeight,
      editing,
      resized,
    });
    return node;
  }
}
