import {
  Button,
  Group,
  Modal,
  SegmentedControl,
  Stack,
  Switch,
  Text,
  TextInput,
  UnstyledButton,
} from "@mantine/core";
import { IconStarFilled } from "@tabler/icons-react";
import {
  Fragment,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
} from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../bridge/errorMessage";
import { useBridge } from "../storage/useBridge";
import { useFlushRegistry } from "../storage/useFlushRegistry";
import {
  batches,
  clockTime,
  contentCounts,
  countPairs,
  dayLabel,
  flatVersions,
  GROUPING_KEY,
  NAMED_ONLY_KEY,
  pairKey,
  readGrouping,
  readNamedOnly,
  sessionPair,
  sessionRows,
  shownCounts,
  versionTime,
  type ChangeCounts,
  type CountAnswer,
  type VersionList,
  type VersionRecord,
} from "./historyModel";
import { HistoryPreview, type PreviewAnswer } from "./HistoryPreview";
import { ItemHistory, type ItemHistoryAnswer, type ItemRevision } from "./ItemHistory";
import { RestoreDialog, type RestorePlan } from "./RestoreDialog";
import "./history.css";

// Counts are asked this many pairs at a time; the list updates after each answer.
const COUNT_BATCH = 5;
const NAME_LIMIT = 120;

type Mode =
  { kind: "space" } | { kind: "folder"; canvasId: string } | { kind: "item"; itemId: string };

interface HistoryPanelProps {
  // Opens on this card's history; absent: on the space's.
  itemId?: string;
  onClose(): void;
}

