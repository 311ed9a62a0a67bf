import type { NodeProps } from "@xyflow/react";
import { memo, useLayoutEffect, useRef, useState } from "react";
import { stickyLook } from "../cardColors";
import type { CardNode } from "../flowNodes";
import { CardTextEditor } from "./CardTextEditor";
import { canResize, CardResizer } from "./CardResizer";
import { nameWords } from "../nameWords";
import { LockBadge } from "./LockBadge";

const BULLET = "• ";

// The dated style prints the day, the short month and the weekday of the sticky's creation.
function datedParts(createdAt: unknown): { day: string; month: string; weekday: string } | null {
  if (typeof createdAt !== "number" || !Number.isFinite(createdAt)) return null;
  const date = new Date(createdAt);
  return {
    day: String(date.getDate()),
    month: date.toLocaleString("en-US", { month: "short" }).toUpperCase(),
    weekday: date.toLocaleString("en-US", { weekday: "long" }),
  };
}

// Lines starting with "• " read as a bullet list; other lines as paragraphs.
function StickyText({ text }: { text: string }) {
  const blocks: { list: boolean; lines: string[] }[] = [];
  for (const line of text.split("\n")) {
    const list = line.startsWith(BULLET);
    const last = blocks[blocks.length - 1];
    if (last !== undefined && last.list && list) last.lines.push(line.slice(BULLET.length));
    else blocks.push({ list, lines: [list ? line.slice(BULLET.length) : line] });
  }
  return (
    <>
      {blocks.map((block, index) =>
        block.list ? (
          <ul key={index}>
            {block.lines.map((line, lineIndex) => (
              <li key={lineIndex}>{line}</li>
            ))}
          </ul>
        ) : (
          <p key={index}>{block.lines[0] === "" ? "\u00a0" : block.lines[0]}</p>
        ),
      )}
    </>
  );
}

// One observer for every sticky's text box: the browser reports all the boxes laid out in a
// frame in one call, and reading their heights together costs one layout. (An observer per
// sticky read each box between other cards' updates: a layout per sticky when many appear.)
const overflowWatchers = new Map<Element, (more: boolean) => void>();
let overflowObserver: ResizeObserver | null = null;

function watchOverflow(element: HTMLElement, onChange: (more: boolean) => void): () => void {
  if (typeof ResizeObserver === "undefined") {
    onChange(element.scrollHeight > element.clientHeight + 1);
    return () => {};
  }
  overflowObserver ??= new ResizeObserver((entries) => {
    const read = entries.map(({ target }) => ({
      target,
      more: target.scrollHeight > target.clientHeight + 1,
    }));
    for (const { target, more } of read) overflowWatchers.get(target)?.(more);
  });
  overflowWatchers.set(element, onChange);
  // A box starts being observed with a report, so a new text is measured before it is painted.
  overflowObserver.observe(element);
  return () => {
    overflowWatchers.delete(element);
    overflowObserver?.unobserve(element);
  };
}

// The sticky's text when not editing. Text longer than the paper fades out at the bottom with a
// "…" mark, so it is plain there is more (the editor shows all of it).
function StickyTextBox({ text }: { text: string }) {
  const box = useRef<HTMLDivElement>(null);
  const [more, setMore] = useState(false);
  useLayoutEffect(() => {
    const element = box.current;
    if (element === null) return;
    return watchOverflow(element, setMore);
  }, [text]);
  return (
    <div className="sticky__body">
      <div ref={box} className="sticky__text" data-overflowing={more}>
        <StickyText text={text} />
      </div>
      {more ? (
        <span className="sticky__more" data-testid="sticky-more" aria-hidden="true">
          …
        </span>
      ) : null}
    </div>
  );
}

// A sticky: paper in its colour or tint, drawn in one of the ten styles.
function StickyCardView({ data, selected }: NodeProps<CardNode>) {
  const { child, editing } = data;
  const itemData = child.xynode.data;
  const look = stickyLook(itemData);
  const text = typeof itemData.text === "string" ? itemData.text : "";
  const dated = look.style === "dated" ? datedParts(itemData.createdAt) : null;
  return (
    <>
      <div
        className={`card card--sticky sticky--${look.style}`}
        data-selected={selected}
        data-kind="sticky"
        data-style={look.style}
        style={{
          background: look.background,
          color: look.ink,
          fontSize: look.fontSize,
          fontWeight: look.bold ? 600 : 400,
          textAlign: look.align,
        }}
      >
        {look.style === "taped" ? <span className="sticky__tape" /> : null}
        {look.style === "pinned" ? <span className="sticky__pin" /> : null}
        {look.style === "torn" || look.style === "dated" ? <span className="sticky__clip" /> : null}
        {dated !== null ? (
          <div className="sticky__date">
            <span className="sticky__day">{dated.day}</span>
            <span>{dated.month}</span>
            <span>{dated.weekday}</span>
          </div>
        ) : null}
        {editing ? (
          <CardTextEditor id={child.id} text={text} label={nameWords().sticky} />
        ) : (
          <StickyTextBox text={text} />
        )}
        {child.locked === true ? <LockBadge /> : null}
      </div>
      {selected && canResize(child, data.editing) ? <CardResizer child={child} /> : null}
    </>
  );
}

export const StickyCard = memo(StickyCardView);
