import { Button, Stack, Text, Title } from "@mantine/core";
import { useTranslation } from "react-i18next";

// Shown on a canvas without cards.
export function EmptyGuide({ onAddNote }: { onAddNote(): void }) {
  const { t } = useTranslation("canvas");
  return (
    <Stack className="empty-guide" align="center" gap="xs" data-testid="empty-guide">
      <Title order={2}>{t("guide.title")}</Title>
      <Text c="dimmed" ta="center" maw={360}>
        {t("guide.body")}
      </Text>
      <Button onClick={onAddNote} radius="xl" mt="sm">
        {t("guide.addNote")}
      </Button>
    </Stack>
  );
}
