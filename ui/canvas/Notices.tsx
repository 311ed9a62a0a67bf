import { Button, CloseButton, Group, Paper, Text } from "@mantine/core";
import { useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import type { NoticeBoard } from "./noticeBoard";

// The canvas's notices, newest last, each with its actions and a close button.
export function Notices({ board }: { board: NoticeBoard }) {
  const { t } = useTranslation("canvas");
  const notices = useSyncExternalStore(board.subscribe, board.getState);
  if (notices.length === 0) return null;
  return (
    <div className="notices">
      {notices.map((notice) => (
        <Paper
          key={notice.id}
          className="notice"
          data-testid="notice"
          data-lasting={notice.lasting}
          role={notice.lasting ? "alert" : "status"}
          shadow="sm"
        >
          <Group gap={8} wrap="nowrap" align="flex-start">
            <Text size="sm" className="notice__message">
              {notice.message}
            </Text>
            <CloseButton
              size="sm"
              aria-label={t("notice.close")}
              data-testid="notice-close"
              onClick={() => board.dismiss(notice.id)}
            />
          </Group>
          {notice.actions.length > 0 ? (
            <Group gap={6} mt={6}>
              {notice.actions.map((action) => (
                <Button
                  key={action.label}
                  size="compact-xs"
                  variant="light"
                  onClick={() => {
                    if (action.keep !== true) board.dismiss(notice.id);
                    action.run();
                  }}
                >
                  {action.label}
                </Button>
              ))}
            </Group>
          ) : null}
        </Paper>
      ))}
    </div>
  );
}
