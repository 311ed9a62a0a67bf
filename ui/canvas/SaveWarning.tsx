import { Alert, Button, Group, Text } from "@mantine/core";
import { IconRefresh } from "@tabler/icons-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../bridge/errorMessage";

interface SaveWarningProps {
  // The save failure, or null while saves succeed.
  error: string | null;
  retry(): Promise<unknown>;
}

// While saves fail: what failed, that Orvane keeps trying, and a way to try at once.
export function SaveWarning({ error, retry }: SaveWarningProps) {
  const { t } = useTranslation("canvas");
  const [retrying, setRetrying] = useState(false);
  if (error === null) return null;
  const onRetry = () => {
    setRetrying(true);
    retry()
      .catch(() => {
        // The status event tells whether the retry helped; the warning stays until it does.
      })
      .finally(() => setRetrying(false));
  };
  return (
    <Alert color="orange" radius="md" title={t("save.title")} data-testid="save-warning">
      <Group justify="space-between" wrap="nowrap" align="flex-start">
        <Text size="sm">
          {errorMessage(error)}
          {t("save.keepOpen")}
        </Text>
        <Button
          size="xs"
          variant="light"
          color="orange"
          onClick={onRetry}
          disabled={retrying}
          leftSection={<IconRefresh size={14} aria-hidden="true" />}
          style={{ flexShrink: 0 }}
        >
          {retrying ? t("save.retrying") : t("save.retry")}
        </Button>
      </Group>
    </Alert>
  );
}
