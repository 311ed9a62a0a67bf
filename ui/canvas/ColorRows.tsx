import { useTranslation } from "react-i18next";
import { STICKY_COLORS } from "./cardLook";

interface SwatchRowProps {
  colors: readonly string[];
  current: string | null;
  onPick(color: string): void;
  // Offers a free colour choice after the swatches.
  custom?: boolean;
  testId: string;
}

// A row of colour swatches; the current one is marked.
export function SwatchRow({ colors, current, onPick, custom = false, testId }: SwatchRowProps) {
  const { t } = useTranslation("canvas");
  return (
    <div className="swatches" data-testid={testId}>
      {colors.map((color) => (
        <button
          key={color}
          type="button"
          className="swatch"
          style={{ background: color }}
          aria-label={color}
          aria-pressed={current?.toLowerCase() === color.toLowerCase()}
          data-color={color}
          onClick={() => onPick(color)}
        />
      ))}
      {custom ? (
        <input
          type="color"
          className="swatch swatch--custom"
          aria-label={t("cardToolbar.customColor")}
          value={current !== null && /^#[0-9a-f]{6}$/i.test(current) ? current : "#ffffff"}
          onChange={(event) => onPick(event.currentTarget.value.toLowerCase())}
        />
      ) : null}
    </div>
  );
}

// The eight sticky colours by name; the current one is marked unless a tint overrides it.
export function StickyColorRow({
  current,
  onPick,
}: {
  current: string | null;
  onPick(name: string): void;
}) {
  const { t } = useTranslation("canvas");
  return (
    <div className="swatches" data-testid="sticky-colors">
      {Object.entries(STICKY_COLORS).map(([name, hex]) => (
        <button
          key={name}
          type="button"
          className="swatch"
          style={{ background: hex }}
          aria-label={t(`stickyColors.${name}`)}
          aria-pressed={current === name}
          data-color={name}
          onClick={() => onPick(name)}
        />
      ))}
    </div>
  );
}
