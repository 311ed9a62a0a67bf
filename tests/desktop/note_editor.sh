#!/usr/bin/env bash
# Writing a note in the desktop window, with the keyboard as a person types (X key events into
# the window under Xvfb): the toolbar adds a note, a double-click opens it, the text typed is
# stored by the engine, the card shows it after Escape, and a reload opens it again with the
# same text.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

start_window
wait_for 180 "the page to be shown" test -s "$out/page.txt"

click() { page_eval "document.querySelector('[data-testid=$1]').click(); return 'clicked';" >/dev/null; }
note_count() {
  page_eval 'return String(document.querySelectorAll(".react-flow__node-blockNote").length);'
}
note_count_is() { [ "$(note_count)" = "$1" ]; }
open_note() {
  page_eval 'const node = document.querySelector(".react-flow__node-blockNote");
    const box = node.getBoundingClientRect();
    const at = {clientX: box.x + box.width / 2, clientY: box.y + box.height / 2, bubbles: true,
      cancelable: true, view: window, button: 0, detail: 2};
    node.dispatchEvent(new MouseEvent("dblclick", at));
    return "opened";' >/dev/null
}
editor_focused() {
  [ "$(page_eval 'return String(document.activeElement?.closest(".bn-editor") !== null);')" = true ]
}
stored_text() {
  page_eval 'const snapshot = JSON.parse(await window.orvaneNative.invoke(
      JSON.stringify({id: 1, cmd: "document.snapshot"}))).result;
    const id = snapshot.root.items.find((i) => i.xynode.type === "blockNote").id;
    const note = JSON.parse(await window.orvaneNative.invoke(
      JSON.stringify({id: 2, cmd: "notes.get", args: {id}}))).result;
    return note ? note.plainText : "";'
}
stored_is() { [ "$(stored_text)" = "$1" ]; }
card_text() {
  page_eval 'return document.querySelector(".react-flow__node-blockNote")?.innerText ?? "";'
}
card_shows() { card_text | grep -qF "$1"; }
view_open() { [ "$(page_eval 'return String(!!document.querySelector("[data-testid=note-view]"));')" = "$1" ]; }

click add-note
wait_for 60 "the note to be drawn" note_count_is 1
open_note
wait_for 60 "the note editor to take the keyboard" editor_focused

# Real key presses into the window. A click on the note's first line gives the web view GTK's
# keyboard focus (the page's own focus call moved only the page's); the editor then takes the
# page's focus back, as the click may land beside its text.
editor_box=$(page_eval 'const r = document.querySelector(".bn-editor .bn-inline-content")
    .getBoundingClientRect();
  return Math.round(r.x + 4) + " " + Math.round(r.y + r.height / 2);')
window_id=$(xdotool search --sync --onlyvisible --name Orvane | head -1)
read -r ex ey <<<"$editor_box"
xdotool mousemove --window "$window_id" "$ex" "$ey" click 1
page_eval 'document.querySelector(".bn-editor").focus(); return "focused";' >/dev/null
xdotool type --delay 20 "Packing list"
xdotool key Return
xdotool type --delay 20 "socks and a scarf"
wait_for 60 "the typed text to be stored" stored_is $'Packing list\nsocks and a scarf'

xdotool key Escape
wait_for 30 "the note view to close" view_open false
wait_for 30 "the card to show the text" card_shows "socks and a scarf"

page_eval 'setTimeout(() => location.reload(), 0); return "reloading";' >/dev/null
ready_again() { [ "$(page_eval 'return document.body.dataset.ready || "";')" = 1 ]; }
wait_for 120 "the reloaded page" ready_again
wait_for 60 "the card after the reload" card_shows "Packing list"
open_note
wait_for 60 "the note to open again" editor_focused
editor_text() { page_eval 'return document.querySelector(".bn-editor")?.innerText ?? "";'; }
editor_shows() { editor_text | grep -qF "socks and a scarf"; }
wait_for 30 "the stored text in the editor" editor_shows
stop_window
echo "desktop note editor test passed"
