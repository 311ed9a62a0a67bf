import { Paper } from "@mantine/core";
import type { ReactNode } from "react";

// The floating panel of a card's or an arrow's toolbar: a named toolbar whose rows wrap.
export function ToolbarPanel({
  label,
  testId,
  children,
}: {
  label: string;
  testId: string;
  children: ReactNode;
}) {
  return (
    <Paper
      shadow="md"
      radius="md"
      p={6}
      withBorder
      className="card-toolbar"
      role="toolbar"
      aria-label={label}
      data-testid={testId}
    >
      <div className="card-toolbar__rows">{children}</div>
    </Paper>
  );
}
