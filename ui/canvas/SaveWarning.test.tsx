// @vitest-environment jsdom
import { MantineProvider } from "@mantine/core";
import i18next from "i18next";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { initReactI18next } from "react-i18next";
import { afterEach, beforeAll, describe, expect, test } from "vitest";
import canvas from "../locales/en/canvas.json";
import { SaveWarning } from "./SaveWarning";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

beforeAll(async () => {
  // Mantine reads the colour scheme through matchMedia, which jsdom lacks.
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
    resources: { en: { canvas } },
    interpolation: { escapeValue: false },
  });
});

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

function render(error: string | null, retry: () => Promise<unknown>) {
  const container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  act(() =>
    root!.render(
      <MantineProvider>
        <SaveWarning error={error} retry={retry} />
      </MantineProvider>,
    ),
  );
  return container;
}

describe("SaveWarning", () => {
  test("nothing shows while saves succeed", () => {
    const container = render(null, async () => null);
    expect(container.querySelector("[data-testid=save-warning]")).toBeNull();
    expect(container.querySelector("button")).toBeNull();
  });

  test("the failure, the reassurance and a Retry that reads Retrying… while it runs", async () => {
    let finish: () => void = () => {};
    let calls = 0;
    const container = render("  Disk full  ", () => {
      calls += 1;
      return new Promise<void>((resolve) => (finish = resolve));
    });
    expect(container.textContent).toContain("Recent changes aren't saved yet");
    expect(container.textContent).toContain("Disk full Keep this tab open: Orvane keeps trying.");
    const button = container.querySelector("button")!;
    expect(button.textContent).toBe("Retry");

    act(() => button.click());
    expect(calls).toBe(1);
    expect(button.textContent).toBe("Retrying…");
    expect(button.disabled).toBe(true);

    await act(async () => finish());
    expect(button.textContent).toBe("Retry");
  });

  test("a failed retry returns the button to Retry", async () => {
    const container = render("Disk full", () => Promise.reject(new Error("still failing")));
    const button = container.querySelector("button")!;
    await act(async () => button.click());
    expect(button.textContent).toBe("Retry");
  });
});
