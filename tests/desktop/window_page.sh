#!/usr/bin/env bash
# The desktop window shows the embedded interface, which opens the space through the bridge;
# the page reads the databases through the bridge; the app scheme serves files with the page's
# security policy, 404s unknown files and serves nothing for other hosts; the bridge refuses
# messages without the launch's token.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

# A database made beforehand on the same data directory, so the list has something to show.
echo '{"id":1,"cmd":"sql_execute","args":{"database":"space-7","statements":[{"sql":"CREATE TABLE t (x)"}]}}' |
  "$orvane" rpc >/dev/null

start_window
# The test hook writes page.txt once the page marks itself ready (body[data-ready]).
wait_for 180 "the page to be shown" test -s "$out/page.txt"
# Opening the space through the bridge made the engine send the document to the page.
wait_for 60 "the page to open the space" grep -qsF '"event":"document.patch"' "$out/events.txt"
databases=$(page_eval 'return await window.orvaneNative.invoke(
  JSON.stringify({id: 3, cmd: "sql_list_databases"}));')
[ "$databases" = '{"id":3,"ok":true,"result":["space-7"]}' ] || fail "databases: $databases"
wait_for 60 "the screenshot" test -s "$out/screenshot.png"
artifacts=${ORVANE_TEST_ARTIFACTS:-build/test-artifacts}
mkdir -p "$artifacts" && cp "$out/screenshot.png" "$artifacts/desktop-window.png"
wait_for 60 "the window image" test -s "$out/window.png"
cp "$out/window.png" "$artifacts/desktop-window-gtk.png"
# The window opens at its default size (no window manager here to change it).
size=$(od -An -tu1 -j16 -N8 "$out/window.png" |
  awk '{printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
[ "$size" = 1280x800 ] || fail "window size $size"
grep -q '^map ' "$out/timing.txt" || fail "no map time recorded"
# WebKit 2.50 lists the 60-fps preference once; the window turned it off before making the view.
[ "$(cat "$out/frame-rate.txt")" = 1 ] || fail "frame-rate features turned off: $(cat "$out/frame-rate.txt")"

result=$(page_eval '
  const status = async (url, init) => {
    try { return (await fetch(url, init)).status; } catch (e) { return "failed"; }
  };
  const unnonced = (text) => text.replace(/ nonce="[^"]*"/g, "");
  const nonceOf = (text) => (/ nonce="([^"]*)"/.exec(text) || ["", ""])[1];
  const page = await fetch("orvane-app://app/index.html");
  const html = await page.text();
  const route = await fetch("orvane-app://app/canvas/some-route");
  const routeHtml = await route.text();
  const refused = await window.webkit.messageHandlers.orvane.postMessage("no-token\n{}")
    .then(() => "accepted", () => "refused");
  const reply = await window.orvaneNative.invoke(JSON.stringify({id: 9, cmd: "no.such"}));
  return JSON.stringify({
    pageType: page.headers.get("content-type"),
    csp: page.headers.get("content-security-policy"),
    nonced: /<script[^>]* nonce="[^"]+"/.test(html),
    route: route.status + " " + (unnonced(routeHtml) === unnonced(html) ? "index" : "other"),
    freshNonce: nonceOf(html) !== "" && nonceOf(html) !== nonceOf(routeHtml),
    missing: await status("orvane-app://app/no-such-file.js"),
    otherHost: await status("orvane-app://elsewhere/index.html"),
    saveByGet: await status("orvane-app://app/__save?name=x.pdf"),
    refused, reply});
')
echo "$result"
expect() { grep -qsF -- "$1" <<<"$result" || fail "expected $1 in $result"; }
expect '"pageType":"text/html; charset=utf-8"'
expect "connect-src 'self' orvane-app://app"
expect "'nonce-"
expect '"nonced":true'
expect '"route":"200 index"'
expect '"freshNonce":true'
expect '"missing":404'
expect '"otherHost":"failed"'
expect '"saveByGet":405'
expect '"refused":"refused"'
expect '"reply":"{\"id\":9,\"ok\":false,\"error\":'

# The title band: a primary press within 40 px of the top that is not on an interactive
# element is taken by the window (the page's own listeners never see it); others reach the page.
seen=$(page_eval '
  const seen = [];
  const note = (e) => seen.push(e.target.tagName.toLowerCase() + "@" + e.clientY);
  document.addEventListener("pointerdown", note);
  const press = (target, y) => target.dispatchEvent(new PointerEvent("pointerdown",
    {button: 0, isPrimary: true, clientY: y, bubbles: true, cancelable: true}));
  const heading = document.createElement("h1");
  const button = document.createElement("button");
  const node = document.createElement("div");
  node.className = "react-flow__node";
  node.appendChild(document.createElement("span"));
  document.body.prepend(heading, button, node);
  press(heading, 10); press(heading, 41); press(button, 10); press(node.firstChild, 5);
  press(document.body, 40);
  document.removeEventListener("pointerdown", note);
  heading.remove(); button.remove(); node.remove();
  return seen.join(" ");')
[ "$seen" = "h1@41 button@10 span@5" ] || fail "title band presses seen by the page: $seen"

# The menu: built from the page's labels (exported on the session bus by GtkApplication), its
# page items come back as events, Undo and Redo reach the page as Ctrl+Z and Shift+Ctrl+Z.
reply=$(page_eval 'return await window.orvaneNative.invoke(JSON.stringify({id: 4, cmd: "menu.set",
  args: {labels: {view: "Ansicht", search: "Notizen suchen"}, feedback: true}}));')
[ "$reply" = '{"id":4,"ok":true,"result":true}' ] || fail "menu.set answered $reply"
groups=$(seq -s, 0 30)
menus=$(gdbus call --session --dest app.orvane.desktop --object-path /app/orvane/desktop/menus/menubar \
  --method org.gtk.Menus.Start "[$groups]")
for label in Ansicht 'Notizen suchen' Edit 'Send Feedback' 'Keyboard Shortcuts'; do
  grep -qF "'$label" <<<"$menus" || fail "menu label $label missing: $menus"
done
activate() {
  gdbus call --session --dest app.orvane.desktop --object-path /app/orvane/desktop \
    --method org.gtk.Actions.Activate "$@" >/dev/null
}
page_eval 'window.keysSeen = [];
  document.addEventListener("keydown", (e) => window.keysSeen.push(
    e.key + (e.ctrlKey ? "+ctrl" : "") + (e.shiftKey ? "+shift" : "") + (e.metaKey ? "+meta" : "")));
  return "listening";' >/dev/null
activate page '[<"search">]' '{}'
activate undo '[]' '{}'
activate redo '[]' '{}'
wait_for 60 "the menu event" grep -qsxF '{"event":"menu.activate","data":{"id":"search"}}' "$out/events.txt"
keys_seen() { [ "$(page_eval 'return window.keysSeen.join(" ");')" = "z+ctrl z+ctrl+shift" ]; }
wait_for 60 "Undo and Redo in the page" keys_seen

stop_window
echo "desktop window test passed"
