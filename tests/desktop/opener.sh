#!/usr/bin/env bash
# Opening with the system: a stand-in default application (registered for http, https, mailto
# and text files in this test's own XDG directories) records what it is given. opener.openUrl
# and opener.openPath reach it, refused links and paths do not; a link followed in the page, a
# link asking for a new window and the page navigating itself to the web all go to it while
# the view stays on the app.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

opened=$dir/opened.txt
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$opened" >"$dir/record-open"
chmod +x "$dir/record-open"
cat >"$XDG_DATA_HOME/applications/record-open.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Record
Exec=$dir/record-open %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;text/plain;
NoDisplay=true
DESKTOP
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<LIST
[Default Applications]
x-scheme-handler/http=record-open.desktop
x-scheme-handler/https=record-open.desktop
x-scheme-handler/mailto=record-open.desktop
text/plain=record-open.desktop
LIST
echo "a note" >"$dir/note.txt"

start_window
wait_for 180 "the page to be ready" test -s "$out/page.txt"

invoke() {  # invoke JSON-REQUEST: the reply text
  page_eval "return await window.orvaneNative.invoke(JSON.stringify($1));"
}
opened_has() { grep -qsxF "$1" "$opened"; }

result=$(invoke '{id: 1, cmd: "opener.openUrl", args: {url: "https://example.com/a?b=1"}}')
[ "$result" = '{"id":1,"ok":true,"result":true}' ] || fail "opener.openUrl answered $result"
wait_for 60 "the link to be opened" opened_has 'https://example.com/a?b=1'

# Only what the user chose in a dialog opens, and never a program, even when chosen.
# expect REQUEST REPLY WHAT: the window answers REQUEST with exactly REPLY.
expect() {
  local got
  got=$(invoke "$1")
  [ "$got" = "$2" ] || fail "$3 answered $got"
}
expect "{id: 20, cmd: \"opener.openPath\", args: {path: \"$dir/note.txt\"}}" \
  '{"id":20,"ok":false,"error":"Orvane opens only files you chose or saved with it."}' \
  "a file nobody chose"
printf '%s\n%s\n' "$dir/note.txt" "$dir/record-open" >"$out/answer.txt"
expect '{id: 21, cmd: "dialog.open", args: {multiple: true}}' \
  "{\"id\":21,\"ok\":true,\"result\":[\"$dir/note.txt\",\"$dir/record-open\"]}" "dialog.open"
expect "{id: 22, cmd: \"opener.openPath\", args: {path: \"$dir/record-open\"}}" \
  '{"id":22,"ok":false,"error":"Orvane does not open programs or launchers."}' "a chosen program"
expect "{id: 2, cmd: \"opener.openPath\", args: {path: \"$dir/note.txt\"}}" \
  '{"id":2,"ok":true,"result":true}' "opener.openPath"
# GIO hands a local file to the application as its path.
wait_for 60 "the file to be opened" opened_has "$dir/note.txt"

expect '{id: 3, cmd: "opener.openPath", args: {path: "note.txt"}}' \
  '{"id":3,"ok":false,"error":"The path must be absolute"}' "a relative path"
expect "{id: 4, cmd: \"opener.openPath\", args: {path: \"$dir/missing.txt\"}}" \
  "{\"id\":4,\"ok\":false,\"error\":\"No file at $dir/missing.txt\"}" "a missing file"

# A followed link leaves for the system; the page stays.
where=$(page_eval 'const a = document.createElement("a");
  a.href = "https://example.com/clicked"; document.body.append(a); a.click(); a.remove();
  return location.href;')
[ "$where" = "orvane-app://app/index.html" ] || fail "the view left the app: $where"
wait_for 60 "the followed link to be opened" opened_has 'https://example.com/clicked'

# A link that asks for a new window: no second window, the system opens it.
page_eval 'const a = document.createElement("a"); a.target = "_blank";
  a.href = "https://example.com/new-window"; document.body.append(a); a.click(); a.remove();
  return "clicked";' >/dev/null
wait_for 60 "the new-window link to be opened" opened_has 'https://example.com/new-window'

# The page sending itself to the web: stopped in the view, opened by the system.
page_eval 'setTimeout(() => { location.href = "https://example.com/top"; }, 0); return "sent";' >/dev/null
wait_for 60 "the page's own navigation to be opened" opened_has 'https://example.com/top'
where=$(page_eval 'return location.href + " " + (typeof window.orvaneNative);')
[ "$where" = "orvane-app://app/index.html object" ] || fail "after navigating away the view shows $where"

# Nothing else was opened (refused paths, or the app's own page).
[ "$(wc -l <"$opened")" = 5 ] || fail "opened: $(cat "$opened")"

stop_window
echo "opener test passed"
