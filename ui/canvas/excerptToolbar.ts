import type { CanvasChild } from "../storage/records";

// What the toolbar above a selection of excerpts offers: for fit sections (groups) their
// colour and lock; otherwise "Group", which wraps the selection in a section.
export type ExcerptToolbarKind = "fitSections" | "group";

function isFitSection(child: CanvasChild): boolean {
  return (
    child.kind !== "canvas" && child.xynode.type === "section" && child.xynode.data.fit === true
  );
}

// The toolbar above the selection, or null: with the selection tool, nothing being edited,
// and either every selected item a fit section or more than one card selected of which at
// least one is an excerpt.
export function excerptToolbarKind(
  selection: readonly CanvasChild[],
  state: { selectionTool: boolean; editing: boolean },
): ExcerptToolbarKind | null {
  if (!state.selectionTool || state.editing || selection.length === 0) return null;
  if (selection.every(isFitSection)) return "fitSections";
  const excerpt = selection.some(
    (child) => child.kind !== "canvas" && child.xynode.type === "excerpt",
  );
  return selection.length > 1 && excerpt ? "group" : null;
}
