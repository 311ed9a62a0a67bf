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
import { withSideDots } from "./SideDots";

const AssetCardWithDots = withSideDots(AssetCard);

// One component per node type; defined once so xyflow never sees a new table. Every card but
// an arrow carries the side dots that connections are drawn from.
export const NODE_TYPES: NodeTypes = {
  blockNote: withSideDots(NoteCard),
  sticky: withSideDots(StickyCard),
  text: withSideDots(TextCard),
  link: withSideDots(LinkCard),
  excerpt: withSideDots(ExcerptCard),
  section: withSideDots(SectionCard),
  arrow: ArrowCard,
  image: AssetCardWithDots,
  file: AssetCardWithDots,
  collapsed: withSideDots(CollapsedCard),
  folder: withSideDots(FolderCard),
  generic: withSideDots(GenericCard),
};
