import { ActionIcon, Button, Group, Menu, Paper, Popover, TextInput, Tooltip } from "@mantine/core";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { STICKY_STYLES, type StickyStyle } from "./cardLook";
import { webAddress } from "./webAddress";

export type AddKind = "note" | "sticky" | "text" | "folder";

interface ToolbarProps {
  onAdd(kind: AddKind): void;
  // A sticky in a style picked from the sticky button's menu.
  onAddSticky(style: StickyStyle): void;
  onAddLink(url: string): void;
  onUndo(): void;
  onRedo(): void;
  // Opens the search box (absent: no search button).
  onSearch?: () => void;
  // The arrow tool's switch (absent: no arrow button).
  arrowTool?: { active: boolean; toggle(): void };
  canUndo: boolean;
  canRedo: boolean;
}

// The link entry: asks for the address and adds a link card.
function LinkEntry({ onAddLink }: { onAddLink(url: string): void }) {
  const { t } = useTranslation("canvas");
  const [open, setOpen] = useState(false);
  const [value, setValue] = useState("");
  const url = webAddress(value);
  const submit = () => {
    if (url === undefined) return;
    onAddLink(url);
    setValue("");
    setOpen(false);
  };
  return (
    <Popover opened={open} onChange={setOpen} position="top" withArrow trapFocus shadow="md">
      <Popover.Target>
        <Button
          variant="subtle"
          radius="xl"
          onClick={() => setOpen((was) => !was)}
          data-testid="add-link"
        >
          {t("toolbar.link")}
        </Button>
      </Popover.Target>
      <Popover.Dropdown>
        <Group gap={6} wrap="nowrap">
          <TextInput
            placeholder={t("toolbar.pasteLink")}
            aria-label={t("toolbar.pasteLink")}
            value={value}
            data-testid="link-input"
            onChange={(event) => setValue(event.currentTarget.value)}
            onKeyDown={(event) => {
              event.stopPropagation();
              if (event.key === "Enter") submit();
              if (event.key === "Escape") setOpen(false);
            }}
          />
          <Button disabled={url === undefined} onClick={submit} data-testid="link-submit">
            {t("toolbar.addLink")}
          </Button>
        </Group>
      </Popover.Dropdown>
    </Popover>
  );
}

// The bottom bar: add a note, a sticky, a text, a folder or a link; undo and redo.
export function Toolbar(props: ToolbarProps) {
  const { onAdd, onAddSticky, onAddLink, onUndo, onRedo, canUndo, canRedo, onSearch } = props;
  const { arrowTool } = props;
  const { t: ts } = useTranslation("search");
  const { t } = useTranslation("canvas");
  // The sticky button's style menu opens on hover; a click on the button itself adds a sticky
  // in the remembered style and closes the menu, so one gesture never adds two.
  // A hover still waiting to open it when the click comes is dropped until the pointer leaves.
  const [stylesOpen, setStylesOpen] = useState(false);
  const [clicked, setClicked] = useState(false);
  const button = (kind: AddKind) => (
    <Button variant="subtle" radius="xl" onClick={() => onAdd(kind)} data-testid={`add-${kind}`}>
      {t(`toolbar.${kind}`)}
    </Button>
  );
  return (
    <Paper shadow="md" radius="xl" p={6} withBorder>
      <Group gap={6} role="toolbar" aria-label={t("toolbar.label")}>
        {button("note")}
        <Menu
          opened={stylesOpen && !clicked}
          onChange={setStylesOpen}
          trigger="hover"
          shadow="md"
          position="top"
          openDelay={150}
          closeDelay={200}
          trapFocus={false}
          returnFocus={false}
        >
          <Menu.Target>
            <Button
              variant="subtle"
              radius="xl"
              onClick={() => {
                setClicked(true);
                setStylesOpen(false);
                onAdd("sticky");
              }}
              onMouseLeave={() => {
                if (!clicked) return;
                setClicked(false);
                setStylesOpen(false);
              }}
              data-testid="add-sticky"
            >
              {t("toolbar.sticky")}
            </Button>
          </Menu.Target>
          <Menu.Dropdown data-testid="sticky-styles">
            {STICKY_STYLES.map((style) => (
              <Menu.Item key={style} data-style={style} onClick={() => onAddSticky(style)}>
                {t(`styles.${style}`)}
              </Menu.Item>
            ))}
          </Menu.Dropdown>
        </Menu>
        {button("text")}
        {button("folder")}
        {arrowTool !== undefined ? (
          <Button
            variant={arrowTool.active ? "filled" : "subtle"}
            radius="xl"
            title={t("toolbar.arrowHint")}
            aria-pressed={arrowTool.active}
            onClick={arrowTool.toggle}
            data-testid="arrow-tool"
          >
            {t("toolbar.arrow")}
          </Button>
        ) : null}
        <LinkEntry onAddLink={onAddLink} />
        <GlyphButton
          label={t("toolbar.undo")}
          enabled={canUndo}
          onClick={onUndo}
          testId="undo"
          glyph="↶"
        />
        <GlyphButton
          label={t("toolbar.redo")}
          enabled={canRedo}
          onClick={onRedo}
          testId="redo"
          glyph="↷"
        />
        {onSearch !== undefined ? (
          <GlyphButton
            label={ts("open")}
            enabled
            onClick={onSearch}
            testId="search-button"
            glyph="⌕"
          />
        ) : null}
      </Group>
    </Paper>
  );
}

// An icon button named by its tooltip (undo, redo, search), disabled when there is nothing to
// do.
function GlyphButton(props: {
  label: string;
  enabled: boolean;
  onClick(): void;
  testId: string;
  glyph: string;
}) {
  return (
    <Tooltip label={props.label}>
      <ActionIcon
        variant="subtle"
        radius="xl"
        size="lg"
        aria-label={props.label}
        disabled={!props.enabled}
        onClick={props.onClick}
        data-testid={props.testId}
      >
        {props.glyph}
      </ActionIcon>
    </Tooltip>
  );
}
