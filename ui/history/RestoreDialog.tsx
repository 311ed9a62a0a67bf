import { Alert, Button, Group, List, Modal, Stack, Text } from "@mantine/core";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../bridge/errorMessage";

export interface RestorePlan {
  title: string;
  subtitle: string;
  facts: readonly { label: string; value: string }[];
  steps: readonly string[];
  warning: string;
  confirm: string;
  run(): Promise<unknown>;
}

// A restore in two steps: what will happen (facts and numbered steps), then "Are you sure?"
// with the warning. A failure stays on the confirmation as an alert with its message.
export function RestoreDialog({ plan, onClose }: { plan: RestorePlan; onClose(): void }) {
  const { t } = useTranslation("history");
  const [sure, setSure] = useState(false);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const confirm = () => {
    setRunning(true);
    setError(null);
    plan.run().then(
      () => {
        setRunning(false);
        onClose();
      },
      (failure: unknown) => {
        setRunning(false);
        setError(errorMessage(failure));
      },
    );
  };
  return (
    <Modal
      opened
      onClose={() => (running ? undefined : onClose())}
      title={sure ? t("restore.sure") : plan.title}
      centered
      zIndex={400}
      data-testid="restore-dialog"
    >
      {!sure ? (
        <Stack gap="sm">
          <Text size="sm" c="dimmed">
            {plan.subtitle}
          </Text>
          <dl className="restore-facts">
            {plan.facts.map((fact) => (
              <div key={fact.label}>
                <dt>{fact.label}</dt>
                <dd>{fact.value}</dd>
              </div>
            ))}
          </dl>
          <List type="ordered" size="sm" spacing={4}>
            {plan.steps.map((step) => (
              <List.Item key={step}>{step}</List.Item>
            ))}
          </List>
          <Group justify="flex-end">
            <Button variant="default" onClick={onClose}>
              {t("restore.cancel")}
            </Button>
            <Button data-testid="restore-continue" onClick={() => setSure(true)}>
              {t("restore.continue")}
            </Button>
          </Group>
        </Stack>
      ) : (
        <Stack gap="sm">
          <Text size="sm">{plan.warning}</Text>
          {error !== null ? (
            <Alert color="red" role="alert">
              {error}
            </Alert>
          ) : null}
          <Group justify="flex-end">
            <Button variant="default" disabled={running} onClick={() => setSure(false)}>
              {t("restore.goBack")}
            </Button>
            <Button
              color="red"
              loading={false}
              disabled={running}
              data-testid="restore-confirm"
              onClick={confirm}
            >
              {running ? t("restore.restoring") : plan.confirm}
            </Button>
          </Group>
        </Stack>
      )}
    </Modal>
  );
}
