import type { PaletteCommand } from "../search/commands";

// What the canvas's palette commands do; the canvas supplies them.
export interface CanvasCommandActions {
  addNote(): void;
  addText(): void;
  addSticky(): void;
  addFolder(): void;
  // A new empty section at the view's centre.
  addSection(): void;
  wrapSelection(): void;
  toggleShortcuts(): void;
  arrowTool(): void;
  selectAll(): void;
  fitView(): void;
  zoomTo100(): void;
  openCanvas(id: string): void;
  undo(): void;
  redo(): void;
}

export interface CanvasCommandState {
  hasSelection: boolean;
  // The canvas above this one (inside a folder), or none at the home canvas.
  parent: { id: string; name: string } | undefined;
}

// The commands the search box's command mode offers while a canvas is open, in their order;
// `t` reads the search texts.
export function canvasCommands(
  t: (key: string, values?: Record<string, unknown>) => string,
  run: CanvasCommandActions,
  state: CanvasCommandState,
): PaletteCommand[] {
  const create = t("command.groupCreate");
  const view = t("command.groupCanvas");
  const edit = t("command.groupEdit");
  const { parent } = state;
  return [
    { id: "new-note", title: t("command.newNote"), group: create, run: run.addNote },
    { id: "new-text", title: t("command.newText"), group: create, run: run.addText },
    { id: "new-sticky", title: t("command.newSticky"), group: create, run: run.addSticky },
    { id: "new-folder", title: t("command.newFolder"), group: create, run: run.addFolder },
    { id: "new-section", title: t("command.newSection"), group: create, run: run.addSection },
    ...(state.hasSelection
      ? [
          {
            id: "wrap-in-section",
            title: t("command.wrapInSection"),
            group: t("command.groupSelection"),
            shortcut: "Ctrl+Shift+G",
            run: run.wrapSelection,
          },
        ]
      : []),
    {
      id: "shortcuts",
      title: t("command.shortcuts"),
      group: t("command.groupApp"),
      shortcut: "?",
      run: run.toggleShortcuts,
    },
    {
      id: "arrow-tool",
      title: t("command.drawArrow"),
      group: create,
      shortcut: "A",
      run: run.arrowTool,
    },
    { id: "select-all", title: t("command.selectAll"), group: view, run: run.selectAll },
    { id: "fit-view", title: t("command.fitView"), group: view, run: run.fitView },
    { id: "zoom-100", title: t("command.zoom100"), group: view, run: run.zoomTo100 },
    ...(parent === undefined
      ? []
      : [
          {
            id: "go-up",
            title: t("command.goUp", { name: parent.name }),
            group: view,
            run: () => run.openCanvas(parent.id),
          },
        ]),
    { id: "undo", title: t("command.undo"), group: edit, shortcut: "Ctrl+Z", run: run.undo },
    { id: "redo", title: t("command.redo"), group: edit, shortcut: "Ctrl+Shift+Z", run: run.redo },
  ];
}
