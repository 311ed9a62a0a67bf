// The interface's one visual language: every colour, size, radius, shadow and duration the
// interface draws with that is not a card's own data colour. Components read these as CSS
// variables (`--ov-…`, written by themeVariables below) or through Mantine's theme (theme.ts);
// no style sheet writes a colour of its own. docs/THEME.md lists them.

export type ColorScheme = "light" | "dark";

// Colours per scheme. Both schemes have every key (a test holds them to it); the dark values
// take over when the theme preference selects dark.
export const COLORS = {
  light: {
    // The canvas behind the cards and its dot grid.
    canvas: "#f6f5f2",
    grid: "#d5d1c8",
    // Cards, toolbars, menus and panels.
    surface: "#ffffff",
    // Toolbars and menus floating over the canvas.
    raised: "#ffffff",
    // Wells inside a surface (a picture still loading, a file's page preview).
    sunken: "#f1f0ec",
    ink: "#1f1e1c",
    inkMuted: "#5f5b54",
    inkFaint: "#8a857c",
    border: "rgba(31, 30, 28, 0.10)",
    borderStrong: "rgba(31, 30, 28, 0.20)",
    // Selection, focus and the primary action.
    accent: "#3b5bdb",
    accentInk: "#ffffff",
    accentSoft: "rgba(59, 91, 219, 0.12)",
    hover: "rgba(59, 91, 219, 0.45)",
    focus: "#3b5bdb",
    danger: "#c92a2a",
    warningSurface: "#fff4e6",
    warningBorder: "#f59f00",
    // The glow of a card jumped to.
    reveal: "rgba(250, 176, 5, 0.7)",
    revealFaded: "rgba(250, 176, 5, 0)",
    // A folder's or section's default frame.
    frame: "#868e96",
    link: "#1864ab",
    // A text card without a colour of its own.
    textInk: "#2c2920",
    // Paper details of stickies (pins, clips, tape), the same on every paper colour.
    pin: "#d9480f",
    metal: "#7b8189",
    tape: "rgba(255, 255, 255, 0.55)",
    backdrop: "rgba(20, 20, 24, 0.28)",
  },
  dark: {
    canvas: "#18191b",
    grid: "#34363a",
    surface: "#242528",
    raised: "#2a2b2f",
    sunken: "#1e1f22",
    ink: "#ecebe8",
    inkMuted: "#b0ada6",
    inkFaint: "#858279",
    border: "rgba(255, 255, 255, 0.10)",
    borderStrong: "rgba(255, 255, 255, 0.20)",
    accent: "#91a7ff",
    accentInk: "#10131f",
    accentSoft: "rgba(145, 167, 255, 0.16)",
    hover: "rgba(145, 167, 255, 0.5)",
    focus: "#91a7ff",
    danger: "#ff8787",
    warningSurface: "#3b2a12",
    warningBorder: "#f59f00",
    reveal: "rgba(250, 176, 5, 0.75)",
    revealFaded: "rgba(250, 176, 5, 0)",
    frame: "#909296",
    link: "#74c0fc",
    textInk: "#d4d3d2",
    pin: "#ff6b3d",
    metal: "#9aa0a8",
    tape: "rgba(255, 255, 255, 0.45)",
    backdrop: "rgba(0, 0, 0, 0.5)",
  },
} as const satisfies Record<ColorScheme, Record<string, string>>;

export type ColorToken = keyof (typeof COLORS)["light"];

// The interface font: Inter (served from the program's own files), then the system's.
export const FONT_FAMILY =
  'Inter Variable, Inter, -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, ' +
  '"Helvetica Neue", Arial, "Noto Sans", sans-serif, "Apple Color Emoji", "Segoe UI Emoji"';
export const FONT_FAMILY_MONO =
  'ui-monospace, SFMono-Regular, "SF Mono", Menlo, Consolas, "Liberation Mono", monospace';

// Type scale in pixels, with the line height each size reads best at.
export const TYPE_SCALE = {
  xs: { size: 11, line: 1.4 },
  sm: { size: 12, line: 1.45 },
  md: { size: 14, line: 1.45 },
  lg: { size: 16, line: 1.4 },
  xl: { size: 20, line: 1.3 },
  xxl: { size: 28, line: 1.2 },
} as const;
export const FONT_WEIGHTS = { regular: 400, medium: 500, semibold: 600, bold: 700 } as const;

// Spacing steps in pixels.
export const SPACING = { xxs: 2, xs: 4, sm: 8, md: 12, lg: 16, xl: 24, xxl: 32 } as const;

