// Only the Mantine styles of the components the interface uses: the full sheet is five times
// larger and every page load parses it.
import "@mantine/core/styles/baseline.css";
import "@mantine/core/styles/default-css-variables.css";
import "@mantine/core/styles/global.css";
import "@mantine/core/styles/UnstyledButton.css";
import "@mantine/core/styles/Button.css";
import "@mantine/core/styles/ActionIcon.css";
import "@mantine/core/styles/Alert.css";
import "@mantine/core/styles/Paper.css";
import "@mantine/core/styles/Group.css";
import "@mantine/core/styles/Stack.css";
import "@mantine/core/styles/Text.css";
import "@mantine/core/styles/Title.css";
import "@mantine/core/styles/Loader.css";
import "@mantine/core/styles/Tooltip.css";
// Menu and Popover draw their dropdowns from Popover's sheet; TextInput needs Input's.
import "@mantine/core/styles/Popover.css";
import "@mantine/core/styles/Menu.css";
import "@mantine/core/styles/Input.css";
import "@mantine/core/styles/Progress.css";
import "@mantine/core/styles/CloseButton.css";
import "@mantine/core/styles/Anchor.css";
import "@mantine/core/styles/Breadcrumbs.css";
import "@mantine/core/styles/Switch.css";
import "@mantine/core/styles/Divider.css";
// Select draws its options from Combobox's sheet, in a scroll area.
import "@mantine/core/styles/Combobox.css";
import "@mantine/core/styles/ScrollArea.css";
import "@mantine/core/styles/ColorPicker.css";
import "@mantine/core/styles/ColorSwatch.css";
// Modal (the keyboard shortcuts panel) builds on ModalBase and draws its backdrop with Overlay.
import "@mantine/core/styles/ModalBase.css";
import "@mantine/core/styles/Modal.css";
import "@mantine/core/styles/Overlay.css";
// The version history panel: its layout choices and restore steps.
import "@mantine/core/styles/SegmentedControl.css";
import "@mantine/core/styles/List.css";
