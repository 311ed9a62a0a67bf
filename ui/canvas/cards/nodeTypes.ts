import type { NodeTypes } from "@xyflow/react";
import { ArrowCard } from "./ArrowCard";
import { AssetCard } from "./AssetCard";
import { CollapsedCard } from "./CollapsedCard";
import { ExcerptCard } from "./ExcerptCard";
import { FolderCard } from "./FolderCard";
import { GenericCard } from "./GenericCard";
import { LinkCard } from "./LinkCard";
import { NoteCard } from "./NoteCard";
import { SectionCard } from "./SectionCard";
import { StickyCard } from "./StickyCard";
import { TextCard } from "./TextCard";

// One component per node type; defined once so xyflow never sees a new table.
export const NODE_TYPES: NodeTypes = {
  blockNote: NoteCard,
  sticky: StickyCard,
  text: TextCard,
  link: LinkCard,
  excerpt: ExcerptCard,
  section: SectionCard,
  arrow: ArrowCard,
  image: AssetCard,
  file: AssetCard,
  collapsed: CollapsedCard,
  folder: FolderCard,
  generic: GenericCard,
};
