import type { BridgeClient } from "../bridge/client";

// One entry of the [[ menu as the engine ranks it (notes.linkSuggestions).
interface Suggested {
  id: string;
  kind: string;
  title: string;
  subtext: string;
}

// What choosing an item does to the editor: insert a wiki link and a space where the typed
// trigger and query were (the menu has already taken them out).
export type LinkContent = [
  { type: "wikiLink"; props: { targetId: string; label: string } },
  string,
];
export interface LinkInserting {
  insertInlineContent(content: LinkContent): void;
}

export interface LinkSuggestionOptions {
  query: string;
  noteId: string;
  // The canvas holding the edited note, where "Create …" puts the new note; null: no such item.
  canvasId: string | null;
  createTitle(title: string): string;
  createHint: string;
}

export interface LinkSuggestionItem {
  title: string;
  subtext?: string;
  kind: string;
  onItemClick(): void;
}

function insertLink(editor: LinkInserting, targetId: string, label: string): void {
  editor.insertInlineContent([{ type: "wikiLink", props: { targetId, label } }, " "]);
}

// The items of the [[ menu for `query`: notes and folders the engine found (the edited note
// left out), then, when the engine offers it, one that makes a new note named by the query on
// the edited note's canvas (one undo step) and links to it.
export async function linkSuggestionItems(
  client: Pick<BridgeClient, "invoke">,
  editor: LinkInserting,
  options: LinkSuggestionOptions,
): Promise<LinkSuggestionItem[]> {
  const answer = await client.invoke<{ items: Suggested[]; create: string | null }>(
    "notes.linkSuggestions",
    { query: options.query, noteId: options.noteId },
  );
  const items: LinkSuggestionItem[] = answer.items.map((found) => ({
    title: found.title,
    subtext: found.subtext,
    kind: found.kind,
    onItemClick: () => insertLink(editor, found.id, found.title),
  }));
  const create = answer.create;
  if (create !== null && options.canvasId !== null) {
    const canvasId = options.canvasId;
    items.push({
      title: options.createTitle(create),
      subtext: options.createHint,
      kind: "create",
      onItemClick: () => {
        void client
          .invoke<{ id: string }>("canvas.addNote", { canvasId, name: create })
          .then((made) => insertLink(editor, made.id, create))
          .catch((error: unknown) => console.warn("Making the linked note failed", error));
      },
    });
  }
  return items;
}
