import { describe, expect, test } from "vitest";
import { CommandRegistry, rankCommands } from "./commands";

const command = (title: string, group = "Canvas", keywords?: string[]) => ({
  id: title,
  title,
  group,
  keywords,
  run: () => undefined,
});

describe("rankCommands", () => {
  const commands = [
    command("Show tasks", "App"),
    command("New note", "Create"),
    command("Insert template: Weekly review", "Templates"),
    command("Zoom to fit"),
    command("Zoom to 100%"),
    command("Undo", "Edit", ["back"]),
  ];
  const titles = (query: string) => rankCommands(commands, query).map((c) => c.title);
  test.each([
    ["an empty query keeps every command in order", "", commands.map((c) => c.title)],
    ["a title start beats anything else", "new", ["New note"]],
    ["a word of the title, colons splitting words", "weekly", ["Insert template: Weekly review"]],
    ["inside the title or the group, keywords", "templ", ["Insert template: Weekly review"]],
    ["keywords count", "back", ["Undo"]],
    ["every word must match; ties keep their order", "zoom to", ["Zoom to fit", "Zoom to 100%"]],
    ["higher totals first", "zoom 100", ["Zoom to 100%"]],
    ["a word found nowhere lists nothing", "new xyzzy", []],
  ])("%s", (_name, query, expected) => {
    expect(titles(query)).toEqual(expected);
  });
  test("'new' ranks New note above a command that only holds the letters", () => {
    const ranked = rankCommands(
      [command("Show tasks", "App", ["renew"]), command("New note")],
      "new",
    );
    expect(ranked.map((c) => c.title)).toEqual(["New note", "Show tasks"]);
  });
});

describe("CommandRegistry", () => {
  test("lists every provider's commands; removing one keeps a later registration of its scope", () => {
    const registry = new CommandRegistry();
    const stopApp = registry.register("app", () => [command("Go to Home")]);
    const stopFirst = registry.register("canvas", () => [command("Zoom to fit")]);
    registry.register("canvas", () => [command("Zoom to 100%")]);
    expect(registry.commands().map((c) => c.title)).toEqual(["Go to Home", "Zoom to 100%"]);
    stopFirst(); // an earlier canvas's cleanup after the next canvas registered
    expect(registry.commands().map((c) => c.title)).toEqual(["Go to Home", "Zoom to 100%"]);
    stopApp();
    expect(registry.commands().map((c) => c.title)).toEqual(["Zoom to 100%"]);
  });
});
