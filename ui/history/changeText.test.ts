import i18next from "i18next";
import { beforeAll, describe, expect, test } from "vitest";
import history from "../locales/en/history.json";
import { changeText } from "./changeText";
import type { Change } from "./diffModel";

beforeAll(async () => {
  await i18next.init({
    lng: "en",
    resources: { en: { history } },
    interpolation: { escapeValue: false },
  });
});

const change = (key: string, label: string, values: Record<string, unknown> = {}): Change => ({
  kind: "text",
  key,
  label,
  values,
});

// The English table gives the engine's own sentences, so a change reads the same whichever
// side words it.
describe("changeText", () => {
  test.each([
    change("renamed", "Renamed “Plan” to “Plan B”", { from: "Plan", to: "Plan B" }),
    change("named", "Named “Plan”", { to: "Plan" }),
    change("itemCreated", "Sticky note created", { kind: "sticky" }),
    change("itemDeleted", "PDF deleted", { kind: "pdf" }),
    change("addedItem", "Added pdf excerpt “Quote”", { kind: "excerpt", title: "Quote" }),
    change("removedItem", "Removed sticky note “Buy milk”", { kind: "sticky", title: "Buy milk" }),
    change("changedKind", "Changed from folder to note", { from: "folder", to: "note" }),
    change("addedItemsInside", "Added 1 item inside “Trip”", { count: 1, title: "Trip" }),
    change("addedItemsInside", "Added 3 items inside “Trip”", { count: 3, title: "Trip" }),
    change("removedHighlights", "Removed 2 highlights in “Paper”", { count: 2, title: "Paper" }),
    change("movedBetween", "Moved from “Home” to “Trip”", { from: "Home", to: "Trip" }),
    // A key the table lacks: the engine's sentence as it came.
    change("restyledConnection", "Restyled connection “a” → “b”", { source: "a", target: "b" }),
  ])("$key: $label", (given) => {
    expect(changeText(i18next.t, given)).toBe(given.label);
  });

  test("a title that looks like a template stays as typed", () => {
    const title = "$t(kind.note) {{count}}";
    expect(changeText(i18next.t, change("edited", `Edited “${title}”`, { title }))).toBe(
      `Edited “${title}”`,
    );
  });
});
