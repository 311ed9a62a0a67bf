import type { Node } from "@xyflow/react";
import type { CanvasChild, NoteIndexEntry, XYPosition } from "../storage/records";
import { cardSize, hasContentHeight } from "./cardLook";

export interface CardData extends Record<string, unknown> {
  child: CanvasChild;
  note: NoteIndexEntry | undefined;
}
export type CardNode = Node<CardData>;

export const CARD_NODE_TYPES = new Set(["blockNote", "sticky", "text"]);

// A position drawn by the interface while a drag is committed: it holds while the card's
// record is still `base` (the one dragged); a new record from the engine replaces it.
export interface DraggedPosition {
  readonly position: XYPosition;
  readonly base: CanvasChild;
}

interface Cached {
  node: CardNode;
  note: NoteIndexEntry | undefined;
  selected: boolean;
  position: XYPosition;
  measuredHeight: number | undefined;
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
  ): CardNode {
    const position =
      dragged !== undefined && dragged.base === child ? dragged.position : child.xynode.position;
    const cached = this.cache.get(child);
    if (
      cached !== undefined &&
      cached.note === note &&
      cached.selected === selected &&
      cached.position === position &&
      cached.measuredHeight === measuredHeight
    ) {
      return cached.node;
    }
    const type =
      child.kind === "canvas"
        ? "folder"
        : CARD_NODE_TYPES.has(child.xynode.type)
          ? child.xynode.type
          : "generic";
    const size = cardSize(child);
    const contentHeight = child.kind !== "canvas" && hasContentHeight(child.xynode.type);
    const height = contentHeight ? (measuredHeight ?? size.height) : size.height;
    const node: CardNode = {
      id: child.id,
      type,
      position,
      data: { child, note },
      width: size.width,
      // A card whose height follows its text is measured by the view instead.
      ...(contentHeight ? {} : { height }),
      measured: { width: size.width, height },
      selected,
      draggable: child.locked !== true,
      deletable: false,
    };
    this.cache.set(child, { node, note, selected, position, measuredHeight });
    return node;
  }
}