// Corner radii in pixels; `pill` rounds any height fully.
export const RADII = { xs: 3, sm: 6, md: 10, lg: 14, xl: 20, pill: 999 } as const;

// Shadows: small and few layers, so a thousand cards still pan within a frame. `card` is a
// card at rest, `cardHover` under the pointer, `cardLifted` selected; `float` is a toolbar or
// menu over the canvas, `overlay` a dialog.
export const SHADOWS = {
  light: {
    card: "0 1px 2px rgba(31, 30, 28, 0.06), 0 1px 1px rgba(31, 30, 28, 0.04)",
    cardHover: "0 3px 8px rgba(31, 30, 28, 0.10), 0 1px 2px rgba(31, 30, 28, 0.06)",
    cardLifted: "0 6px 16px rgba(31, 30, 28, 0.12), 0 2px 4px rgba(31, 30, 28, 0.06)",
    paper: "0 1px 1px rgba(31, 30, 28, 0.08), 0 4px 8px -4px rgba(31, 30, 28, 0.18)",
    float: "0 8px 24px rgba(31, 30, 28, 0.12), 0 1px 3px rgba(31, 30, 28, 0.08)",
    overlay: "0 16px 48px rgba(31, 30, 28, 0.22)",
  },
  dark: {
    card: "0 1px 2px rgba(0, 0, 0, 0.4)",
    cardHover: "0 3px 8px rgba(0, 0, 0, 0.45)",
    cardLifted: "0 6px 16px rgba(0, 0, 0, 0.5)",
    paper: "0 1px 1px rgba(0, 0, 0, 0.3), 0 4px 8px -4px rgba(0, 0, 0, 0.5)",
    float: "0 8px 24px rgba(0, 0, 0, 0.5), 0 1px 3px rgba(0, 0, 0, 0.4)",
    overlay: "0 16px 48px rgba(0, 0, 0, 0.6)",
  },
} as const satisfies Record<ColorScheme, Record<string, string>>;

// Durations in milliseconds for what the interface animates on its own (hover, pop-ups,
// highlights); durations of canvas moves are fixed elsewhere. With reduced motion asked for,
// every one of them is 0 (theme.css).
export const MOTION = { instant: 80, fast: 120, base: 180, slow: 280, reveal: 1600 } as const;
export const EASING = {
  standard: "cubic-bezier(0.2, 0, 0, 1)",
  exit: "cubic-bezier(0.4, 0, 1, 1)",
} as const;

// Stacking of what floats over the canvas.
export const LAYERS = { toolbar: 10, menu: 20, page: 200, dialog: 300, tooltip: 400 } as const;

// "inkMuted" → "ink-muted".
function kebab(name: string): string {
  return name.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`);
}

// The CSS variables of the tokens: those the same in both schemes, and each scheme's own.
export function themeVariables(): {
  shared: Record<string, string>;
  light: Record<string, string>;
  dark: Record<string, string>;
} {
  const shared: Record<string, string> = {
    "--ov-font-family": FONT_FAMILY,
    "--ov-font-family-mono": FONT_FAMILY_MONO,
    "--ov-easing-standard": EASING.standard,
    "--ov-easing-exit": EASING.exit,
  };
  for (const [name, step] of Object.entries(TYPE_SCALE)) {
    shared[`--ov-font-size-${name}`] = `${step.size}px`;
    shared[`--ov-line-height-${name}`] = String(step.line);
  }
  for (const [name, weight] of Object.entries(FONT_WEIGHTS)) {
    shared[`--ov-font-weight-${name}`] = String(weight);
  }
  for (const [name, value] of Object.entries(SPACING)) shared[`--ov-space-${name}`] = `${value}px`;
  for (const [name, value] of Object.entries(RADII)) shared[`--ov-radius-${name}`] = `${value}px`;
  for (const [name, value] of Object.entries(MOTION)) shared[`--ov-motion-${name}`] = `${value}ms`;
  for (const [name, value] of Object.entries(LAYERS)) shared[`--ov-layer-${name}`] = String(value);
  const scheme = (colors: Record<string, string>, shadows: Record<string, string>) => {
    const variables: Record<string, string> = {};
    for (const [name, value] of Object.entries(colors)) {
      variables[`--ov-color-${kebab(name)}`] = value;
    }
    for (const [name, value] of Object.entries(shadows)) {
      variables[`--ov-shadow-${kebab(name)}`] = value;
    }
    return variables;
  };
  return {
    shared,
    light: scheme(COLORS.light, SHADOWS.light),
    dark: scheme(COLORS.dark, SHADOWS.dark),
  };
}
