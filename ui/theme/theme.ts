import { createTheme, Menu, type CSSVariablesResolver } from "@mantine/core";
import {
  FONT_FAMILY,
  FONT_FAMILY_MONO,
  FONT_WEIGHTS,
  MOTION,
  RADII,
  SPACING,
  themeVariables,
  TYPE_SCALE,
} from "./tokens";

const px = (value: number) => `${value}px`;

// Mantine's components drawn in the interface's tokens: font, sizes, radii, the accent colour
// and the focus ring shown on keyboard focus only.
export const THEME = createTheme({
  fontFamily: FONT_FAMILY,
  fontFamilyMonospace: FONT_FAMILY_MONO,
  headings: {
    fontFamily: FONT_FAMILY,
    fontWeight: String(FONT_WEIGHTS.semibold),
  },
  fontSizes: {
    xs: px(TYPE_SCALE.sm.size),
    sm: px(TYPE_SCALE.md.size - 1),
    md: px(TYPE_SCALE.md.size),
    lg: px(TYPE_SCALE.lg.size),
    xl: px(TYPE_SCALE.xl.size),
  },
  spacing: {
    xs: px(SPACING.sm),
    sm: px(SPACING.md),
    md: px(SPACING.lg),
    lg: px(SPACING.xl),
    xl: px(SPACING.xxl),
  },
  radius: {
    xs: px(RADII.xs),
    sm: px(RADII.sm),
    md: px(RADII.md),
    lg: px(RADII.lg),
    xl: px(RADII.xl),
  },
  defaultRadius: "md",
  // Indigo's shades 8 and 3 are the accent tokens of the light and dark schemes; text on a
  // filled control takes black or white, whichever reads.
  primaryColor: "indigo",
  primaryShade: { light: 8, dark: 3 },
  autoContrast: true,
  focusRing: "auto",
  respectReducedMotion: true,
  cursorType: "pointer",
  shadows: {
    xs: "var(--ov-shadow-card)",
    sm: "var(--ov-shadow-card-hover)",
    md: "var(--ov-shadow-float)",
    lg: "var(--ov-shadow-float)",
    xl: "var(--ov-shadow-overlay)",
  },
  components: {
    // Mantine's focus placeholder is an unnamed focusable element inside role="menu", which
    // assistive technology reads as a broken menu; without it a menu opened from the keyboard
    // focuses its first entry.
    Menu: Menu.extend({ defaultProps: { withInitialFocusPlaceholder: false } }),
  },
  other: { motion: MOTION },
});

// Writes every token as a CSS variable for both schemes, and points Mantine's own body and text
// colours at them, so Mantine's components and the interface's style sheets agree.
export const resolveCssVariables: CSSVariablesResolver = () => {
  const { shared, light, dark } = themeVariables();
  const mantine = {
    "--mantine-color-body": "var(--ov-color-surface)",
    "--mantine-color-text": "var(--ov-color-ink)",
    "--mantine-color-dimmed": "var(--ov-color-ink-muted)",
    "--mantine-color-default-border": "var(--ov-color-border-strong)",
  };
  return {
    variables: shared,
    light: { ...light, ...mantine },
    dark: { ...dark, ...mantine },
  };
};
