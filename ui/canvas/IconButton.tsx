import { ActionIcon, Tooltip, type ActionIconProps, type FloatingPosition } from "@mantine/core";
import type { Icon } from "@tabler/icons-react";
import { forwardRef, type ComponentPropsWithoutRef, type ReactNode } from "react";
import { ariaKeyShortcut, type Shortcut } from "./shortcuts";
import { isApplePlatform, shortcutLabel } from "./useCanvasKeys";

// What a tooltip says: the action, and its key written for this platform.
export function TooltipText({ label, shortcut }: { label: string; shortcut?: Shortcut }) {
  return (
    <span className="tooltip-text">
      <span>{label}</span>
      {shortcut !== undefined ? (
        <kbd className="tooltip-text__key">{shortcutLabel(shortcut, isApplePlatform())}</kbd>
      ) : null}
    </span>
  );
}

export interface IconButtonProps
  extends
    Omit<ComponentPropsWithoutRef<"button">, "children" | "color" | "style">,
    Pick<ActionIconProps, "size" | "radius" | "variant"> {
  // The action's name: the button's accessible name and the tooltip's text.
  label: string;
  icon?: Icon;
  // Drawn in place of an icon (a text size's letters).
  glyph?: ReactNode;
  shortcut?: Shortcut;
  // A toggle that is on (drawn pressed, announced as pressed).
  active?: boolean;
  tooltipPosition?: FloatingPosition;
  // No tooltip while something else (the button's own menu) shows the same.
  tooltipDisabled?: boolean;
  testId?: string;
}

// A tool or action drawn as its icon: named for assistive technology, with a tooltip giving its
// name and key, on hover and on keyboard focus. Forwards its ref and handlers, so a menu or
// pop-over can take it as its target.
export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  {
    label,
    icon: IconShape,
    glyph,
    shortcut,
    active,
    tooltipPosition = "top",
    tooltipDisabled = false,
    testId,
    size = "lg",
    radius = "md",
    variant,
    className,
    ...rest
  },
  ref,
) {
  const apple = isApplePlatform();
  const iconSize = size === "lg" ? 20 : size === "md" ? 18 : 16;
  return (
    <Tooltip
      label={<TooltipText label={label} shortcut={shortcut} />}
      position={tooltipPosition}
      openDelay={350}
      events={{ hover: true, focus: true, touch: false }}
      disabled={tooltipDisabled}
      withinPortal
    >
      <ActionIcon
        ref={ref}
        size={size}
        radius={radius}
        variant={variant ?? (active === true ? "light" : "subtle")}
        color={active === true ? undefined : "gray"}
        className={className === undefined ? "icon-button" : `icon-button ${className}`}
        aria-label={label}
        aria-pressed={active}
        aria-keyshortcuts={shortcut !== undefined ? ariaKeyShortcut(shortcut, apple) : undefined}
        data-testid={testId}
        data-active={active === true ? "true" : undefined}
        {...rest}
      >
        {IconShape !== undefined ? <IconShape size={iconSize} stroke={1.75} /> : glyph}
      </ActionIcon>
    </Tooltip>
  );
});
