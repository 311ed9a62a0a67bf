// @vitest-environment jsdom
import { describe, expect, test } from "vitest";
import { isEditableTarget } from "./useCanvasKeys";

describe("isEditableTarget", () => {
  const make = (html: string) => {
    document.body.innerHTML = html;
    return document.body.firstElementChild;
  };

  test.each([
    ["<input />", true],
    ["<textarea></textarea>", true],
    ["<select></select>", true],
    ["<div contenteditable='true'></div>", true],
    ["<button>Undo</button>", false],
    ["<div></div>", false],
  ])("%s → %s", (html, expected) => {
    const element = make(html) as HTMLElement;
    // jsdom does not compute isContentEditable; mirror the attribute as a browser would.
    if (element.getAttribute("contenteditable") === "true") {
      Object.defineProperty(element, "isContentEditable", { value: true });
    }
    expect(isEditableTarget(element)).toBe(expected);
  });

  test("a target that is not an element is not editable", () => {
    expect(isEditableTarget(window)).toBe(false);
    expect(isEditableTarget(null)).toBe(false);
  });
});
