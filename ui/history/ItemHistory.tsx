import {
  Button,
  Group,
  Loader,
  SegmentedControl,
  Stack,
  Text,
  UnstyledButton,
} from "@mantine/core";
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../bridge/errorMessage";
import { useBridge } from "../storage/useBridge";
import { BlockDiff, Segments } from "./DiffView";
import { lineCounts, textChangeOf, type Change, type ColorInfo } from "./diffModel";
import type { VersionRecord } from "./historyModel";
import { HistoryPreview } from "./HistoryPreview";
import { changeText } from "./changeText";

export interface ItemRevision {
  readonly version: VersionRecord | null;
  readonly createdAt: number;
  readonly exists: boolean;
  readonly item: {
    readonly id: string;
    readonly name: string;
    readonly kind: string;
    readonly xynode?: { readonly type: string; readonly data: Readonly<Record<string, unknown>> };
  } | null;
  readonly note: { readonly plainText?: string } | null;
  readonly changes: readonly Change[];
}

// The answer of history.item.
export interface ItemHistoryAnswer {
  readonly id: string;
  readonly kind: string;
  readonly title: string;
  readonly canRestore: boolean;
  readonly revisions: readonly ItemRevision[];
}

const SHOWN_CHANGES = 3;

const COPIED_MS = 1200;

// A colour of a change; one with a hex value copies it when clicked.
function Swatch({ color }: { color: ColorInfo }) {
  const { t } = useTranslation("history");
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const hex = color.hex;
  if (hex === null) {
    return <span className="swatch swatch--none" title={color.label} />;
  }
  return (
    <button
      type="button"
      className="swatch"
      style={{ background: hex }}
      aria-label={color.label}
      title={hex}
      onClick={(event) => {
        event.stopPropagation();
        void navigator.clipboard?.writeText(hex).then(() => setCopied(true));
      }}
    >
      {copied ? <span className="swatch__copied">{t("copied")}</span> : null}
    </button>
  );
}

function ChangeList({ changes }: { changes: readonly Change[] }) {
  const { t } = useTranslation("history");
  return (
    <ul className="change-list">
      {changes.map((change, index) => (
        <li key={index} data-kind={change.kind}>
          <span>{changeText(t, change)}</span>
          {change.detail !== undefined ? (
            <Text size="xs" c="dimmed">
              {change.detail}
            </Text>
          ) : null}
          {change.colors !== undefined ? (
            <span className="change-colors">
              <Swatch color={change.colors.from} />
              →
              <Swatch color={change.colors.to} />
            </span>
          ) : null}
        </li>
      ))}
    </ul>
  );
}

interface ItemHistoryProps {
  itemId: string;
  namedOnly: boolean;
  time(ms: number): string;
  onBack(): void;
  // Starts the restore of the item as it was in `revision`.
  onRestore(answer: ItemHistoryAnswer, revision: ItemRevision): void;
  // Bumped after each restore: the history is read again.
  reloadKey: number;
}

