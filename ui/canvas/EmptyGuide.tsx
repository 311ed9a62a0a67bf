import { Button, Stack, Text, Title } from "@mantine/core";
import { IconFilePlus, IconNotes } from "@tabler/icons-react";
import { useTranslation } from "react-i18next";

// Shown on a canvas without cards.
export function EmptyGuide({ onAddNote }: { onAddNote(): void }) {
  const { t } = useTranslation("canvas");
  return (
    <Stack className="empty-guide" align="center" gap="xs" data-testid="empty-guide">
      <span className="empty-guide__mark" aria-hidden="true">
        <IconNotes size={34} stroke={1.5} />
      </span>
      <Title order={2}>{t("guide.title")}</Title>
      <Text c="dimmed" ta="center" maw={360}>
        {t("guide.body")}
      </Text>
      <Button
        onClick={onAddNote}
        radius="xl"
        mt="sm"
        leftSection={<IconFilePlus size={18} stroke={1.8} aria-hidden="true" />}
      >
        {t("guide.addNote")}
      </Button>
    </Stack>
  );
}
