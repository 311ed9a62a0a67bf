import { ColorPicker, Popover, Tooltip } from "@mantine/core";
import { IconColorPicker } from "@tabler/icons-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { STICKY_COLORS } from "./cardColors";

interface SwatchRowProps {
  colors: readonly string[];
  current: string | null;
  onPick(color: string): void;
  // Offers a free colour choice after the swatches.
  custom?: boolean;
  testId: string;
  // A swatch under the pointer (null: the pointer left the row), to show it before it is chosen.
  onPreview?: (color: string | null) => void;
}

const SIX_DIGIT_HEX = /^#[0-9a-f]{6}$/i;

// A free colour choice: a button opening a colour picker; the colour is taken when the pointer
// lets go of the picker (or a key moves it), not at every step of a drag.
function CustomColor({ current, onPick }: { current: string | null; onPick(color: string): void }) {
  const { t } = useTranslation("canvas");
  const [open, setOpen] = useState(false);
  const [value, setValue] = useState(
    current !== null && SIX_DIGIT_HEX.test(current) ? current : "#ffffff",
  );
  const label = t("cardToolbar.customColor");
  return (
    <Popover opened={open} onChange={setOpen} position="bottom" withArrow shadow="md" trapFocus>
      <Tooltip label={label} openDelay={350} events={{ hover: true, focus: true, touch: false }}>
        <Popover.Target>
          <button
            type="button"
            className="swatch swatch--custom"
            aria-label={label}
            data-testid="custom-color"
            onClick={() => setOpen((was) => !was)}
          >
            <IconColorPicker size={12} stroke={2} aria-hidden="true" />
          </button>
        </Popover.Target>
      </Tooltip>
      <Popover.Dropdown data-testid="color-picker">
        <ColorPicker
          format="hex"
          value={value}
          onChange={setValue}
          onChangeEnd={(color) => onPick(color.toLowerCase())}
          aria-label={label}
        />
      </Popover.Dropdown>
    </Popover>
  );
}

// A row of colour swatches; the current one is marked.
export function SwatchRow({
  colors,
  current,
  onPick,
  custom = false,
  testId,
  onPreview,
}: SwatchRowProps) {
  return (
    <div className="swatches" data-testid={testId} onMouseLeave={() => onPreview?.(null)}>
      {colors.map((color) => (
        <button
          key={color}
          type="button"
          className="swatch"
          style={{ background: color }}
          aria-label={color}
          aria-pressed={current?.toLowerCase() === color.toLowerCase()}
          data-color={color}
          onMouseEnter={() => onPreview?.(color)}
          onClick={() => onPick(color)}
        />
      ))}
      {custom ? <CustomColor current={current} onPick={onPick} /> : null}
    </div>
  );
}

// The eight sticky colours by name; the current one is marked unless a tint overrides it.
export function StickyColorRow({
  current,
  onPick,
  onPreview,
}: {
  current: string | null;
  onPick(name: string): void;
  // A colour under the pointer (null: the pointer left the row).
  onPreview?: (name: string | null) => void;
}) {
  const { t } = useTranslation("canvas");
  return (
    <div className="swatches" data-testid="sticky-colors" onMouseLeave={() => onPreview?.(null)}>
      {Object.entries(STICKY_COLORS).map(([name, hex]) => (
        <button
          key={name}
          type="button"
          className="swatch"
          style={{ background: hex }}
          aria-label={t(`stickyColors.${name}`)}
          aria-pressed={current === name}
          data-color={name}
          onMouseEnter={() => onPreview?.(name)}
          onClick={() => onPick(name)}
        />
      ))}
    </div>
  );
}
