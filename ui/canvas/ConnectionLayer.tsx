import { useViewportStore, ViewportPortal } from "@xyflow/react";
import { memo, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  connectionCurve,
  connectionHead,
  connectionSides,
  type Box,
  type ConnectionSides,
} from "./connectionGeometry";
import { nextArrow, type ConnectionArrow, type DrawnConnection } from "./connections";
import type { Rect } from "./region";

export interface ConnectionLayerProps {
  readonly connections: readonly DrawnConnection[];
  // A card's current box (the one being dragged or resized included).
  readonly boxOf: (id: string) => Box;
  // Only connections crossing this region are drawn (null: all).
  readonly region: Rect | null;
  readonly selectedId: string | null;
  readonly onSelect: (id: string) => void;
  readonly onLabel: (id: string, label: string) => void;
  readonly onArrow: (id: string, arrow: ConnectionArrow) => void;
  readonly onDelete: (id: string) => void;
  // Whether the only selected thing is this connection (its toolbar shows).
  readonly toolbar: boolean;
}

interface Placed {
  readonly drawn: DrawnConnection;
  readonly sides: ConnectionSides;
}

function crosses(a: Box, b: Box, region: Rect): boolean {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  const right = Math.max(a.x + a.width, b.x + b.width);
  const bottom = Math.max(a.y + a.height, b.y + b.height);
  return (
    x < region.x + region.width &&
    right > region.x &&
    y < region.y + region.height &&
    bottom > region.y
  );
}

// The connections of the open canvas, in the view's coordinates: one layer beneath the cards
// and one above, with their labels, the label editor and the toolbar of a lone selected
// connection. Pans move the layers with the cards at no cost; a drag redraws only the
// connections whose ends moved.
export function ConnectionLayer(props: ConnectionLayerProps) {
  const { connections, boxOf, region, selectedId } = props;
  const [editingId, setEditingId] = useState<string | null>(null);
  // A connection deleted while its label was edited takes its editor with it.
  const editing = editingId !== null && connections.some((c) => c.edge.id === editingId);
  const placed: Placed[] = [];
  for (const drawn of connections) {
    const a = boxOf(drawn.source.id);
    const b = boxOf(drawn.target.id);
    if (region !== null && !crosses(a, b, region) && drawn.edge.id !== selectedId) continue;
    placed.push({ drawn, sides: connectionSides(a, b, drawn.sideways) });
  }
  const beneath = placed.filter((entry) => entry.drawn.beneath);
  const above = placed.filter((entry) => !entry.drawn.beneath);
  const selected = placed.find((entry) => entry.drawn.edge.id === selectedId);
  const startEditing = (id: string) => {
    props.onSelect(id);
    setEditingId(id);
  };
  return (
    <ViewportPortal>
      {(
        [
          ["beneath", beneath],
          ["above", above],
        ] as const
      ).map(([layer, entries]) => (
        <svg key={layer} className={`connections connections--${layer}`} aria-hidden="true">
          {entries.map((entry) => (
            <ConnectionPath
              key={entry.drawn.edge.id}
              {...pathProps(entry, selectedId)}
              onSelect={props.onSelect}
              onEdit={startEditing}
            />
          ))}
        </svg>
      ))}
      {placed.map((entry) =>
        entry.drawn.edge.label !== undefined && entry.drawn.edge.id !== editingId ? (
          <ConnectionLabel
            key={entry.drawn.edge.id}
            id={entry.drawn.edge.id}
            label={entry.drawn.edge.label}
            {...connectionCurve(entry.sides).middle}
            selected={entry.drawn.edge.id === selectedId}
            beneath={entry.drawn.beneath}
            onSelect={props.onSelect}
            onEdit={startEditing}
          />
        ) : null,
      )}
      {editing && selected !== undefined && selected.drawn.edge.id === editingId ? (
        <LabelEditor
          key={editingId}
          initial={selected.drawn.edge.label ?? ""}
          at={connectionCurve(selected.sides).middle}
          onDone={(label) => {
            setEditingId(null);
            if (label !== null && label !== (selected.drawn.edge.label ?? "")) {
              props.onLabel(selected.drawn.edge.id, label);
            }
          }}
        />
      ) : null}
      {props.toolbar && selected !== undefined && !editing ? (
        <ConnectionToolbar
          drawn={selected.drawn}
          at={connectionCurve(selected.sides).middle}
          onEditLabel={() => setEditingId(selected.drawn.edge.id)}
          onArrow={props.onArrow}
          onDelete={props.onDelete}
        />
      ) : null}
    </ViewportPortal>
  );
}

function pathProps(entry: Placed, selectedId: string | null) {
  const { drawn, sides } = entry;
  return {
    id: drawn.edge.id,
    fromX: sides.from.x,
    fromY: sides.from.y,
    fromSide: sides.fromSide,
    toX: sides.to.x,
    toY: sides.to.y,
    toSide: sides.toSide,
    color: drawn.color,
    arrow: drawn.arrow,
    selected: drawn.edge.id === selectedId,
  };
}

interface PathProps {
  readonly id: string;
  readonly fromX: number;
  readonly fromY: number;
  readonly fromSide: ConnectionSides["fromSide"];
  readonly toX: number;
  readonly toY: number;
  readonly toSide: ConnectionSides["toSide"];
  readonly color: string | null;
  readonly arrow: ConnectionArrow;
  readonly selected: boolean;
  readonly onSelect: (id: string) => void;
  readonly onEdit: (id: string) => void;
}

