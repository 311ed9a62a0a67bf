import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test } from "vitest";

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const sheets = path.join(ui, "node_modules/@mantine/core/styles");

// Components drawn with another component's sheet besides (or instead of) their own.
const ALSO_NEEDS: Readonly<Record<string, readonly string[]>> = {
  Menu: ["Popover"],
  Popover: ["Popover"],
  TextInput: ["Input"],
  Textarea: ["Input"],
  Select: ["Input", "Combobox", "Popover", "ScrollArea"],
  ColorInput: ["Input", "ColorPicker", "Popover"],
  ColorPicker: ["ColorSwatch"],
};

function sourceFiles(dir: string): string[] {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    if (entry.name === "node_modules" || entry.name === "dist") return [];
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(full);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [full] : [];
  });
}

// A Mantine component without its style sheet is drawn as bare elements in the page's flow
// (a menu as a plain row below the window, a popover shifting the page).
test("every Mantine component the interface uses has its style sheet in the build", () => {
  const used = new Set<string>();
  for (const file of sourceFiles(ui)) {
    const text = fs.readFileSync(file, "utf8");
    for (const match of text.matchAll(/import\s*\{([^}]*)\}\s*from\s*"@mantine\/core"/g)) {
      for (const name of match[1]!.split(",")) {
        const component = name.trim().replace(/^type\s+/, "");
        if (/^[A-Z]/.test(component)) used.add(component);
      }
    }
  }
  const imported = fs.readFileSync(path.join(ui, "app/mantineStyles.ts"), "utf8");
  const missing: string[] = [];
  for (const component of used) {
    const needs = [component, ...(ALSO_NEEDS[component] ?? [])];
    for (const sheet of needs) {
      if (!fs.existsSync(path.join(sheets, `${sheet}.css`))) continue;
      if (!imported.includes(`"@mantine/core/styles/${sheet}.css"`)) {
        missing.push(`${component} needs ${sheet}.css`);
      }
    }
  }
  expect(used.has("Menu")).toBe(true);
  expect(missing).toEqual([]);
});
