import { ViewportPortal, type NodeProps } from "@xyflow/react";
import { useMemo, useState, type ComponentType } from "react";
import { useTranslation } from "react-i18next";
import { canvasChildren } from "../storage/mirror";
import type { CanvasChild, CanvasEntry } from "../storage/records";
import { useWorkspace } from "../storage/useWorkspace";
import { AssetCard } from "./cards/AssetCard";
import { CardActionsContext, type CardActions } from "./cards/cardActions";
import { CollapsedCard } from "./cards/CollapsedCard";
import { ExcerptCard } from "./cards/ExcerptCard";
import { FolderCard } from "./cards/FolderCard";
import { GenericCard } from "./cards/GenericCard";
import { LinkCard } from "./cards/LinkCard";
import { NoteCard } from "./cards/NoteCard";
import { StickyCard } from "./cards/StickyCard";
import { TextCard } from "./cards/TextCard";
import { peekClick, PEEK_SCALE, type PeekClick, type PeekLayout } from "./folderPeek";
import { nodeTypeOf, type CardNode } from "./flowNodes";

// The card drawings a peek uses: the canvas's own, without side dots or resize handles.
const PEEK_DRAWINGS: Record<string, ComponentType<NodeProps<CardNode>>> = {
  blockNote: NoteCard,
  sticky: StickyCard,
  text: TextCard,
  link: LinkCard,
  excerpt: ExcerptCard,
  image: AssetCard,
  file: AssetCard,
  collapsed: CollapsedCard,
  folder: FolderCard,
  generic: GenericCard,
};

interface FolderPeekProps {
  folder: CanvasEntry;
  layout: PeekLayout;
  // A click on a peeked card that is not edited in place (see peekClick).
  onOpen: (action: Exclude<PeekClick, "edit">, child: CanvasChild) => void;
  // Commits a sticky's or text card's text edited in the peek (only a changed text).
  onCommitText: (id: string, text: string) => void;
}

// A folder's cards fanned out above its card at 0.6 scale, readable and usable without
// opening the folder. Drawn in the canvas's coordinates, above the cards.
export function FolderPeek({ folder, layout, onOpen, onCommitText }: FolderPeekProps) {
  const { t } = useTranslation("canvas");
  const mirror = useWorkspace((state) => state.mirror);
  const notes = useWorkspace((state) => state.notes);
  const children = useMemo(
    () => new Map(canvasChildren(mirror, folder.id).map((child) => [child.id, child])),
    [mirror, folder.id],
  );
  const [editingId, setEditingId] = useState<string | null>(null);
  // Peeked stickies and text cards are edited here, on the folder's canvas.
  const actions = useMemo<CardActions>(
    () => ({
      commitText: (id, text, base) => {
        setEditingId((current) => (current === id ? null : current));
        if (text !== base) onCommitText(id, text);
        return true;
      },
      draftOf: () => undefined,
      startEditing: (id) => setEditingId(id),
      finishRename: () => undefined,
      resize: () => undefined,
      ensureThumbnail: () => undefined,
      toggleDependencies: () => undefined,
    }),
    [onCommitText],
  );
  const { x, y } = folder.xynode.position;
  return (
    <ViewportPortal>
      <CardActionsContext.Provider value={actions}>
        <div
          className="folder-peek nopan nodrag nowheel"
          data-testid="folder-peek"
          data-folder-id={folder.id}
          aria-label={t("peek.label", { name: folder.name })}
          role="group"
          style={{ transform: `translate(${x}px, ${y}px)` }}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={(event) => event.stopPropagation()}
          onDoubleClick={(event) => event.stopPropagation()}
          onContextMenu={(event) => event.stopPropagation()}
        >
          {layout.cards.map((card, index) => {
            const child = children.get(card.id);
            if (child === undefined) return null;
            const Drawing = PEEK_DRAWINGS[nodeTypeOf(child)] ?? GenericCard;
            const editing = editingId === child.id;
            const data = {
              child,
              note: child.kind === "canvas" ? undefined : notes[child.id],
              editing,
            };
            return (
              <div
                key={card.id}
                className="folder-peek__card"
                data-id={card.id}
                data-editing={editing}
                style={{
                  left: card.x,
                  top: card.y,
                  width: card.width,
                  height: card.height,
                  transform: `rotate(${card.tilt}deg)`,
                  animationDelay: `${Math.min(index, 12) * 18}ms`,
                }}
                onClick={() => {
                  if (editing) return;
                  const action = peekClick(child);
                  if (action === "edit") setEditingId(child.id);
                  else onOpen(action, child);
                }}
              >
                <div
                  className="folder-peek__drawing"
                  style={{
                    width: card.width / PEEK_SCALE,
                    height: card.height / PEEK_SCALE,
                    transform: `scale(${PEEK_SCALE})`,
                  }}
                >
                  <Drawing {...({ id: child.id, data, selected: false } as NodeProps<CardNode>)} />
                </div>
              </div>
            );
          })}
        </div>
      </CardActionsContext.Provider>
    </ViewportPortal>
  );
}
