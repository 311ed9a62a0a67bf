import {
  Button,
  Divider,
  Group,
  Menu,
  Paper,
  Popover,
  TextInput,
  type FloatingPosition,
} from "@mantine/core";
import {
  IconArrowBackUp,
  IconArrowForwardUp,
  IconArrowUpRight,
  IconDots,
  IconFrame,
  IconHandStop,
  IconPaperclip,
  IconPhoto,
  IconPointer,
  IconFileText,
  IconFolder,
  IconLink,
  IconNote,
  IconSearch,
  IconTypography,
  type Icon,
} from "@tabler/icons-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { STICKY_STYLES, STICKY_STYLE_COLORS, STICKY_COLORS, type StickyStyle } from "./cardColors";
import { IconButton } from "./IconButton";
import { CANVAS_SHORTCUTS, SEARCH_SHORTCUT } from "./shortcuts";
import { webAddress } from "./webAddress";

export type AddKind = "note" | "sticky" | "text" | "folder";

// Where the tool bar sits on the canvas (a preference).
export type ToolbarPosition = "bottom" | "top" | "left" | "right";
export const TOOLBAR_POSITIONS: readonly ToolbarPosition[] = ["bottom", "top", "left", "right"];
const TOOLBAR_POSITION_KEY = "quorvel:toolbar-position";

// The stored position; anything unknown reads as the default, the bottom.
export function toolbarPosition(storage: Pick<Storage, "getItem">): ToolbarPosition {
  try {
    const stored = storage.getItem(TOOLBAR_POSITION_KEY);
    return TOOLBAR_POSITIONS.find((position) => position === stored) ?? "bottom";
  } catch {
    return "bottom";
  }
}

// On narrow windows some buttons move into the "More tools" menu: folder and arrow at 768
// pixels or less, undo and redo at 900 or less.
export function toolsInMenu(windowWidth: number): { addsInMenu: boolean; historyInMenu: boolean } {
  return { addsInMenu: windowWidth <= 768, historyInMenu: windowWidth <= 900 };
}

// Menus and pop-ups open away from the edge the bar sits on.
const OPENS: Record<ToolbarPosition, FloatingPosition> = {
  bottom: "top",
  top: "bottom",
  left: "right",
  right: "left",
};

function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return width;
}

