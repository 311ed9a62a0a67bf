import { Handle, Position } from "@xyflow/react";
import { memo, type ComponentType } from "react";
import { useTranslation } from "react-i18next";

const SIDES = [
  ["top", Position.Top],
  ["right", Position.Right],
  ["bottom", Position.Bottom],
  ["left", Position.Left],
] as const;

// The four dots a connection is drawn from or dropped on. Every dot both starts and ends
// connections (the view runs in loose connection mode); the side is recorded on the
// connection as the dot's id.
function SideDotsView() {
  const { t } = useTranslation("connections");
  const title = t("dot");
  return (
    <>
      {SIDES.map(([side, position]) => (
        <Handle
          key={side}
          id={side}
          type="source"
          position={position}
          className="card-dot"
          title={title}
        />
      ))}
    </>
  );
}

const SideDots = memo(SideDotsView);

// A card view with the side dots drawn over it.
export function withSideDots<P extends object>(View: ComponentType<P>): ComponentType<P> {
  const WithDots = (props: P) => (
    <>
      <View {...props} />
      <SideDots />
    </>
  );
  WithDots.displayName = `WithSideDots(${View.displayName ?? View.name})`;
  return memo(WithDots) as unknown as ComponentType<P>;
}
