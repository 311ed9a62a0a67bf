import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, test } from "vitest";
import { luminance } from "../canvas/cardColors";
import { COLORS, SHADOWS, themeVariables, type ColorScheme } from "./tokens";
import { resolveCssVariables, THEME } from "./theme";

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

function contrast(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (light + 0.05) / (dark + 0.05);
}

function styleSheets(dir: string): string[] {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    if (entry.name === "node_modules" || entry.name === "dist") return [];
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return styleSheets(full);
    return /\.(css|tsx?)$/.test(entry.name) ? [full] : [];
  });
}

describe("theme tokens", () => {
  test("the dark scheme has every colour and shadow of the light one, and no other", () => {
    expect(Object.keys(COLORS.dark).sort()).toEqual(Object.keys(COLORS.light).sort());
    expect(Object.keys(SHADOWS.dark).sort()).toEqual(Object.keys(SHADOWS.light).sort());
  });

  // Text the user must read, on every background it is drawn on (WCAG AA: 4.5:1).
  const READ: [ink: keyof typeof COLORS.light, on: keyof typeof COLORS.light][] = [
    ["ink", "surface"],
    ["ink", "canvas"],
    ["ink", "raised"],
    ["ink", "sunken"],
    ["inkMuted", "surface"],
    ["inkMuted", "canvas"],
    ["inkMuted", "raised"],
    ["inkMuted", "sunken"],
    ["accentInk", "accent"],
    ["link", "surface"],
    ["danger", "surface"],
    ["ink", "warningSurface"],
  ];
  test.each(
    (["light", "dark"] as ColorScheme[]).flatMap((scheme) => READ.map((pair) => [scheme, ...pair])),
  )("%s: %s on %s reads at 4.5:1 or more", (scheme, ink, on) => {
    const colors = COLORS[scheme as ColorScheme];
    expect(
      contrast(colors[ink as keyof typeof colors], colors[on as keyof typeof colors]),
    ).toBeGreaterThanOrEqual(4.5);
  });

  test("focus rings and the accent stand out from the canvas and the cards (3:1)", () => {
    for (const scheme of ["light", "dark"] as const) {
      for (const on of ["canvas", "surface", "raised"] as const) {
        expect(contrast(COLORS[scheme].focus, COLORS[scheme][on])).toBeGreaterThanOrEqual(3);
        expect(contrast(COLORS[scheme].accent, COLORS[scheme][on])).toBeGreaterThanOrEqual(3);
      }
    }
  });

  test("Mantine's variables carry every token in both schemes", () => {
    const resolved = resolveCssVariables(THEME as never);
    const { shared, light, dark } = themeVariables();
    expect(resolved.variables).toMatchObject(shared);
    expect(resolved.light).toMatchObject(light);
    expect(resolved.dark).toMatchObject(dark);
    expect(Object.keys(light).sort()).toEqual(Object.keys(dark).sort());
  });

  // A misspelt variable silently falls back to nothing: a card without a background.
  test("every token variable a style sheet or component reads exists", () => {
    const { shared, light } = themeVariables();
    const known = new Set([...Object.keys(shared), ...Object.keys(light)]);
    const unknown: string[] = [];
    for (const file of styleSheets(ui)) {
      const text = fs.readFileSync(file, "utf8");
      for (const match of text.matchAll(/var\((--ov-[a-z0-9-]+)/g)) {
        if (!known.has(match[1]!)) unknown.push(`${path.relative(ui, file)}: ${match[1]}`);
      }
    }
    expect(unknown).toEqual([]);
  });
});
