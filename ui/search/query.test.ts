import { describe, expect, test } from "vitest";
import {
  chooseTag,
  commandQuery,
  hasSearchWords,
  markWords,
  partialTag,
  SEARCH_FILTERS,
  stepFilter,
  tagSuggestions,
} from "./query";

describe("the query's modes", () => {
  test.each([
    [">zoom", "zoom"],
    [">", ""],
    ["zoom", null],
    [" >zoom", null],
  ])("commandQuery(%j) is %j", (query, expected) => {
    expect(commandQuery(query)).toBe(expected);
  });

  test.each([
    ["#", ""],
    ["#Ide", "ide"],
    ["plans #ide", "ide"],
    ["plans #idea ", null],
    ["plans#ide", null],
    ["plans", null],
  ])("partialTag(%j) is %j", (query, expected) => {
    expect(partialTag(query)).toBe(expected);
  });

  test.each([
    ["ideas", true],
    ["#idea", false],
    ["#idea ideas", true],
    ["# ", true],
    ["  ", false],
  ])("hasSearchWords(%j) is %j", (query, expected) => {
    expect(hasSearchWords(query)).toBe(expected);
  });
});

describe("tags", () => {
  const tags = ["idea", "ideas", "idle", "plan", "i1", "i2", "i3", "i4", "i5", "i6"].map((tag) => ({
    tag,
    count: 1,
  }));
  test("suggestions start with the partial, leave out the tag itself and stop at 8", () => {
    expect(tagSuggestions(tags, "idea").map((t) => t.tag)).toEqual(["ideas"]);
    expect(tagSuggestions(tags, "i")).toHaveLength(8);
    expect(tagSuggestions(tags, "x")).toEqual([]);
  });
  test("choosing one replaces the partial by the tag and a space", () => {
    expect(chooseTag("plans #ide", "ideas")).toBe("plans #ideas ");
    expect(chooseTag("#", "plan")).toBe("#plan ");
  });
});

test("Tab and Shift Tab cycle through the filters", () => {
  const last = SEARCH_FILTERS.length - 1;
  expect(stepFilter(0, 1)).toBe(1);
  expect(stepFilter(last, 1)).toBe(0);
  expect(stepFilter(0, -1)).toBe(last);
});

describe("markWords", () => {
  test.each([
    ["marks every occurrence, case ignored", "Plan the plan", "plan", "[Plan] the [plan]"],
    ["joins touching and overlapping words", "sunflower", "sun flow", "[sunflow]er"],
    ["tag filters and nothing typed mark nothing", "a #plan", "#plan", "a #plan"],
    ["no match", "abc", "x", "abc"],
  ])("%s", (_name, text, query, expected) => {
    const drawn = markWords(text, query)
      .map((run) => (run.marked ? `[${run.text}]` : run.text))
      .join("");
    expect(drawn).toBe(expected);
  });
});
