import { Switch, Text, Tooltip } from "@mantine/core";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../bridge/errorMessage";
import { useBridge } from "../storage/useBridge";
import { rankCommands, type PaletteCommand } from "./commands";
import {
  chooseTag,
  commandQuery,
  hasSearchWords,
  markWords,
  partialTag,
  SEARCH_FILTERS,
  stepFilter,
  tagSuggestions,
} from "./query";
import "./search.css";

// One entry as search.entries gives it.
export interface SearchHit {
  id: string;
  kind: string;
  title: string;
  canvasId: string | null;
  path: string[];
  snippet?: string;
}

interface TagCount {
  tag: string;
  count: number;
}

// A row that can be chosen, in the order the arrow keys walk.
type Row =
  | { type: "command"; command: PaletteCommand }
  | { type: "tag"; tag: TagCount }
  | { type: "entry"; hit: SearchHit };

export interface SearchDialogProps {
  query: string;
  onQueryChange(query: string): void;
  // The open canvas, and its name when it is a folder (null on the home canvas).
  canvasId: string;
  folderName: string | null;
  commands(): PaletteCommand[];
  // Opens a result: a folder shown, a card revealed, a note opened over its canvas (`focus`).
  onOpenTarget(id: string, focus: boolean): void;
  onClose(): void;
}