// One card's or folder's history: the versions in which it changed, newest first, and what it
// was in the chosen one.
export function ItemHistory(props: ItemHistoryProps) {
  const { itemId, namedOnly, time } = props;
  const { t } = useTranslation("history");
  const client = useBridge();
  const [answer, setAnswer] = useState<ItemHistoryAnswer | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState(0);
  const [expanded, setExpanded] = useState<ReadonlySet<number>>(new Set());
  const [tab, setTab] = useState<"changes" | "full">("changes");
  const requests = useRef(0);
  const rowsRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    requests.current += 1;
    const request = requests.current;
    setAnswer(null);
    setError(null);
    client.invoke<ItemHistoryAnswer>("history.item", { id: itemId }).then(
      (next) => {
        if (request !== requests.current) return;
        setAnswer(next);
        setSelected(0);
      },
      (failure: unknown) => {
        if (request === requests.current) setError(errorMessage(failure));
      },
    );
  }, [client, itemId, props.reloadKey]);

  const revisions = (answer?.revisions ?? []).filter(
    // "Now" stays: it is the state a named version would be compared with.
    (revision) => !namedOnly || revision.version === null || revision.version.reason === "manual",
  );
  const revision = revisions[Math.min(selected, revisions.length - 1)];
  const kindKey = answer === null ? "item" : answer.kind;
  const onKeyDown = useCallback(
    (event: KeyboardEvent) => {
      if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setSelected((at) => Math.max(0, Math.min(revisions.length - 1, at + step)));
      requestAnimationFrame(() =>
        rowsRef.current?.querySelector<HTMLElement>("[aria-pressed='true']")?.focus(),
      );
    },
    [revisions.length],
  );

  let content = null;
  if (revision !== undefined && answer !== null) {
    const textChange = textChangeOf(revision.changes);
    const others = revision.changes.filter((change) => change !== textChange);
    const isFolder = revision.item?.kind === "canvas";
    const isNote = revision.item?.xynode?.type === "blockNote";
    content = !revision.exists ? (
      <Stack gap={4} p="md">
        <Text fw={600}>{t("itemDeleted")}</Text>
        <Text size="sm" c="dimmed">
          {t("chooseEarlier")}
        </Text>
      </Stack>
    ) : isFolder ? (
      <div className="item-content item-content--folder">
        <HistoryPreview
          versionId={revision.version?.id ?? null}
          olderId={null}
          canvasId={itemId}
          onOpenCanvas={() => undefined}
          onOpenItem={() => undefined}
        />
        <div>
          <Text fw={600}>{t("whatChanged")}</Text>
          <ChangeList changes={revision.changes} />
        </div>
      </div>
    ) : isNote ? (
      <div className="item-content item-content--note">
        {textChange !== null ? (
          <SegmentedControl
            size="xs"
            value={tab}
            onChange={(value) => setTab(value === "full" ? "full" : "changes")}
            data={[
              { value: "changes", label: t("changesTab") },
              { value: "full", label: t("fullNote") },
            ]}
          />
        ) : null}
        {tab === "full" || textChange === null ? (
          <div className="note-full" data-testid="note-full">
            {revision.note?.plainText ?? ""}
          </div>
        ) : (
          <>
            {others.length > 0 ? (
              <>
                <Text fw={600} size="sm">
                  {t("otherChanges")}
                </Text>
                <ChangeList changes={others} />
              </>
            ) : null}
            {textChange.blocks !== undefined ? (
              <>
                <Text size="sm" c="dimmed">
                  {t("lineCounts", lineCounts(textChange.blocks))}
                </Text>
                <BlockDiff entries={textChange.blocks} />
              </>
            ) : textChange.diff !== undefined ? (
              <p className="text-diff" data-testid="text-diff">
                <Segments segments={textChange.diff} />
              </p>
            ) : null}
          </>
        )}
      </div>
    ) : (
      <div className="item-content item-content--card">
        <div className="history-card history-card--static" data-type={revision.item?.xynode?.type}>
          <span className="history-card__title">
            {String(revision.item?.xynode?.data.text ?? revision.item?.name ?? "")}
          </span>
        </div>
        <div>
          <Text fw={600}>{t("whatChanged")}</Text>
          <ChangeList changes={revision.changes} />
          {textChangeOf(revision.changes)?.diff !== undefined ? (
            <p className="text-diff" data-testid="text-diff">
              <Segments segments={textChangeOf(revision.changes)!.diff!} />
            </p>
          ) : null}
        </div>
      </div>
    );
  }

  return (
    <div className="history-item" data-testid="item-history">
      <div className="history-list">
        <Group justify="space-between" wrap="nowrap">
          <Stack gap={0}>
            <Text fw={600}>{t("itemHistory", { kind: answer?.kind ?? t("kind.item") })}</Text>
            <Text size="sm" c="dimmed" lineClamp={1}>
              {answer?.title ?? ""}
            </Text>
          </Stack>
          <Button size="compact-sm" variant="subtle" onClick={props.onBack}>
            {t("backToSpace")}
          </Button>
        </Group>
        {error !== null ? (
          <Text c="red">{error}</Text>
        ) : answer === null ? (
          <Text c="dimmed">{t("loading")}</Text>
        ) : revisions.every((entry) => entry.version === null) &&
          (namedOnly || revisions.length === 0) ? (
          <Text c="dimmed">
            {namedOnly && answer.revisions.length > 0
              ? t("noNamedItemHistory", { kind: kindKey.toLowerCase() })
              : t("noItemHistory")}
          </Text>
        ) : (
          <div ref={rowsRef} className="history-rows" onKeyDown={onKeyDown}>
            {revisions.map((entry, index) => {
              const open = expanded.has(index);
              const changes = open ? entry.changes : entry.changes.slice(0, SHOWN_CHANGES);
              return (
                <div
                  key={`${entry.version?.id ?? "now"}`}
                  className="history-revision"
                  data-selected={index === selected ? "true" : undefined}
                  data-testid="item-revision"
                  onClick={() => setSelected(index)}
                >
                  <button type="button" className="history-row" aria-pressed={index === selected}>
                    <span className="history-row__title">
                      {entry.version === null ? t("now") : time(entry.createdAt)}
                      {entry.version?.createdBy !== undefined
                        ? ` · ${entry.version.createdBy.name}`
                        : ""}
                    </span>
                  </button>
                  <ChangeList changes={changes} />
                  {entry.changes.length > SHOWN_CHANGES ? (
                    <UnstyledButton
                      className="history-link"
                      onClick={(event) => {
                        event.stopPropagation();
                        const next = new Set(expanded);
                        if (open) next.delete(index);
                        else next.add(index);
                        setExpanded(next);
                      }}
                    >
                      {open
                        ? t("showLess")
                        : t("andMore", { count: entry.changes.length - SHOWN_CHANGES })}
                    </UnstyledButton>
                  ) : null}
                </div>
              );
            })}
          </div>
        )}
      </div>
      <div className="history-item__content">
        {answer !== null &&
        answer.canRestore &&
        revision !== undefined &&
        revision.exists &&
        revision.version !== null ? (
          <Group justify="flex-end" p="xs">
            <Button
              variant="light"
              size="compact-sm"
              data-testid="restore-item"
              onClick={() => props.onRestore(answer, revision)}
            >
              {t("restoreItem")}
            </Button>
          </Group>
        ) : null}
        {loaderOr(answer === null && error === null, content)}
      </div>
    </div>
  );
}

function loaderOr(loading: boolean, content: React.ReactNode) {
  return loading ? <Loader size="sm" m="md" /> : content;
}
