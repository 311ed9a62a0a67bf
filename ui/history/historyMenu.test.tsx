// @vitest-environment jsdom
import { MantineProvider } from "@mantine/core";
import i18next from "i18next";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { initReactI18next } from "react-i18next";
import { afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { ContextMenu } from "../canvas/ContextMenu";
import canvas from "../locales/en/canvas.json";
import history from "../locales/en/history.json";
import type { CanvasChild } from "../storage/records";
import { HistoryContext, type OpenHistory } from "./historyContext";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

beforeAll(async () => {
  window.matchMedia ??= ((query: string) => ({
    matches: false,
    media: query,
    onchange: null,
    addEventListener: () => {},
    removeEventListener: () => {},
    addListener: () => {},
    removeListener: () => {},
    dispatchEvent: () => false,
  })) as unknown as typeof window.matchMedia;
  await i18next.use(initReactI18next).init({
    lng: "en",
    resources: { en: { canvas, history } },
    interpolation: { escapeValue: false },
  });
});

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

const card = (id: string, type: string, data: Record<string, unknown> = {}): CanvasChild => ({
  id,
  name: "",
  kind: "node",
  parentId: "root",
  xynode: { id, type, position: { x: 0, y: 0 }, data },
});

function render(selection: CanvasChild[], open: OpenHistory | null) {
  const container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  const noop = () => undefined;
  act(() =>
    root!.render(
      <MantineProvider>
        <HistoryContext.Provider value={open}>
          <ContextMenu
            state={{ x: 10, y: 10, mode: "menu" }}
            bounds={{ left: 0, top: 0, width: 1200, height: 900 }}
            selection={selection}
            canvasId="root"
            run={noop}
            onMode={noop}
            onDuplicate={noop}
            onDelete={noop}
            onPutInFolder={noop}
            onWrapInSection={noop}
            onClose={noop}
          />
        </HistoryContext.Provider>
      </MantineProvider>,
    ),
  );
  return container.querySelector<HTMLButtonElement>('[data-entry="history"]');
}

describe("the card menu's History entry", () => {
  test.each([
    ["one note", [card("a", "blockNote")], true],
    ["one sticky", [card("a", "sticky")], true],
    ["one PDF", [card("a", "file", { mimeType: "application/pdf" })], true],
    ["one other file", [card("a", "file", { mimeType: "image/png" })], false],
    ["one picture", [card("a", "image")], false],
    ["two notes", [card("a", "blockNote"), card("b", "blockNote")], false],
  ])("%s: offered %s", (_name, selection, offered) => {
    expect(render(selection, vi.fn()) !== null).toBe(offered);
  });

  test("opens that card's history", () => {
    const open = vi.fn<OpenHistory>();
    const entry = render([card("n1", "sticky")], open);
    expect(entry?.textContent).toBe("History");
    act(() => entry!.click());
    expect(open).toHaveBeenCalledWith("n1");
  });

  test("absent where no history panel can open", () => {
    expect(render([card("a", "blockNote")], null)).toBeNull();
  });
});
