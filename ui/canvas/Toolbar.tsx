import { Button, Divider, Group, Menu, Paper, Popover, TextInput } from "@mantine/core";
import {
  IconArrowBackUp,
  IconArrowForwardUp,
  IconArrowUpRight,
  IconHandStop,
  IconPointer,
  IconFileText,
  IconFolder,
  IconLink,
  IconNote,
  IconSearch,
  IconTypography,
  type Icon,
} from "@tabler/icons-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { STICKY_STYLES, STICKY_STYLE_COLORS, STICKY_COLORS, type StickyStyle } from "./cardLook";
import { IconButton } from "./IconButton";
import { CANVAS_SHORTCUTS, SEARCH_SHORTCUT } from "./shortcuts";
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
  // The pointer's tool (absent: no tool buttons).
  tool?: { current: "selection" | "hand"; choose(tool: "selection" | "hand"): void };
  canUndo: boolean;
  canRedo: boolean;
}

const ADD_ICONS: Record<AddKind, Icon> = {
  note: IconFileText,
  sticky: IconNote,
  text: IconTypography,
  folder: IconFolder,
};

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
        <IconButton
          label={t("toolbar.link")}
          icon={IconLink}
          active={open}
          tooltipDisabled={open}
          onClick={() => setOpen((was) => !was)}
          testId="add-link"
        />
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

// The bottom bar: add a note, a sticky, a text, a folder or a link; undo and redo; search.
export function Toolbar(props: ToolbarProps) {
  const { onAdd, onAddSticky, onAddLink, onUndo, onRedo, canUndo, canRedo, onSearch } = props;
  const { arrowTool, tool } = props;
  const { t: ts } = useTranslation("search");
  const { t } = useTranslation("canvas");
  // The sticky button's style menu opens on hover; a click on the button itself adds a sticky
  // in the remembered style and closes the menu, so one gesture never adds two.
  // A hover still waiting to open it when the click comes is dropped until the pointer leaves.
  const [stylesOpen, setStylesOpen] = useState(false);
  const [clicked, setClicked] = useState(false);
  const button = (kind: AddKind) => (
    <IconButton
      label={t(`toolbar.${kind}`)}
      icon={ADD_ICONS[kind]}
      shortcut={CANVAS_SHORTCUTS[`new-${kind}`]}
      onClick={() => onAdd(kind)}
      testId={`add-${kind}`}
    />
  );
  return (
    <Paper className="toolbar" radius="lg" p={4}>
      <Group gap={2} wrap="nowrap" role="toolbar" aria-label={t("toolbar.label")}>
        {tool !== undefined ? (
          <>
            <IconButton
              label={t("toolbar.selectionTool")}
              icon={IconPointer}
              shortcut={CANVAS_SHORTCUTS["selection-tool"]}
              active={tool.current === "selection" && arrowTool?.active !== true}
              onClick={() => tool.choose("selection")}
              testId="selection-tool"
            />
            <IconButton
              label={t("toolbar.handTool")}
              icon={IconHandStop}
              shortcut={CANVAS_SHORTCUTS["hand-tool"]}
              active={tool.current === "hand"}
              onClick={() => tool.choose("hand")}
              testId="hand-tool"
            />
            <Divider orientation="vertical" className="toolbar__divider" />
          </>
        ) : null}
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
            <IconButton
              label={t("toolbar.sticky")}
              icon={ADD_ICONS.sticky}
              shortcut={CANVAS_SHORTCUTS["new-sticky"]}
              tooltipDisabled={stylesOpen && !clicked}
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
              testId="add-sticky"
            />
          </Menu.Target>
          <Menu.Dropdown data-testid="sticky-styles">
            <Menu.Label>{t("toolbar.stickyStyles")}</Menu.Label>
            {STICKY_STYLES.map((style) => (
              <Menu.Item
                key={style}
                data-style={style}
                leftSection={
                  <span
                    className={`style-chip style-chip--${style}`}
                    style={{ background: STICKY_COLORS[STICKY_STYLE_COLORS[style]] }}
                    aria-hidden="true"
                  />
                }
                onClick={() => onAddSticky(style)}
              >
                {t(`styles.${style}`)}
              </Menu.Item>
            ))}
          </Menu.Dropdown>
        </Menu>
        {button("text")}
        {button("folder")}
        {arrowTool !== undefined ? (
          <IconButton
            label={t("toolbar.arrow")}
            icon={IconArrowUpRight}
            shortcut={CANVAS_SHORTCUTS["arrow-tool"]}
            active={arrowTool.active}
            onClick={arrowTool.toggle}
            testId="arrow-tool"
          />
        ) : null}
        <LinkEntry onAddLink={onAddLink} />
        <Divider orientation="vertical" className="toolbar__divider" />
        <IconButton
          label={t("toolbar.undo")}
          icon={IconArrowBackUp}
          shortcut={CANVAS_SHORTCUTS.undo}
          disabled={!canUndo}
          onClick={onUndo}
          testId="undo"
        />
        <IconButton
          label={t("toolbar.redo")}
          icon={IconArrowForwardUp}
          shortcut={CANVAS_SHORTCUTS.redo}
          disabled={!canRedo}
          onClick={onRedo}
          testId="redo"
        />
        {onSearch !== undefined ? (
          <>
            <Divider orientation="vertical" className="toolbar__divider" />
            <IconButton
              label={ts("label")}
              icon={IconSearch}
              shortcut={SEARCH_SHORTCUT}
              onClick={onSearch}
              testId="search-button"
            />
          </>
        ) : null}
      </Group>
    </Paper>
  );
}
