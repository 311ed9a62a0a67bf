import { Paper, Progress, Text } from "@mantine/core";
import { useTranslation } from "react-i18next";
import { PROGRESS_THRESHOLD_BYTES } from "../storage/assets";
import type { DropProgress } from "./useCanvasDrop";

// How far the files of a paste or drop have been sent. Large uploads also show their
// percentage; small ones arrive too fast for a number to be read.
export function UploadNotice({ progress }: { progress: DropProgress }) {
  const { t } = useTranslation("canvas");
  const percent =
    progress.total > 0 ? Math.min(100, Math.round((progress.loaded / progress.total) * 100)) : 0;
  const large = progress.total >= PROGRESS_THRESHOLD_BYTES;
  return (
    <Paper className="upload-notice" shadow="sm" p="xs" radius="md" role="status" withBorder>
      <Text size="sm">
        {t("drop.adding", { count: progress.count })}
        {large ? ` ${t("drop.percent", { percent })}` : null}
      </Text>
      <Progress value={percent} size="sm" mt={6} aria-label={t("drop.progress")} />
    </Paper>
  );
}
