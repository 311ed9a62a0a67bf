// @vitest-environment jsdom
import { act, useRef } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { ImportedAsset } from "../storage/assets";
import { useCanvasDrop, type CanvasDropOptions } from "./useCanvasDrop";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const uploads = vi.hoisted(() => ({ fail: new Set<string>(), notices: new Map<string, string>() }));
vi.mock("../storage/assets", () => ({
  uploadAsset: (file: File): Promise<ImportedAsset> =>
    uploads.fail.has(file.name)
      ? Promise.reject(new Error(`${file.name} could not be added.`))
      : Promise.resolve({
          assetId: file.name,
          mimeType: file.type,
          fileName: file.name,
          size: 1,
          ...(uploads.notices.has(file.name) ? { notice: uploads.notices.get(file.name) } : {}),
        }),
}));

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

let root: Root | null = null;
let invoke: ReturnType<typeof vi.fn<Invoke>>;
let added: string[][];
let failures: string[];
let logged: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  // Failures are logged as well as shown.
  logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
  uploads.fail.clear();
  uploads.notices.clear();
  added = [];
  failures = [];
  invoke = vi.fn<Invoke>(async (command) =>
    command === "canvas.addFiles" ? { ids: ["c1", "c2"] } : { id: "link1" },
  );
});

