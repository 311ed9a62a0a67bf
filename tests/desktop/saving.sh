#!/usr/bin/env bash
# The file-saving routine and the dialog commands, with the test hook answering the dialogs:
# the page POSTs bytes to orvane-app://app/__save?name=...; the save dialog suggests the
# sanitised name with one filter named after the extension; the bytes land at the chosen path;
# cancelling writes nothing. dialog.confirm, dialog.open and dialog.save answer what was chosen;
# the page's confirm() and alert() are the same native message boxes.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

start_window
wait_for 180 "the page to be ready" test -s "$out/page.txt"
mkdir -p "$dir/saved"

# save NAME: posts the bytes 25 50 44 46 00 ff 0a under NAME; prints "status body".
save() {
  page_eval "const r = await fetch('orvane-app://app/__save?name=' + encodeURIComponent('$1'),
    {method: 'POST', body: new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x00, 0xff, 0x0a])});
  return r.status + ' ' + await r.text();"
}

echo "$dir/saved/chosen.pdf" >"$out/answer.txt"
result=$(save '../../secret/Quarterly Report.pdf')
[ "$result" = "200 {\"path\":\"$dir/saved/chosen.pdf\"}" ] || fail "save answered $result"
printf '%%PDF\0\377\n' | cmp -s - "$dir/saved/chosen.pdf" || fail "the saved bytes differ"
tail -n1 "$out/dialogs.txt" | grep -qxF 'chooser action=save multiple=0 title= name=Quarterly Report.pdf filters=PDF:pdf,;' ||
  fail "save dialog: $(tail -n1 "$out/dialogs.txt")"

echo cancel >"$out/answer.txt"
result=$(save 'board.png')
[ "$result" = '200 {"cancelled":true}' ] || fail "cancelled save answered $result"
[ -z "$(ls "$dir/saved" | grep -v chosen.pdf)" ] || fail "a cancelled save wrote a file"

# A failed write answers an error and leaves nothing behind.
echo "$dir/no-such-dir/x.txt" >"$out/answer.txt"
result=$(save 'x.txt')
grep -q '^500 {"error":"Could not write' <<<"$result" || fail "failed write answered $result"

invoke() {  # invoke JSON-REQUEST: the reply text
  page_eval "return await window.orvaneNative.invoke(JSON.stringify($1));"
}
echo cancel >"$out/answer.txt"
result=$(invoke '{id: 1, cmd: "dialog.confirm", args: {message: "Delete?", okLabel: "Delete"}}')
[ "$result" = '{"id":1,"ok":true,"result":false}' ] || fail "dialog.confirm answered $result"
tail -n1 "$out/dialogs.txt" | grep -qxF 'message title= message=Delete? ok=Delete cancel=Cancel' ||
  fail "confirm dialog: $(tail -n1 "$out/dialogs.txt")"
echo ok >"$out/answer.txt"
result=$(invoke '{id: 2, cmd: "dialog.confirm", args: {title: "Sure?", message: "Really"}}')
[ "$result" = '{"id":2,"ok":true,"result":true}' ] || fail "dialog.confirm answered $result"

printf '/a/one.md\n/b/two.md\n' >"$out/answer.txt"
result=$(invoke '{id: 3, cmd: "dialog.open", args: {multiple: true,
  filters: [{name: "Notes", extensions: ["md", "*.txt"]}]}}')
[ "$result" = '{"id":3,"ok":true,"result":["/a/one.md","/b/two.md"]}' ] ||
  fail "dialog.open answered $result"
tail -n1 "$out/dialogs.txt" | grep -qxF 'chooser action=open multiple=1 title= name= filters=Notes:md,txt,;' ||
  fail "open dialog: $(tail -n1 "$out/dialogs.txt")"
echo cancel >"$out/answer.txt"
result=$(invoke '{id: 4, cmd: "dialog.open", args: {directory: true}}')
[ "$result" = '{"id":4,"ok":true,"result":null}' ] || fail "cancelled dialog.open answered $result"
echo "$dir/saved/out.json" >"$out/answer.txt"
result=$(invoke '{id: 5, cmd: "dialog.save", args: {suggestedName: "a/b/export.json"}}')
[ "$result" = "{\"id\":5,\"ok\":true,\"result\":\"$dir/saved/out.json\"}" ] ||
  fail "dialog.save answered $result"
tail -n1 "$out/dialogs.txt" | grep -qF 'name=export.json' || fail "save dialog name"

# The page's own confirm() and alert() are native message boxes.
echo ok >"$out/answer.txt"
result=$(page_eval 'return String(confirm("Proceed?"));')
[ "$result" = true ] || fail "confirm() answered $result"
tail -n1 "$out/dialogs.txt" | grep -qxF 'message title= message=Proceed? ok=OK cancel=Cancel' ||
  fail "confirm() dialog: $(tail -n1 "$out/dialogs.txt")"
echo cancel >"$out/answer.txt"
result=$(page_eval 'return String(confirm("Again?"));')
[ "$result" = false ] || fail "cancelled confirm() answered $result"
echo ok >"$out/answer.txt"
result=$(page_eval 'alert("Saved"); return "after alert";')
[ "$result" = "after alert" ] || fail "alert() answered $result"
tail -n1 "$out/dialogs.txt" | grep -qxF 'message title= message=Saved ok=OK cancel=' ||
  fail "alert() dialog: $(tail -n1 "$out/dialogs.txt")"

# Arguments are checked before anything is shown.
result=$(invoke '{id: 6, cmd: "dialog.message", args: {message: "x", kind: "loud"}}')
grep -qF '"ok":false' <<<"$result" || fail "dialog.message accepted kind loud: $result"
result=$(invoke '{id: 7, cmd: "opener.openUrl", args: {url: "file:///etc/passwd"}}')
[ "$result" = '{"id":7,"ok":false,"error":"Only http, https and mailto links can be opened"}' ] ||
  fail "opener.openUrl answered $result"

stop_window
echo "saving test passed"