interface ToolbarProps {
  onAdd(kind: AddKind): void;
  // A sticky in a style picked from the sticky button's menu.
  onAddSticky(style: StickyStyle): void;
  onAddLink(url: string): void;
  // A new empty section at the view's centre.
  onAddSection(): void;
  // Files chosen from the "More tools" menu's pickers (pictures or any files).
  onPickFiles(files: File[]): void;
  // The edge the bar sits on (default the bottom).
  position?: ToolbarPosition;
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

// The link entry: asks for the address and adds a link card. It opens from the "More tools"
// menu, anchored to that menu's button (`children`).
function LinkEntry({
  onAddLink,
  open,
  setOpen,
  opens,
  children,
}: {
  onAddLink(url: string): void;
  open: boolean;
  setOpen(open: boolean): void;
  opens: FloatingPosition;
  children: ReactNode;
}) {
  const { t } = useTranslation("canvas");
  const [value, setValue] = useState("");
  const url = webAddress(value);
  const submit = () => {
    if (url === undefined) return;
    onAddLink(url);
    setValue("");
    setOpen(false);
  };
  return (
    <Popover
      opened={open}
      onChange={setOpen}
      position={opens}
      withArrow
      trapFocus
      shadow="md"
      withRoles={false}
    >
      <Popover.Target>
        <span className="toolbar__anchor">{children}</span>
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

// The tool bar: the pointer tools; add a note, a sticky, a text, a folder or an arrow; a
// "More tools" menu with pictures, files, a link and a section; undo and redo; search. On
// narrow windows folder, arrow, undo and redo move into the menu.
export function Toolbar(props: ToolbarProps) {
  const { onAdd, onAddSticky, onAddLink, onUndo, onRedo, canUndo, canRedo, onSearch } = props;
  const { arrowTool, tool, onAddSection, onPickFiles, position = "bottom" } = props;
  const { t: ts } = useTranslation("search");
  const { t } = useTranslation("canvas");
  const opens = OPENS[position];
  const vertical = position === "left" || position === "right";
  const { addsInMenu, historyInMenu } = toolsInMenu(useWindowWidth());
  // The sticky button's style menu opens on hover; a click on the button itself adds a sticky
  // in the remembered style and closes the menu, so one gesture never adds two.
  // A hover still waiting to open it when the click comes is dropped until the pointer leaves.
  const [stylesOpen, setStylesOpen] = useState(false);
  const [clicked, setClicked] = useState(false);
  const [linkOpen, setLinkOpen] = useState(false);
  const pictures = useRef<HTMLInputElement>(null);
  const files = useRef<HTMLInputElement>(null);
  const button = (kind: AddKind) => (
    <IconButton
      label={t(`toolbar.${kind}`)}
      icon={ADD_ICONS[kind]}
      shortcut={CANVAS_SHORTCUTS[`new-${kind}`]}
      tooltipPosition={opens}
      onClick={() => onAdd(kind)}
      testId={`add-${kind}`}
    />
  );
  const divider = (
    <Divider orientation={vertical ? "horizontal" : "vertical"} className="toolbar__divider" />
  );
  const picker = (ref: typeof pictures, accept: string | undefined, testId: string) => (
    <input
      ref={ref}
      type="file"
      multiple
      hidden
      accept={accept}
      data-testid={testId}
      onChange={(event) => {
        const chosen = Array.from(event.currentTarget.files ?? []);
        event.currentTarget.value = "";
        if (chosen.length > 0) onPickFiles(chosen);
      }}
    />
  );
  const menuItem = (
    label: string,
    icon: Icon,
    testId: string,
    run: () => void,
    disabled = false,
  ) => {
    const Shape = icon;
    return (
      <Menu.Item
        leftSection={<Shape size={16} stroke={1.8} aria-hidden="true" />}
        data-testid={testId}
        disabled={disabled}
        onClick={run}
      >
        {label}
      </Menu.Item>
    );
  };
  return (
    <>
      {picker(pictures, "image/*", "image-picker")}
      {picker(files, undefined, "file-picker")}
      <Paper className={`toolbar toolbar--${position}`} radius="lg" p={4}>
        <Group
          gap={2}
          wrap="nowrap"
          role="toolbar"
          aria-orientation={vertical ? "vertical" : "horizontal"}
          aria-label={t("toolbar.label")}
          className="toolbar__tools"
        >
          {tool !== undefined ? (
            <>
              <IconButton
                label={t("toolbar.selectionTool")}
                icon={IconPointer}
                shortcut={CANVAS_SHORTCUTS["selection-tool"]}
                tooltipPosition={opens}
                active={tool.current === "selection" && arrowTool?.active !== true}
                onClick={() => tool.choose("selection")}
                testId="selection-tool"
              />
              <IconButton
                label={t("toolbar.handTool")}
                icon={IconHandStop}
                shortcut={CANVAS_SHORTCUTS["hand-tool"]}
                tooltipPosition={opens}
                active={tool.current === "hand"}
                onClick={() => tool.choose("hand")}
                testId="hand-tool"
              />
              {divider}
            </>
          ) : null}
          {button("note")}
          <Menu
            opened={stylesOpen && !clicked}
            onChange={setStylesOpen}
            trigger="hover"
            shadow="md"
            position={opens}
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
                tooltipPosition={opens}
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
          {addsInMenu ? null : button("folder")}
          {arrowTool !== undefined && !addsInMenu ? (
            <IconButton
              label={t("toolbar.arrow")}
              icon={IconArrowUpRight}
              shortcut={CANVAS_SHORTCUTS["arrow-tool"]}
              tooltipPosition={opens}
              active={arrowTool.active}
              onClick={arrowTool.toggle}
              testId="arrow-tool"
            />
          ) : null}
          <LinkEntry onAddLink={onAddLink} open={linkOpen} setOpen={setLinkOpen} opens={opens}>
            {/* Focus stays where the chosen entry puts it (a new section's title editor). */}
            <Menu shadow="md" position={opens} withinPortal returnFocus={false}>
              <Menu.Target>
                <IconButton
                  label={t("toolbar.moreTools")}
                  icon={IconDots}
                  tooltipPosition={opens}
                  active={linkOpen}
                  testId="more-tools"
                />
              </Menu.Target>
              <Menu.Dropdown data-testid="more-tools-menu">
                {menuItem(t("toolbar.image"), IconPhoto, "add-image", () =>
                  pictures.current?.click(),
                )}
                {menuItem(t("toolbar.file"), IconPaperclip, "add-file", () =>
                  files.current?.click(),
                )}
                {menuItem(t("toolbar.link"), IconLink, "add-link", () => setLinkOpen(true))}
                {menuItem(t("toolbar.section"), IconFrame, "add-section", onAddSection)}
                {addsInMenu ? (
                  <>
                    {menuItem(t("toolbar.folder"), ADD_ICONS.folder, "menu-add-folder", () =>
                      onAdd("folder"),
                    )}
                    {arrowTool !== undefined
                      ? menuItem(t("toolbar.arrow"), IconArrowUpRight, "menu-arrow-tool", () =>
                          arrowTool.toggle(),
                        )
                      : null}
                  </>
                ) : null}
                {historyInMenu ? (
                  <>
                    <Menu.Divider />
                    {menuItem(t("toolbar.undo"), IconArrowBackUp, "menu-undo", onUndo, !canUndo)}
                    {menuItem(t("toolbar.redo"), IconArrowForwardUp, "menu-redo", onRedo, !canRedo)}
                  </>
                ) : null}
              </Menu.Dropdown>
            </Menu>
          </LinkEntry>
          {historyInMenu ? null : (
            <>
              {divider}
              <IconButton
                label={t("toolbar.undo")}
                icon={IconArrowBackUp}
                shortcut={CANVAS_SHORTCUTS.undo}
                tooltipPosition={opens}
                disabled={!canUndo}
                onClick={onUndo}
                testId="undo"
              />
              <IconButton
                label={t("toolbar.redo")}
                icon={IconArrowForwardUp}
                shortcut={CANVAS_SHORTCUTS.redo}
                tooltipPosition={opens}
                disabled={!canRedo}
                onClick={onRedo}
                testId="redo"
              />
            </>
          )}
          {onSearch !== undefined ? (
            <>
              {divider}
              <IconButton
                label={ts("label")}
                icon={IconSearch}
                shortcut={SEARCH_SHORTCUT}
                tooltipPosition={opens}
                onClick={onSearch}
                testId="search-button"
              />
            </>
          ) : null}
        </Group>
      </Paper>
    </>
  );
}