// One connection: its curve, its heads, and a wider transparent stroke that takes the pointer.
// Props are plain values, so a connection whose ends did not move is not redrawn.
const ConnectionPath = memo(function ConnectionPath(props: PathProps) {
  const sides: ConnectionSides = {
    from: { x: props.fromX, y: props.fromY },
    fromSide: props.fromSide,
    to: { x: props.toX, y: props.toY },
    toSide: props.toSide,
  };
  const { path } = connectionCurve(sides);
  const color = props.color ?? "var(--ov-color-ink-faint)";
  return (
    <g className="connection" data-id={props.id} data-selected={props.selected} style={{ color }}>
      <path
        className="connection__hit nopan nodrag"
        d={path}
        onPointerDown={(event) => {
          if (event.button !== 0) return;
          // The press belongs to the line: no band selection starts under it.
          event.stopPropagation();
        }}
        onClick={(event) => {
          event.stopPropagation();
          props.onSelect(props.id);
        }}
        onDoubleClick={(event) => {
          event.stopPropagation();
          props.onEdit(props.id);
        }}
      />
      <path className="connection__line" d={path} />
      {props.arrow !== "none" ? (
        <path className="connection__head" d={connectionHead(sides.to, sides.toSide)} />
      ) : null}
      {props.arrow === "both" ? (
        <path className="connection__head" d={connectionHead(sides.from, sides.fromSide)} />
      ) : null}
    </g>
  );
});

interface LabelProps {
  readonly id: string;
  readonly label: string;
  readonly x: number;
  readonly y: number;
  readonly selected: boolean;
  readonly beneath: boolean;
  readonly onSelect: (id: string) => void;
  readonly onEdit: (id: string) => void;
}

const ConnectionLabel = memo(function ConnectionLabel(props: LabelProps) {
  return (
    <div
      className="connection-label nopan nodrag"
      data-id={props.id}
      data-selected={props.selected}
      data-beneath={props.beneath}
      style={{ transform: `translate(${props.x}px, ${props.y}px) translate(-50%, -50%)` }}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={(event) => {
        event.stopPropagation();
        props.onSelect(props.id);
      }}
      onDoubleClick={(event) => {
        event.stopPropagation();
        props.onEdit(props.id);
      }}
    >
      {props.label}
    </div>
  );
});

// Keeps its children at screen size at the given point of the canvas, whatever the zoom.
function AtScreenSize({
  at,
  className,
  children,
}: {
  at: { x: number; y: number };
  className: string;
  children: React.ReactNode;
}) {
  const zoom = useViewportStore((state) => state.transform[2]);
  return (
    <div
      className={`${className} nopan nodrag nowheel`}
      style={{ transform: `translate(${at.x}px, ${at.y}px) scale(${1 / zoom})` }}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
    >
      {children}
    </div>
  );
}

// The one-line label editor: Enter or leaving the field commits, Escape cancels.
function LabelEditor({
  initial,
  at,
  onDone,
}: {
  initial: string;
  at: { x: number; y: number };
  onDone: (label: string | null) => void;
}) {
  const { t } = useTranslation("connections");
  const [value, setValue] = useState(initial);
  const input = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  const finish = (label: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(label);
  };
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  return (
    <AtScreenSize at={at} className="connection-editor">
      <input
        ref={input}
        className="connection-editor__input"
        aria-label={t("labelField")}
        placeholder={t("labelPlaceholder")}
        value={value}
        size={Math.max(6, value.length + 1)}
        onChange={(event) => setValue(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            finish(value);
          } else if (event.key === "Escape") {
            event.preventDefault();
            event.stopPropagation();
            finish(null);
          }
        }}
        onBlur={() => finish(value)}
      />
    </AtScreenSize>
  );
}

const ARROW_WORDS: Record<ConnectionArrow, string> = {
  end: "arrowEnd",
  both: "arrowBoth",
  none: "arrowNone",
};

function ConnectionToolbar({
  drawn,
  at,
  onEditLabel,
  onArrow,
  onDelete,
}: {
  drawn: DrawnConnection;
  at: { x: number; y: number };
  onEditLabel: () => void;
  onArrow: (id: string, arrow: ConnectionArrow) => void;
  onDelete: (id: string) => void;
}) {
  const { t } = useTranslation("connections");
  const id = drawn.edge.id;
  const arrowLabel = t(ARROW_WORDS[drawn.arrow]);
  return (
    <AtScreenSize at={at} className="connection-toolbar">
      <div role="toolbar" aria-label={t("toolbar")} className="connection-toolbar__bar">
        <button type="button" title={t("addLabelHint")} onClick={onEditLabel}>
          {drawn.edge.label !== undefined ? t("editLabel") : t("addLabel")}
        </button>
        <button
          type="button"
          title={t("arrowHint", { label: arrowLabel })}
          aria-label={arrowLabel}
          data-arrow={drawn.arrow}
          onClick={() => onArrow(id, nextArrow(drawn.arrow))}
        >
          <ArrowGlyph arrow={drawn.arrow} />
        </button>
        <button type="button" title={t("deleteHint")} onClick={() => onDelete(id)}>
          {t("delete")}
        </button>
      </div>
    </AtScreenSize>
  );
}

function ArrowGlyph({ arrow }: { arrow: ConnectionArrow }) {
  return (
    <svg width="28" height="12" viewBox="0 0 28 12" aria-hidden="true">
      <line x1="3" y1="6" x2="25" y2="6" stroke="currentColor" strokeWidth="2" />
      {arrow !== "none" ? <path d="M27,6 L20,2 L20,10 Z" fill="currentColor" /> : null}
      {arrow === "both" ? <path d="M1,6 L8,2 L8,10 Z" fill="currentColor" /> : null}
    </svg>
  );
}
