import { Paper, Progress, Text } from "@mantine/core";
import { Panel } from "@xyflow/react";
import { useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import { PROGRESS_THRESHOLD_BYTES } from "../storage/assets";
import type { DropProgressStore } from "./useCanvasDrop";

// How far the files of a paste or drop have been sent. Large uploads also show their
// percentage; small ones arrive too fast for a number to be read.
// Nothing while no upload runs. REQUIRES: inside the canvas's ReactFlow.
export function UploadNotice({ store }: { store: DropProgressStore }) {
  const { t } = useTranslation("canvas");
  const progress = useSyncExternalStore(store.subscribe, store.get);
  if (progress === null) return null;
  const percent =
    progress.total > 0 ? Math.min(100, Math.round((progress.loaded / progress.total) * 100)) : 0;
  const large = progress.total >= PROGRESS_THRESHOLD_BYTES;
  return (
    <Panel position="top-center">
      <Paper className="upload-notice" shadow="sm" p="xs" radius="md" role="status" withBorder>
        <Text size="sm">
          {t("drop.adding", { count: progress.count })}
          {large ? ` ${t("drop.percent", { percent })}` : null}
        </Text>
        <Progress value={percent} size="sm" mt={6} aria-label={t("drop.progress")} />
      </Paper>
    </Panel>
  );
}
