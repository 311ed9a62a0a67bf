import { Button, Group, Modal, Text } from "@mantine/core";
import { useTranslation } from "react-i18next";

export interface DeleteQuestion {
  // How many of the folders being deleted hold something, and the first one's name.
  readonly count: number;
  readonly name: string | null;
  readonly confirm: () => void;
}

// Asks before folders that hold something are deleted with everything in them.
export function ConfirmDelete({
  question,
  onClose,
}: {
  question: DeleteQuestion | null;
  onClose(): void;
}) {
  const { t } = useTranslation("canvas");
  const text =
    question === null
      ? ""
      : question.count === 1 && question.name !== null
        ? t("deleteFolders.one", { name: question.name })
        : t("deleteFolders.many", { count: question.count });
  return (
    <Modal
      opened={question !== null}
      onClose={onClose}
      title={t("deleteFolders.title")}
      centered
      size="sm"
    >
      <Text size="sm" data-testid="delete-folders-question">
        {text}
      </Text>
      <Group justify="flex-end" mt="md" gap="xs">
        <Button variant="default" onClick={onClose}>
          {t("deleteFolders.cancel")}
        </Button>
        <Button
          color="red"
          data-autofocus
          onClick={() => {
            question?.confirm();
            onClose();
          }}
        >
          {t("deleteFolders.delete")}
        </Button>
      </Group>
    </Modal>
  );
}
