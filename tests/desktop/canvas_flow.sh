#!/usr/bin/env bash
# The interface's main flow once in the desktop window (the browser tests run it in Chromium):
# the toolbar adds a sticky and a note, a drag moves the sticky, Undo and Redo (the menu items,
# which hand Ctrl+Z and Shift+Ctrl+Z to the page) take the move back and forth, menu entries
# run the page's commands, and a reload and a restart of the program keep everything where it
# was.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

start_window
wait_for 180 "the page to be shown" test -s "$out/page.txt"

# The engine's cards as "type@x,y", sorted.
engine_cards() {
  page_eval 'const reply = JSON.parse(await window.orvaneNative.invoke(
      JSON.stringify({id: 1, cmd: "document.snapshot"})));
    return reply.result.root.items
      .map((i) => i.xynode.type + "@" + i.xynode.position.x + "," + i.xynode.position.y)
      .sort().join(" ");'
}
# The cards the page draws, as "type" words, sorted.
drawn_cards() {
  page_eval 'return [...document.querySelectorAll(".react-flow__node")]
    .map((n) => [...n.classList].find((c) => c.startsWith("react-flow__node-"))
      .slice("react-flow__node-".length))
    .sort().join(" ");'
}
drawn_is() { [ "$(drawn_cards)" = "$1" ]; }
engine_is() { [ "$(engine_cards)" = "$1" ]; }
click() { page_eval "document.querySelector('[data-testid=$1]').click(); return 'clicked';" >/dev/null; }

click add-sticky
wait_for 60 "the sticky to be drawn" drawn_is "sticky"
click add-note
wait_for 60 "the note to be drawn" drawn_is "blockNote sticky"
added=$(engine_cards)

# A drag of the sticky, as the pointer would make it: press, two moves, release.
page_eval '
  const node = document.querySelector(".react-flow__node-sticky");
  const box = node.getBoundingClientRect();
  const at = (dx, dy) => ({clientX: box.x + box.width / 2 + dx, clientY: box.y + box.height / 2 + dy,
    bubbles: true, cancelable: true, view: window, button: 0, buttons: 1});
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  node.dispatchEvent(new MouseEvent("mousedown", at(0, 0)));
  await frame();
  window.dispatchEvent(new MouseEvent("mousemove", at(40, 20)));
  await frame();
  window.dispatchEvent(new MouseEvent("mousemove", at(160, 80)));
  await frame();
  window.dispatchEvent(new MouseEvent("mouseup", at(160, 80)));
  return "dragged";' >/dev/null
moved_away() { [ "$(engine_cards)" != "$added" ]; }
wait_for 60 "the drag to reach the engine" moved_away
moved=$(engine_cards)

activate() {
  gdbus call --session --dest app.orvane.desktop --object-path /app/orvane/desktop \
    --method org.gtk.Actions.Activate "$1" '[]' '{}' >/dev/null
}
page_eval 'document.activeElement?.blur(); return "unfocused";' >/dev/null
activate undo
wait_for 60 "Undo to take the move back" engine_is "$added"
activate redo
wait_for 60 "Redo to make it again" engine_is "$moved"

# Menu bar entries the page names run the page's commands: Keyboard Shortcuts shows the
# shortcuts, Search Notes and Folders opens the search box.
activate_page() {
  gdbus call --session --dest app.orvane.desktop --object-path /app/orvane/desktop \
    --method org.gtk.Actions.Activate page "[<\"$1\">]" '{}' >/dev/null
}
shown() { [ "$(page_eval "return document.querySelector('[data-testid=$1]') ? 'yes' : 'no';")" = yes ]; }
activate_page keyboard-shortcuts
wait_for 60 "the shortcuts from the menu" shown shortcuts-panel
page_eval 'document.dispatchEvent(new KeyboardEvent("keydown", {key: "Escape", bubbles: true}));
  return "closed";' >/dev/null
activate_page search
wait_for 60 "the search box from the menu" shown search-dialog

# A reload draws the same cards from the stored document.
page_eval 'setTimeout(() => location.reload(), 0); return "reloading";' >/dev/null
ready_again() { [ "$(page_eval 'return document.body.dataset.ready || "";')" = 1 ]; }
wait_for 120 "the reloaded page" ready_again
wait_for 60 "the cards after the reload" drawn_is "blockNote sticky"
engine_is "$moved" || fail "after the reload the engine has $(engine_cards)"

# A new run of the program on the same data keeps them too.
stop_window
rm -rf "$out"
start_window
wait_for 180 "the page after the restart" test -s "$out/page.txt"
wait_for 60 "the cards after the restart" drawn_is "blockNote sticky"
engine_is "$moved" || fail "after the restart the engine has $(engine_cards)"
artifacts=${ORVANE_TEST_ARTIFACTS:-build/test-artifacts}
wait_for 60 "the screenshot" test -s "$out/screenshot.png"
mkdir -p "$artifacts" && cp "$out/screenshot.png" "$artifacts/desktop-canvas.png"
stop_window
echo "desktop canvas flow test passed"