// Keeps the latest answer of an engine request made from changing arguments; older answers
// that arrive late are dropped.
function useLatest<T>(
  request: (() => Promise<T>) | null,
  deps: unknown[],
): { value: T | null; error: string | null } {
  const [state, setState] = useState<{ value: T | null; error: string | null }>({
    value: null,
    error: null,
  });
  const sequence = useRef(0);
  useEffect(() => {
    const mine = ++sequence.current;
    if (request === null) {
      setState({ value: null, error: null });
      return;
    }
    request().then(
      (value) => {
        if (mine === sequence.current) setState({ value, error: null });
      },
      (error: unknown) => {
        if (mine === sequence.current) setState({ value: null, error: errorMessage(error) });
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
  return state;
}

// The search box: finds notes, folders and cards anywhere in the space (search.entries), with
// filters by kind (Tab and Shift Tab), a folder scope, "#" for tags and ">" for commands.
export function SearchDialog({
  query,
  onQueryChange,
  canvasId,
  folderName,
  commands,
  onOpenTarget,
  onClose,
}: SearchDialogProps) {
  const { t } = useTranslation("search");
  const client = useBridge();
  const [filterIndex, setFilterIndex] = useState(0);
  const [scoped, setScoped] = useState(false);
  const [active, setActive] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  const filter = SEARCH_FILTERS[filterIndex]!;
  const forCommands = commandQuery(query);
  const partial = forCommands === null ? partialTag(query) : null;
  const within = scoped && folderName !== null ? canvasId : undefined;
  const allCommands = useMemo(() => commands(), [commands]);

  const tags = useLatest<TagCount[]>(
    partial === null ? null : () => client.invoke<TagCount[]>("search.tags"),
    [client, partial === null],
  );
  const entries = useLatest<SearchHit[]>(
    forCommands !== null || filter.kinds === null
      ? null
      : () =>
          client.invoke<SearchHit[]>("search.entries", {
            query,
            cards: true,
            ...(filter.kinds!.length > 0 ? { kinds: filter.kinds } : {}),
            ...(within !== undefined ? { within } : {}),
          }),
    [client, query, filterIndex, within],
  );

  const sections: { heading: string | null; rows: Row[] }[] = [];
  if (forCommands !== null) {
    const ranked = rankCommands(allCommands, forCommands);
    sections.push({ heading: null, rows: ranked.map((command) => ({ type: "command", command })) });
  } else {
    if (partial !== null && tags.value !== null) {
      const rows: Row[] = tagSuggestions(tags.value, partial).map((tag) => ({ type: "tag", tag }));
      if (rows.length > 0) sections.push({ heading: t("tags"), rows });
    }
    const words = hasSearchWords(query);
    if (entries.value !== null && entries.value.length > 0) {
      sections.push({
        heading: !words && filter.id === "all" ? t("recentNotes") : t("results"),
        rows: entries.value.map((hit) => ({ type: "entry", hit })),
      });
    }
    if (query.trim() !== "" && !query.trimStart().startsWith("#")) {
      const best = rankCommands(allCommands, query).slice(0, 5);
      if (best.length > 0) {
        sections.push({
          heading: t("commands"),
          rows: best.map((command) => ({ type: "command", command })),
        });
      }
    }
  }
  const rows = sections.flatMap((section) => section.rows);
  const activeRow = Math.min(active, Math.max(0, rows.length - 1));
  useEffect(() => setActive(0), [query, filterIndex, scoped]);

  const empty = (): string => {
    if (forCommands !== null) return t("noCommand");
    if (filter.kinds === null) return t("studyFirst");
    if (query.trim() !== "" || filter.id !== "all" || within !== undefined) return t("nothing");
    return t("noNotes");
  };

  const choose = (row: Row | undefined, focus: boolean) => {
    if (row === undefined) return;
    if (row.type === "tag") {
      onQueryChange(chooseTag(query, row.tag.tag));
      input.current?.focus();
      return;
    }
    onClose();
    if (row.type === "command") {
      // After the box has closed, so the command acts on the canvas.
      setTimeout(() => row.command.run(), 0);
    } else {
      onOpenTarget(row.hit.id, focus && row.hit.kind === "note");
    }
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      onClose();
    } else if (event.key === "Tab") {
      event.preventDefault();
      setFilterIndex((index) => stepFilter(index, event.shiftKey ? -1 : 1));
    } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (rows.length === 0) return;
      const step = event.key === "ArrowDown" ? 1 : -1;
      setActive((activeRow + step + rows.length) % rows.length);
    } else if (event.key === "Enter") {
      event.preventDefault();
      choose(rows[activeRow], event.ctrlKey || event.metaKey);
    }
  };

  let index = 0;
  const rowView = (row: Row): ReactNode => {
    const mine = index++;
    const props = {
      key: `${row.type}:${row.type === "command" ? row.command.id : row.type === "tag" ? row.tag.tag : row.hit.id}`,
      className: mine === activeRow ? "search__row search__row--active" : "search__row",
      role: "option",
      "aria-selected": mine === activeRow,
      onMouseEnter: () => setActive(mine),
      onMouseDown: (event: React.MouseEvent) => event.preventDefault(),
      onClick: (event: React.MouseEvent) => choose(row, event.ctrlKey || event.metaKey),
      "data-testid": "search-row",
      "data-row": row.type,
    };
    if (row.type === "command") {
      return (
        <div {...props}>
          <span className="search__title">{row.command.title}</span>
          <span className="search__detail">{row.command.group}</span>
          {row.command.shortcut !== undefined ? (
            <kbd className="search__key">{row.command.shortcut}</kbd>
          ) : null}
        </div>
      );
    }
    if (row.type === "tag") {
      return (
        <div {...props}>
          <span className="search__title">#{row.tag.tag}</span>
          <span className="search__count">{row.tag.count}</span>
        </div>
      );
    }
    const { hit } = row;
    return (
      <div {...props} data-kind={hit.kind}>
        <KindIcon kind={hit.kind} />
        <span className="search__text">
          <span className="search__title">
            <Marked text={hit.title} query={query} />
          </span>
          {hit.path.length > 0 ? (
            <span className="search__detail">{hit.path.join(" / ")}</span>
          ) : null}
          {hit.snippet !== undefined ? (
            <span className="search__snippet">
              <Marked text={hit.snippet} query={query} />
            </span>
          ) : null}
        </span>
      </div>
    );
  };

  return (
    <div className="search-backdrop" onMouseDown={onClose} data-testid="search-dialog">
      <div
        className="search"
        role="dialog"
        aria-modal="true"
        aria-label={t("label")}
        onMouseDown={(event) => event.stopPropagation()}
      >
        <input
          ref={input}
          className="search__input"
          value={query}
          placeholder={t("placeholder")}
          aria-label={t("label")}
          onChange={(event) => onQueryChange(event.currentTarget.value)}
          onKeyDown={onKeyDown}
          spellCheck={false}
        />
        <div className="search__filters" role="tablist">
          {SEARCH_FILTERS.map((f, i) => (
            <button
              key={f.id}
              type="button"
              role="tab"
              aria-selected={i === filterIndex}
              className={i === filterIndex ? "search__filter search__filter--on" : "search__filter"}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => setFilterIndex(i)}
            >
              {t(`filters.${f.id}`)}
            </button>
          ))}
          {folderName !== null ? (
            <Tooltip label={t("scopeHint")}>
              <Switch
                size="xs"
                className="search__scope"
                checked={scoped}
                onChange={(event) => setScoped(event.currentTarget.checked)}
                label={t("scope", { name: folderName })}
              />
            </Tooltip>
          ) : null}
        </div>
        <div className="search__results" role="listbox" aria-label={t("results")}>
          {entries.error !== null ? (
            <Text size="sm" c="red" className="search__empty">
              {t("failed", { message: entries.error })}
            </Text>
          ) : rows.length === 0 ? (
            <Text size="sm" c="dimmed" className="search__empty" data-testid="search-empty">
              {empty()}
            </Text>
          ) : (
            sections.map((section, i) => (
              <div key={i} className="search__section">
                {section.heading !== null ? (
                  <div className="search__heading">{section.heading}</div>
                ) : null}
                {section.rows.map(rowView)}
              </div>
            ))
          )}
        </div>
        <div className="search__footer">
          <span>
            <kbd>Enter</kbd> {forCommands !== null ? t("keys.run") : t("keys.show")}
          </span>
          <span>
            <kbd>Ctrl Enter</kbd> {t("keys.openNote")}
          </span>
          <span>
            <kbd>Tab</kbd> {t("keys.filter")}
          </span>
          <span>
            <kbd>&gt;</kbd> <kbd>#</kbd> {t("keys.modes")}
          </span>
          <span>
            <kbd>Esc</kbd> {t("keys.close")}
          </span>
        </div>
      </div>
    </div>
  );
}

function Marked({ text, query }: { text: string; query: string }) {
  return (
    <>
      {markWords(text, query).map((run, i) =>
        run.marked ? <b key={i}>{run.text}</b> : <span key={i}>{run.text}</span>,
      )}
    </>
  );
}

// A small outline icon per kind of result.
function KindIcon({ kind }: { kind: string }) {
  const paths: Record<string, string> = {
    canvas: "M1.5 3.5h4.2l1.5 1.5h7.3v8h-13z",
    section: "M1.5 2.5h13v11h-13zM1.5 5.5h13",
    note: "M3.5 1.5h6l3 3v10h-9zM9.5 1.5v3h3M5.5 8h5M5.5 10.5h5",
    sticky: "M2.5 2.5h11v7l-4 4h-7zM13.5 9.5h-4v4",
    text: "M3 3.5h10M8 3.5v9.5",
    link: "M6.5 9.5l3-3M7 4.5l1.5-1.5a2.5 2.5 0 0 1 3.5 3.5L10.5 8M9 11.5l-1.5 1.5a2.5 2.5 0 0 1-3.5-3.5L5.5 8",
    file: "M3.5 1.5h6l3 3v10h-9zM9.5 1.5v3h3",
    image: "M1.5 2.5h13v11h-13zM1.5 11l4-4 3 3 2-2 4 4",
    excerpt: "M3 4.5h10M3 8h10M3 11.5h6M1.5 2v12",
  };
  return (
    <svg className="search__icon" viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
      <path
        d={paths[kind] ?? paths.file}
        fill="none"
        stroke="currentColor"
        strokeWidth="1.2"
        strokeLinejoin="round"
        strokeLinecap="round"
      />
    </svg>
  );
}
