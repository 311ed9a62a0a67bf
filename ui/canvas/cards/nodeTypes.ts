import type { NodeTypes } from "@xyflow/react";
import { FolderCard } from "./FolderCard";
import { GenericCard } from "./GenericCard";
import { NoteCard } from "./NoteCard";
import { StickyCard } from "./StickyCard";
import { TextCard } from "./TextCard";

// One component per node type; defined once so xyflow never sees a new table.
export const NODE_TYPES: NodeTypes = {
  blockNote: NoteCard,
  sticky: StickyCard,
  text: TextCard,
  folder: FolderCard,
  generic: GenericCard,
};
