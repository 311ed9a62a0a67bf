import { expect, test } from "vitest";
import { linkSuggestionItems } from "./linkSuggestions";

function setup(create: string | null) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const inserted: unknown[][] = [];
  const client = {
    invoke: async <T>(command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      if (command === "canvas.addNote") return { id: "new-note" } as T;
      return {
        items: [{ id: "n1", kind: "note", title: "Ideas", subtext: "Home / Work" }],
        create,
      } as T;
    },
  };
  const editor = { insertInlineContent: (content: unknown[]) => inserted.push(content) };
  return { calls, inserted, client, editor };
}

const options = (canvasId: string | null) => ({
  query: "ide",
  noteId: "me",
  canvasId,
  createTitle: (title: string) => `Create “${title}”`,
  createHint: "New note next to this one",
});

test("a found note is linked with its title and a space after it", async () => {
  const { calls, inserted, client, editor } = setup(null);
  const items = await linkSuggestionItems(client, editor, options("root"));
  expect(calls).toEqual([["notes.linkSuggestions", { query: "ide", noteId: "me" }]]);
  expect(items.map((i) => [i.title, i.subtext])).toEqual([["Ideas", "Home / Work"]]);
  items[0]!.onItemClick();
  expect(inserted).toEqual([
    [{ type: "wikiLink", props: { targetId: "n1", label: "Ideas" } }, " "],
  ]);
});

test("the create item makes a named note on the edited note's canvas, then links to it", async () => {
  const { calls, inserted, client, editor } = setup("ide");
  const items = await linkSuggestionItems(client, editor, options("folder"));
  expect(items.at(-1)?.title).toBe("Create “ide”");
  expect(items.at(-1)?.subtext).toBe("New note next to this one");
  items.at(-1)!.onItemClick();
  await new Promise((resolve) => setTimeout(resolve, 0));
  expect(calls.at(-1)).toEqual(["canvas.addNote", { canvasId: "folder", name: "ide" }]);
  expect(inserted).toEqual([
    [{ type: "wikiLink", props: { targetId: "new-note", label: "ide" } }, " "],
  ]);
  // Without a canvas to put it on, nothing is offered to create.
  const none = await linkSuggestionItems(client, editor, options(null));
  expect(none.map((i) => i.kind)).toEqual(["note"]);
});
