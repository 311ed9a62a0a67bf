// @vitest-environment jsdom
import { BlockNoteEditor } from "@blocknote/core";
import { FilePanelExtension } from "@blocknote/core/extensions";
import { expect, test } from "vitest";
import { noteSchema } from "./noteSchema";
import { noteSlashMenuItems } from "./noteSlashMenu";

test("the slash menu offers a PDF after the other files, which adds a PDF block and opens its file panel", () => {
  const editor = BlockNoteEditor.create({ schema: noteSchema });
  const items = noteSlashMenuItems(editor, "A PDF shown in the note");
  const media = editor.dictionary.slash_menu.file.group;
  const titles = items.filter((item) => item.group === media).map((item) => item.title);
  expect(titles).toEqual(["Image", "Video", "Audio", "File", "PDF"]);
  // One group stays together in the menu.
  const groups = items.map((item) => item.group).filter((g, i, all) => g !== all[i - 1]);
  expect(new Set(groups).size).toBe(groups.length);

  items.find((item) => item.title === "PDF")!.onItemClick();
  const [block] = editor.document;
  expect(block?.type).toBe("pdf");
  expect(block?.props).toMatchObject({ url: "", name: "" });
  expect(editor.getExtension(FilePanelExtension)?.store.state).toBe(block?.id);
});