// The space's versions by day and session with their change counts, a read-only preview of
// the chosen one, folder and item histories, naming a version, and restores.
export function HistoryPanel(props: HistoryPanelProps) {
  const { t, i18n } = useTranslation("history");
  const client = useBridge();
  const flushes = useFlushRegistry();
  const locale = i18n.language;
  const time = useCallback((ms: number) => versionTime(ms, locale), [locale]);
  const [mode, setMode] = useState<Mode>(
    props.itemId !== undefined ? { kind: "item", itemId: props.itemId } : { kind: "space" },
  );
  const [grouping, setGrouping] = useState(() =>
    readGrouping(window.localStorage.getItem(GROUPING_KEY)),
  );
  const [namedOnly, setNamedOnly] = useState(() =>
    readNamedOnly(window.localStorage.getItem(NAMED_ONLY_KEY)),
  );
  const [list, setList] = useState<VersionList | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [counts, setCounts] = useState<ReadonlyMap<string, ChangeCounts>>(new Map());
  // null: "Current".
  const [selected, setSelected] = useState<number | null>(null);
  const [canvasId, setCanvasId] = useState("root");
  const [unfolded, setUnfolded] = useState<ReadonlySet<string>>(new Set());
  const [naming, setNaming] = useState(false);
  const [name, setName] = useState("");
  const [saveError, setSaveError] = useState<string | null>(null);
  const [plan, setPlan] = useState<RestorePlan | null>(null);
  const [reloads, setReloads] = useState(0);
  const listRequests = useRef(0);
  const rowsRef = useRef<HTMLDivElement>(null);

  const loadList = useCallback(
    (select?: number | null) => {
      listRequests.current += 1;
      const request = listRequests.current;
      setListError(null);
      return client
        .invoke<VersionList>("history.versions", namedOnly ? { namedOnly: true } : {})
        .then(
          (next) => {
            if (request !== listRequests.current) return;
            setList(next);
            if (select !== undefined) setSelected(select);
          },
          (failure: unknown) => {
            if (request === listRequests.current) setListError(errorMessage(failure));
          },
        );
    },
    [client, namedOnly],
  );

  useEffect(() => {
    void loadList();
  }, [loadList, reloads]);

  // Counts in the background, five pairs at a time from the newest; each answer shows at once.
  useEffect(() => {
    if (list === null) return;
    let cancelled = false;
    const run = async () => {
      for (const batch of batches(countPairs(list), COUNT_BATCH)) {
        const wanted = batch.filter((pair) => !counts.has(pairKey(pair)));
        if (wanted.length === 0) continue;
        let answers: CountAnswer[];
        try {
          answers = await client.invoke<CountAnswer[]>("history.counts", { pairs: wanted });
        } catch {
          return; // counts are extra: the list stays usable without them
        }
        if (cancelled) return;
        setCounts((current) => {
          const next = new Map(current);
          for (const answer of answers) {
            if (answer.counts !== undefined) next.set(pairKey(answer), answer.counts);
          }
          return next;
        });
      }
    };
    void run();
    return () => {
      cancelled = true;
    };
    // `counts` is read only to skip pairs already known; a new list starts a new run.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client, list]);

  const versions = useMemo(() => (list === null ? [] : flatVersions(list)), [list]);
  const olderOf = (id: number | null): number | null => {
    if (id === null) return versions[0]?.id ?? null;
    const at = versions.findIndex((version) => version.id === id);
    return versions[at + 1]?.id ?? null;
  };
  const selectedVersion = versions.find((version) => version.id === selected) ?? null;

  const selectCurrent = () => {
    void flushes.flushAll().then(() => setSelected(null));
  };
  const select = (id: number | null) => (id === null ? selectCurrent() : setSelected(id));

  // Up and down move through the rows that are shown, "Current" first.
  const shownIds = useMemo(() => {
    if (list === null) return [null];
    const ids: (number | null)[] = [null];
    for (const day of list.days) {
      for (const [index, session] of day.sessions.entries()) {
        const open = grouping === "all" || namedOnly || unfolded.has(`${day.day}:${index}`);
        ids.push(...sessionRows(session, open, selected).shown.map((version) => version.id));
      }
    }
    return ids;
  }, [list, grouping, namedOnly, unfolded, selected]);
  const onListKey = (event: KeyboardEvent) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    const at = shownIds.indexOf(selected);
    const next =
      shownIds[
        Math.max(0, Math.min(shownIds.length - 1, at + (event.key === "ArrowDown" ? 1 : -1)))
      ];
    if (next === undefined) return;
    select(next);
    // The chosen row takes the focus, so the keys go on from it.
    requestAnimationFrame(() =>
      rowsRef.current?.querySelector<HTMLElement>("[aria-pressed='true']")?.focus(),
    );
  };

  const reasonLabel = (reason: string) => t(`reason.${reason}`, { defaultValue: reason });
  const countLine = (value: ChangeCounts | undefined) =>
    value === undefined
      ? ""
      : shownCounts(value)
          .map(({ kind, count }) => t(`counts.${kind}`, { count }))
          .join(" · ");

  const saveVersion = async () => {
    setSaveError(null);
    try {
      await flushes.flushAll();
      const trimmed = name.trim();
      const record = await client.invoke<VersionRecord | null>(
        "versions.take",
        trimmed === "" ? {} : { name: trimmed },
      );
      setNaming(false);
      setName("");
      await loadList(record?.id ?? null);
    } catch (failure) {
      setSaveError(errorMessage(failure));
    }
  };

  const restoreSpace = async (version: VersionRecord) => {
    let contains: string | null = null;
    try {
      const root = await client.invoke<PreviewAnswer>("history.preview", { id: version.id });
      if (root.canvas !== null) {
        const found = contentCounts(root.canvas);
        contains = [
          t("restore.notes", { count: found.notes }),
          t("restore.folders", { count: found.folders }),
          t("restore.cards", { count: found.cards }),
        ].join(" · ");
      }
    } catch {
      contains = null; // the facts are shown without the contents
    }
    const when = time(version.createdAt);
    setPlan({
      title: t("restore.spaceTitle"),
      subtitle: version.name !== undefined ? `${version.name} · ${when}` : when,
      facts: [
        { label: t("restore.saved"), value: `${when} · ${reasonLabel(version.reason)}` },
        ...(version.createdBy !== undefined
          ? [{ label: t("restore.savedBy"), value: version.createdBy.name }]
          : []),
        ...(contains !== null ? [{ label: t("restore.contains"), value: contains }] : []),
      ],
      steps: [
        t("restore.stepBefore"),
        t("restore.stepSpace", { time: when }),
        t("restore.stepReload"),
      ],
      warning: t("restore.spaceWarning", { time: when }),
      confirm: t("restore.spaceConfirm"),
      run: async () => {
        await flushes.flushAll();
        await client.invoke("versions.restore", { id: version.id });
        // The space was opened afresh: the page starts over on it.
        window.location.reload();
      },
    });
  };

  const restoreItem = (answer: ItemHistoryAnswer, revision: ItemRevision) => {
    const version = revision.version;
    if (version === null) return;
    const kind = answer.kind.toLowerCase();
    const when = time(version.createdAt);
    // The newest revision is the item now (or its latest stored state, equal to now).
    const deleted = !(answer.revisions[0]?.exists ?? false);
    setPlan({
      title: t("restore.itemTitle", { kind }),
      subtitle: t("restore.itemSubtitle", { time: when }),
      facts: [
        { label: t("restore.item"), value: answer.title },
        { label: t("restore.saved"), value: `${when} · ${reasonLabel(version.reason)}` },
        ...(version.createdBy !== undefined
          ? [{ label: t("restore.savedBy"), value: version.createdBy.name }]
          : []),
      ],
      steps: [
        t("restore.stepBefore"),
        t("restore.stepItem", { kind }),
        ...(deleted ? [t("restore.stepDeleted", { kind })] : []),
      ],
      warning: t("restore.itemWarning", { kind, time: when }),
      confirm: t("restore.itemConfirm", { kind }),
      run: async () => {
        await flushes.flushAll();
        await client.invoke("versions.restoreItem", { versionId: version.id, itemId: answer.id });
        setCounts(new Map());
        setReloads((value) => value + 1);
      },
    });
  };

  const setGroupingPref = (value: string) => {
    const next = value === "all" ? "all" : "sessions";
    setGrouping(next);
    window.localStorage.setItem(GROUPING_KEY, next);
  };
  const setNamedPref = (value: boolean) => {
    setNamedOnly(value);
    window.localStorage.setItem(NAMED_ONLY_KEY, value ? "true" : "false");
  };

  // `folded`: the newest row of a folded session, whose counts span the whole session.
  const row = (version: VersionRecord, folded?: { counts?: ChangeCounts; saves: number }) => {
    const pair = olderOf(version.id);
    const named = version.name !== undefined;
    const meta = [
      ...(named ? [clockTime(version.createdAt, locale)] : []),
      reasonLabel(version.reason),
      ...(version.createdBy !== undefined ? [version.createdBy.name] : []),
    ].join(" · ");
    return (
      <button
        type="button"
        key={version.id}
        aria-pressed={selected === version.id}
        className="history-row"
        data-testid="version-row"
        data-version-id={version.id}
        onClick={() => select(version.id)}
      >
        {version.createdBy?.avatarUrl !== undefined ? (
          <img className="history-avatar" src={version.createdBy.avatarUrl} alt="" />
        ) : (
          <span className="history-dot" aria-hidden="true" />
        )}
        <span className="history-row__text">
          <span className="history-row__title">
            {named ? version.name : clockTime(version.createdAt, locale)}
            {version.reason === "manual" ? (
              <IconStarFilled size={12} className="history-star" aria-hidden="true" />
            ) : null}
          </span>
          <span className="history-row__meta" data-testid="version-meta">
            {meta}
          </span>
          <span className="history-row__counts" data-testid="version-counts">
            {folded !== undefined
              ? folded.counts !== undefined && shownCounts(folded.counts).length > 0
                ? `${countLine(folded.counts)} ${t("inSaves", { count: folded.saves })}`
                : ""
              : pair === null
                ? ""
                : countLine(counts.get(pairKey({ newer: version.id, older: pair })))}
          </span>
        </span>
      </button>
    );
  };

  const foldable = list?.foldable ?? false;
  let listBody;
  if (listError !== null) listBody = <Text c="red">{listError}</Text>;
  else if (list === null) listBody = <Text c="dimmed">{t("loading")}</Text>;
  else if (versions.length === 0)
    listBody = <Text c="dimmed">{namedOnly ? t("emptyNamed") : t("empty")}</Text>;
  else {
    const now = Date.now();
    listBody = list.days.map((day) => {
      const label = dayLabel(day.day, now, locale);
      return (
        <Fragment key={day.day}>
          <Text size="xs" fw={700} c="dimmed" className="history-day" data-testid="history-day">
            {label.kind === "date" ? label.text : t(label.kind)}
          </Text>
          {day.sessions.map((session, index) => {
            const key = `${day.day}:${index}`;
            const open = grouping === "all" || namedOnly || unfolded.has(key);
            const { shown, hidden } = sessionRows(session, open, selected);
            const several = session.versions.length > 1 && grouping === "sessions" && !namedOnly;
            const pair = sessionPair(versions, session);
            const sessionCounts = pair === null ? undefined : counts.get(pairKey(pair));
            const toggle = () => {
              const next = new Set(unfolded);
              if (open) next.delete(key);
              else next.add(key);
              setUnfolded(next);
            };
            return (
              <div key={key} className="history-session">
                {shown.map((version, at) =>
                  // A session holding the oldest version has nothing before it: its newest
                  // row keeps its own counts.
                  at === 0 && several && hidden > 0 && pair !== null
                    ? row(version, { counts: sessionCounts, saves: session.versions.length })
                    : row(version),
                )}
                {several && hidden > 0 ? (
                  <UnstyledButton
                    className="history-link"
                    onClick={toggle}
                    data-testid="unfold-session"
                  >
                    {t("moreSaves", { count: hidden })}
                    {" · "}
                    {clockTime(session.first, locale)} – {clockTime(session.last, locale)}
                  </UnstyledButton>
                ) : several && open ? (
                  <UnstyledButton className="history-link" onClick={toggle}>
                    {t("foldSession")}
                  </UnstyledButton>
                ) : null}
              </div>
            );
          })}
        </Fragment>
      );
    });
  }

  const groupingDisabled = namedOnly || !foldable;
  const spaceList = (
    <div className="history-list" data-testid="history-list">
      <Group justify="space-between" wrap="nowrap">
        <Text fw={700}>{t("title")}</Text>
        <Button
          variant="light"
          size="compact-sm"
          data-testid="history-save"
          onClick={() => setNaming(true)}
        >
          {t("saveVersion")}
        </Button>
      </Group>
      {naming ? (
        <form
          className="history-save-form"
          onSubmit={(event) => {
            event.preventDefault();
            void saveVersion();
          }}
        >
          <TextInput
            size="xs"
            label={
              <>
                {t("form.name")}{" "}
                <Text span size="xs" c="dimmed">
                  {t("form.optional")}
                </Text>
              </>
            }
            placeholder={t("form.placeholder")}
            maxLength={NAME_LIMIT}
            value={name}
            onChange={(event) => setName(event.currentTarget.value)}
            data-testid="history-name"
            autoFocus
          />
          {saveError !== null ? (
            <Text size="xs" c="red" role="alert">
              {saveError}
            </Text>
          ) : null}
          <Group justify="flex-end" gap={6} mt={6}>
            <Button size="compact-sm" variant="default" onClick={() => setNaming(false)}>
              {t("form.cancel")}
            </Button>
            <Button size="compact-sm" type="submit" data-testid="history-name-save">
              {t("form.save")}
            </Button>
          </Group>
        </form>
      ) : null}
      <Group gap="xs" wrap="wrap">
        <Text size="xs">{t("show")}</Text>
        <SegmentedControl
          size="xs"
          value={grouping}
          disabled={groupingDisabled}
          onChange={setGroupingPref}
          data={[
            { value: "sessions", label: t("sessions") },
            { value: "all", label: t("allSaves") },
          ]}
        />
        <Switch
          size="xs"
          label={t("savedOnly")}
          checked={namedOnly}
          onChange={(event) => setNamedPref(event.currentTarget.checked)}
        />
      </Group>
      {groupingDisabled && list !== null ? (
        <Text size="xs" c="dimmed" data-testid="grouping-note">
          {namedOnly ? t("savedOnlyNote") : t("nothingToFold")}
        </Text>
      ) : null}
      <div ref={rowsRef} className="history-rows" onKeyDown={onListKey}>
        <button
          type="button"
          aria-pressed={selected === null}
          className="history-row"
          data-testid="version-current"
          onClick={selectCurrent}
        >
          <span className="history-row__text">
            <span className="history-row__title">{t("current")}</span>
            <span className="history-row__meta">{t("currentHint")}</span>
          </span>
        </button>
        {listBody}
      </div>
    </div>
  );

  const previewHeader = (
    <Group justify="space-between" className="history-preview__header" wrap="nowrap">
      {selectedVersion !== null ? (
        <>
          <Stack gap={0}>
            <Text size="xs" c="dimmed">
              {t("viewingSaved")}
            </Text>
            <Text fw={600} data-testid="preview-title">
              {selectedVersion.name ?? time(selectedVersion.createdAt)}
            </Text>
          </Stack>
          <Button
            variant="light"
            size="compact-sm"
            data-testid="restore-version"
            onClick={() => void restoreSpace(selectedVersion)}
          >
            {t("restoreVersion")}
          </Button>
        </>
      ) : (
        <Stack gap={0}>
          <Text size="xs" c="dimmed">
            {t("viewingNow")}
          </Text>
          <Text fw={600} data-testid="preview-title">
            {t("currentVersion")}
          </Text>
        </Stack>
      )}
    </Group>
  );

  return (
    <Modal
      opened
      fullScreen
      onClose={props.onClose}
      title={t("title")}
      closeButtonProps={{ "aria-label": t("close") }}
      data-testid="history-panel"
      classNames={{ body: "history-panel__body" }}
    >
      {mode.kind === "item" || mode.kind === "folder" ? (
        <ItemHistory
          key={mode.kind === "item" ? mode.itemId : mode.canvasId}
          itemId={mode.kind === "item" ? mode.itemId : mode.canvasId}
          namedOnly={namedOnly}
          time={time}
          reloadKey={reloads}
          onBack={() => setMode({ kind: "space" })}
          onRestore={restoreItem}
        />
      ) : (
        <div className="history-panel">
          <div className="history-panel__preview">
            {previewHeader}
            <HistoryPreview
              versionId={selected}
              olderId={olderOf(selected)}
              canvasId={canvasId}
              onOpenCanvas={setCanvasId}
              onOpenItem={(itemId) => setMode({ kind: "item", itemId })}
              onFolderHistory={(id) => setMode({ kind: "folder", canvasId: id })}
            />
          </div>
          {spaceList}
        </div>
      )}
      {plan !== null ? <RestoreDialog plan={plan} onClose={() => setPlan(null)} /> : null}
    </Modal>
  );
}
