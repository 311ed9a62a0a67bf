import { expect, test } from "vitest";
import { parseWikiHref, wikiHref } from "./wikiHref";

test.each([
  { id: "note-1", href: "#wiki/note-1" },
  { id: "a b/c?d#e", href: "#wiki/a%20b%2Fc%3Fd%23e" },
  { id: "Ünïcode 笔记", href: "#wiki/%C3%9Cn%C3%AFcode%20%E7%AC%94%E8%AE%B0" },
  { id: "keep-_.!~*'()", href: "#wiki/keep-_.!~*'()" },
])("wiki-link address of $id reads back", ({ id, href }) => {
  expect(wikiHref(id)).toBe(href);
  expect(parseWikiHref(href)).toBe(id);
});

test("a lone surrogate, which encodeURIComponent refuses, is written as U+FFFD", () => {
  expect(wikiHref("x\uD800y")).toBe("#wiki/x%EF%BF%BDy");
  expect(wikiHref("\uDC00")).toBe("#wiki/%EF%BF%BD");
});

test.each(["#wiki/", "#wiki/%E0%A4", "#wiki/%zz", "#wik/x", "https://x/#wiki/x", ""])(
  "%s is not a wiki-link address",
  (href) => expect(parseWikiHref(href)).toBeUndefined(),
);
