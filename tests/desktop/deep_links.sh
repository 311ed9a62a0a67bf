#!/usr/bin/env bash
# Deep links: those given at the first start are answered by deeplink.current (also after
# process.relaunch, which starts the program over with the same arguments); a second
# launch with a link exits 0 at once without opening a database or a window of its own, and
# the running window gets exactly one deeplink.open event with that link. Without a session
# bus the program still runs, as a plain instance.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

first='orvane://auth/callback?code=first&state=x%20y'
# URL schemes are case-insensitive: the second launch spells it otherwise.
second='Orvane://auth/callback?code=abc'

start_window "$first"
wait_for 180 "the page to be ready" test -s "$out/page.txt"

current=$(page_eval 'return await window.orvaneNative.invoke(JSON.stringify({id: 1, cmd: "deeplink.current"}));')
[ "$current" = '{"id":1,"ok":true,"result":["orvane://auth/callback?code=first&state=x%20y"]}' ] ||
  fail "deeplink.current answered $current"

# process.relaunch: the same process starts over with its original arguments (and takes the
# single-instance name again, which the second launch below relies on).
rm -f "$out/page.txt"
page_eval 'window.orvaneNative.invoke(JSON.stringify({id: 2, cmd: "process.relaunch"})); return "asked";' >/dev/null
started_twice() { [ "$(grep -c '^start ' "$out/timing.txt")" = 2 ]; }
wait_for 120 "the program to start again" started_twice
wait_for 120 "the relaunched page" test -s "$out/page.txt"
current=$(page_eval 'return await window.orvaneNative.invoke(JSON.stringify({id: 3, cmd: "deeplink.current"}));')
grep -qF '"result":["orvane://auth/callback?code=first&state=x%20y"]' <<<"$current" ||
  fail "after relaunching, deeplink.current answered $current"

# The page's own view of the bridge's events, to see the link arrive there.
page_eval 'window.linksSeen = [];
  window.addEventListener("orvane-event", (e) => {
    const message = JSON.parse(e.data);
    if (message.event === "deeplink.open") window.linksSeen.push(message.data.url);
  });
  return "listening";' >/dev/null

status=0
ORVANE_DATA_DIR=$dir/second-data timeout 60 "$orvane" "$second" >"$dir/second.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the second launch exited with $status: $(cat "$dir/second.log")"
[ ! -e "$dir/second-data" ] || fail "the second launch opened a data directory"

event="{\"event\":\"deeplink.open\",\"data\":{\"url\":\"$second\"}}"
wait_for 60 "the deep-link event" grep -qsxF "$event" "$out/events.txt"
links_seen() { [ "$(page_eval 'return JSON.stringify(window.linksSeen);')" = "[\"$second\"]" ]; }
wait_for 60 "the page to hear the link" links_seen
# One more round trip through the page, so anything queued behind the event has arrived.
page_eval 'return "flushed";' >/dev/null
count=$(grep -c '"event":"deeplink.open"' "$out/events.txt")
[ "$count" = 1 ] || fail "$count deep-link events instead of 1"
links_seen || fail "the page heard $(page_eval 'return JSON.stringify(window.linksSeen);')"
kill -0 "$window_pid" || fail "the first window is gone"

stop_window

# Without a session bus the program runs as a plain instance.
rm -rf "$out"
DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/no-bus start_window
wait_for 180 "the page without a session bus" test -s "$out/page.txt"
stop_window
echo "deep link test passed"
