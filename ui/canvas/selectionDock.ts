import type { CanvasChild } from "../storage/records";
import { isCollapsed, isCollapsible } from "./cardKinds";

export interface DockEntries {
  // Collapse every selected collapsible card, or expand them all (none: no such entry).
  readonly collapse: "collapse" | "expand" | null;
  // A colour picker for the selected sections.
  readonly sectionColor: boolean;
}

export interface DockState {
  // The pointer's tool is the selection tool.
  selectionTool: boolean;
  // A card's text or name is open for editing.
  editing: boolean;
}

function kindOf(child: CanvasChild): string {
  return child.kind === "canvas" ? "folder" : child.xynode.type;
}

// A picture is an image card; a file card stays a file whatever it holds.
const NOT_ALONE = new Set(["folder", "file", "image", "section"]);
const BLOCKS_COLLAPSE = new Set(["blockNote", "file", "image", "folder"]);

// What the selection dock offers for `selection`, or null when it does not show (the tool bar
// shows instead). It shows with the selection tool, nothing being edited, a selection that is
// not a single folder, file, picture or section, holding a note, section or folder or more than
// one card; and only when it has an entry to offer. Collapse/expand is offered when no note,
// file, picture or folder is selected and some selected card can collapse: "collapse" when
// any of those is expanded, else "expand". The section colour is offered when sections but no
// notes, files, pictures or folders are selected.
export function dockEntries(
  selection: readonly CanvasChild[],
  state: DockState,
): DockEntries | null {
  if (!state.selectionTool || state.editing || selection.length === 0) return null;
  const kinds = selection.map(kindOf);
  if (selection.length === 1 && NOT_ALONE.has(kinds[0]!)) return null;
  const wanted =
    selection.length > 1 || kinds.some((kind) => ["blockNote", "section", "folder"].includes(kind));
  if (!wanted) return null;
  const blocked = kinds.some((kind) => BLOCKS_COLLAPSE.has(kind));
  const collapsible = blocked ? [] : selection.filter(isCollapsible);
  const collapse =
    collapsible.length === 0
      ? null
      : collapsible.some((child) => !isCollapsed(child))
        ? "collapse"
        : "expand";
  const sectionColor = !blocked && kinds.includes("section");
  if (collapse === null && !sectionColor) return null;
  return { collapse, sectionColor };
}
