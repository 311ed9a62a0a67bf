import { SegmentedControl, Text, UnstyledButton } from "@mantine/core";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import {
  foldUnchanged,
  lineMarkers,
  lineNumbers,
  sideSegments,
  splitRows,
  type BlockDiffEntry,
  type BlockLine,
  type TextSegment,
} from "./diffModel";
import { DIFF_LAYOUT_KEY, readDiffLayout } from "./historyModel";

// Below this width the view keeps to one column.
const SPLIT_MIN_WIDTH = 560;

// Text segments with added words marked as inserted and removed words as deleted.
export function Segments({ segments }: { segments: readonly TextSegment[] }) {
  return (
    <>
      {segments.map((segment, index) =>
        segment.change === "added" ? (
          <ins key={index} className="diff-added">
            {segment.value}
          </ins>
        ) : segment.change === "removed" ? (
          <del key={index} className="diff-removed">
            {segment.value}
          </del>
        ) : (
          <span key={index}>{segment.value}</span>
        ),
      )}
    </>
  );
}

function LineText({
  line,
  marker,
  children,
}: {
  line: BlockLine;
  marker: string;
  children?: ReactNode;
}) {
  return (
    <span
      className="diff-line__text"
      data-heading={line.type === "heading" ? "true" : undefined}
      style={{ paddingLeft: line.depth * 16 }}
    >
      {marker}
      {children ?? (line.text === "" ? `(${line.type})` : line.text)}
    </span>
  );
}

// A note's block diff: line numbers, markers, unchanged runs folded, unified or split.
export function BlockDiff({ entries }: { entries: readonly BlockDiffEntry[] }) {
  const { t } = useTranslation("history");
  const frame = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(SPLIT_MIN_WIDTH);
  const [layout, setLayout] = useState(() =>
    readDiffLayout(window.localStorage.getItem(DIFF_LAYOUT_KEY)),
  );
  const [open, setOpen] = useState<ReadonlySet<number>>(new Set());
  useEffect(() => {
    const element = frame.current;
    if (element === null) return;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const wide = width >= SPLIT_MIN_WIDTH;
  const split = wide && layout === "split";
  const numbers = lineNumbers(entries);
  const newMarkers = lineMarkers(entries.map((entry) => entry.line));
  const oldMarkers = lineMarkers(entries.map((entry) => entry.previous ?? entry.line));
  const rows = foldUnchanged(entries, 2, open);

  const side = (index: number, which: "old" | "new", key: string) => {
    const entry = entries[index]!;
    const line = which === "old" ? (entry.previous ?? entry.line) : entry.line;
    const change =
      entry.change === "edited" ? "edited" : entry.change === "same" ? "same" : entry.change;
    const number = which === "old" ? numbers[index]!.old : numbers[index]!.new;
    const sign = entry.change === "added" ? "+" : entry.change === "removed" ? "−" : " ";
    return (
      <div key={key} className="diff-line" data-change={change} data-side={which}>
        <span className="diff-line__number">{number ?? ""}</span>
        <span className="diff-line__sign">{sign}</span>
        <LineText line={line} marker={(which === "old" ? oldMarkers : newMarkers)[index]!}>
          {entry.segments !== undefined ? (
            <Segments segments={sideSegments(entry.segments, which)} />
          ) : undefined}
        </LineText>
      </div>
    );
  };

  const fold = (start: number, count: number) => (
    <UnstyledButton
      key={`fold-${start}`}
      className="diff-fold"
      onClick={() => setOpen(new Set([...open, start]))}
    >
      {t("unchangedBlocks", { count })}
    </UnstyledButton>
  );

  const body = rows.map((row) => {
    if (row.kind === "fold") return fold(row.start, row.count);
    const entry = entries[row.index]!;
    if (split) return null;
    if (entry.change === "edited") {
      return [side(row.index, "old", `o${row.index}`), side(row.index, "new", `n${row.index}`)];
    }
    return side(row.index, entry.change === "removed" ? "old" : "new", `l${row.index}`);
  });

  let splitBody: ReactNode = null;
  if (split) {
    const visible = new Set(rows.flatMap((row) => (row.kind === "line" ? [row.index] : [])));
    // Unchanged lines stand on both sides with one index: a run of hidden ones is one fold.
    const folds = new Map(
      rows.flatMap((row) => (row.kind === "fold" ? [[row.start, row.count] as const] : [])),
    );
    splitBody = splitRows(entries).map((row, at) => {
      const index = row.left ?? row.right!;
      if (row.left === row.right && !visible.has(index)) {
        const count = folds.get(index);
        return count === undefined ? null : fold(index, count);
      }
      return (
        <div key={at} className="diff-split-row">
          <div className="diff-split-cell">
            {row.left !== null ? side(row.left, "old", "l") : null}
          </div>
          <div className="diff-split-cell">
            {row.right !== null ? side(row.right, "new", "r") : null}
          </div>
        </div>
      );
    });
  }

  return (
    <div ref={frame} className="block-diff" data-testid="block-diff">
      <div className="block-diff__layout">
        <Text size="xs" c="dimmed">
          {t("diffLayout")}
        </Text>
        <SegmentedControl
          size="xs"
          value={split ? "split" : "unified"}
          disabled={!wide}
          onChange={(value) => {
            const next = value === "split" ? "split" : "unified";
            setLayout(next);
            window.localStorage.setItem(DIFF_LAYOUT_KEY, next);
          }}
          data={[
            { value: "unified", label: t("unified") },
            { value: "split", label: t("split") },
          ]}
        />
        {!wide ? (
          <Text size="xs" c="dimmed">
            {t("tooNarrow")}
          </Text>
        ) : null}
      </div>
      {split ? splitBody : body}
    </div>
  );
}