afterEach(() => {
  logged.mockRestore();
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

function Harness() {
  const wrapper = useRef<HTMLDivElement>(null);
  const options: CanvasDropOptions = {
    canvasId: "root",
    wrapper,
    // Canvas units are screen units halved, so a wrong conversion shows.
    toFlow: ({ x, y }) => ({ x: x / 2, y: y / 2 }),
    visibleCenter: () => ({ x: 500, y: 400 }),
    invoke: (command, args) => invoke(command, args) as Promise<never>,
    onAdded: (ids) => added.push(ids),
    onError: (message) => failures.push(message),
    fallback: "Adding that to the canvas failed.",
    foldersRefused: "Folders can't be added to the canvas.",
  };
  useCanvasDrop(options);
  return (
    <div ref={wrapper} data-testid="canvas">
      <div className="pane" />
      <textarea />
    </div>
  );
}

function mount() {
  const container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
  act(() => root!.render(<Harness />));
}

// jsdom has no DataTransfer: a stand-in with the parts the hook reads.
function transfer(files: File[], data: Record<string, string> = {}, folders: string[] = []) {
  return {
    files,
    items: files.map((dropped) => ({
      kind: "file",
      webkitGetAsEntry: () => ({ isDirectory: folders.includes(dropped.name) }),
    })),
    types: [...(files.length > 0 ? ["Files"] : []), ...Object.keys(data)],
    getData: (type: string) => data[type] ?? "",
    dropEffect: "none",
  };
}

function fire(target: EventTarget, type: string, fields: Record<string, unknown>) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  for (const [key, value] of Object.entries(fields)) {
    Object.defineProperty(event, key, { value });
  }
  act(() => void target.dispatchEvent(event));
  return event;
}

async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

const file = (name: string) => new File(["x"], name, { type: "image/png" });
const pane = () => document.querySelector(".pane")!;

describe("useCanvasDrop", () => {
  test("dropped files: stored ones become cards at the drop point, a failed one is told", async () => {
    uploads.fail.add("b.png");
    mount();
    const over = fire(pane(), "dragover", { dataTransfer: transfer([file("a.png")]) });
    expect(over.defaultPrevented).toBe(true);
    const data = transfer([file("a.png"), file("b.png"), file("c.pdf")]);
    const drop = fire(pane(), "drop", { dataTransfer: data, clientX: 200, clientY: 100 });
    expect(drop.defaultPrevented).toBe(true);
    await settle();
    expect(invoke).toHaveBeenCalledTimes(1);
    const [command, args] = invoke.mock.calls[0]!;
    expect(command).toBe("canvas.addFiles");
    expect(args).toMatchObject({ canvasId: "root", at: { x: 100, y: 50 } });
    expect((args.files as ImportedAsset[]).map((f) => f.fileName)).toEqual(["a.png", "c.pdf"]);
    expect(added).toEqual([["c1", "c2"]]);
    expect(failures).toEqual(["b.png could not be added."]);
  });

  test("a file kept as a plain file is told after its card is made", async () => {
    uploads.notices.set(
      "b.png",
      "“b.png” could not be read as a picture, so it was added as a file.",
    );
    mount();
    const data = transfer([file("a.png"), file("b.png")]);
    fire(pane(), "drop", { dataTransfer: data, clientX: 200, clientY: 100 });
    await settle();
    const [, args] = invoke.mock.calls[0]!;
    // The notice is for the user, not part of the card.
    expect(args.files).toEqual([
      { assetId: "a.png", mimeType: "image/png", fileName: "a.png", size: 1 },
      { assetId: "b.png", mimeType: "image/png", fileName: "b.png", size: 1 },
    ]);
    expect(added).toEqual([["c1", "c2"]]);
    expect(failures).toEqual([
      "“b.png” could not be read as a picture, so it was added as a file.",
    ]);
  });

  test("a dropped folder is told, not uploaded; files beside it still are", async () => {
    mount();
    fire(pane(), "drop", { dataTransfer: transfer([file("Photos")], {}, ["Photos"]) });
    await settle();
    expect(invoke).not.toHaveBeenCalled();
    expect(failures).toEqual(["Folders can't be added to the canvas."]);
    const mixed = transfer([file("Photos"), file("a.png")], {}, ["Photos"]);
    fire(pane(), "drop", { dataTransfer: mixed, clientX: 0, clientY: 0 });
    await settle();
    const [, args] = invoke.mock.calls[0]!;
    expect((args.files as ImportedAsset[]).map((f) => f.fileName)).toEqual(["a.png"]);
  });

  test("pasted text becomes a note at the pointer; a note that cannot be stored takes its card back", async () => {
    const blocks = [{ type: "heading", content: "Plan" }];
    invoke.mockImplementation(async (command) =>
      command === "notes.markdownToBlocks"
        ? { blocks }
        : command === "canvas.addNote"
          ? { id: "n1" }
          : null,
    );
    mount();
    fire(pane(), "pointermove", { clientX: 40, clientY: 60 });
    fire(document.body, "paste", { clipboardData: transfer([], { "text/plain": "# Plan\nsoon" }) });
    await settle();
    expect(invoke.mock.calls).toEqual([
      ["notes.markdownToBlocks", { markdown: "# Plan\nsoon" }],
      ["canvas.addNote", { canvasId: "root", at: { x: 20, y: 30 } }],
      ["notes.save", { id: "n1", blocks }],
    ]);
    expect(added).toEqual([["n1"]]);

    invoke.mockClear();
    invoke.mockImplementation(async (command) => {
      if (command === "notes.save") throw new Error("The note is too long to keep.");
      return command === "notes.markdownToBlocks" ? { blocks } : { id: "n2" };
    });
    fire(document.body, "paste", { clipboardData: transfer([], { "text/plain": "more" }) });
    await settle();
    await settle();
    expect(invoke.mock.calls.map(([command]) => command)).toEqual([
      "notes.markdownToBlocks",
      "canvas.addNote",
      "notes.save",
      "canvas.removeItems",
    ]);
    expect(invoke.mock.calls[3]![1]).toEqual({ canvasId: "root", ids: ["n2"] });
    expect(added).toEqual([["n1"]]);
    expect(failures).toEqual(["The note is too long to keep."]);
  });

  test.each<[string, Record<string, string>, unknown]>([
    ["a uri list", { "text/uri-list": "# x\nhttps://a.example/" }, "https://a.example/"],
    ["plain text address", { "text/plain": " https://b.example " }, "https://b.example"],
  ])("a paste of %s; placed at the pointer, else near the view's centre", async (_n, data, url) => {
    mount();
    // First paste with the pointer away from the canvas, then with it over the canvas.
    fire(document.body, "paste", { clipboardData: transfer([], data) });
    fire(pane(), "pointermove", { clientX: 40, clientY: 60 });
    fire(document.body, "paste", { clipboardData: transfer([], data) });
    await settle();
    const link = { canvasId: "root", type: "link", data: { url, status: "loading" } };
    expect(invoke.mock.calls).toEqual([
      ["canvas.addCard", { ...link, center: { x: 500, y: 400 } }],
      ["canvas.addCard", { ...link, at: { x: 20, y: 30 } }],
    ]);
    expect(added).toEqual([["link1"], ["link1"]]);
  });

  test("left alone when editable, already handled, or the engine refuses", async () => {
    mount();
    const textarea = document.querySelector("textarea")!;
    fire(textarea, "drop", { dataTransfer: transfer([file("a.png")]) });
    textarea.focus();
    fire(document.body, "paste", { clipboardData: transfer([file("a.png")]) });
    textarea.blur();
    const handled = new Event("paste", { bubbles: true, cancelable: true });
    Object.defineProperty(handled, "clipboardData", { value: transfer([file("a.png")]) });
    handled.preventDefault();
    act(() => void document.body.dispatchEvent(handled));
    await settle();
    expect(invoke).not.toHaveBeenCalled();

    invoke.mockRejectedValueOnce({});
    fire(document.body, "paste", { clipboardData: transfer([file("a.png")]) });
    await settle();
    expect(failures).toEqual(["Adding that to the canvas failed."]);
    expect(logged).toHaveBeenCalled();
  });
});
