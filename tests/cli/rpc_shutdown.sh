#!/usr/bin/env bash
# `orvane rpc` keeps every change it confirmed: at the end of input, on SIGTERM and on SIGINT
# the process answers what it read, saves, and exits 0; the reopened space holds every card.
# When the final save fails it exits non-zero instead of claiming success.
set -euo pipefail
orvane=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Requests adding $1 cards, cycling through stickies, notes and text cards, each at a point.
adds() {
  local n=$1 i cmd
  for ((i = 0; i < n; i++)); do
    case $((i % 3)) in 0) cmd=canvas.addSticky ;; 1) cmd=canvas.addNote ;; *) cmd=canvas.addText ;; esac
    printf '{"id":%d,"cmd":"%s","args":{"at":{"x":%d,"y":%d}}}\n' $((i + 10)) "$cmd" $((i * 7)) $((i % 50 * 11))
  done
}

# The number of cards on the root canvas of the space in $1, read by a new process.
cards_in() {
  printf '%s\n' '{"id":1,"cmd":"space.open"}' '{"id":2,"cmd":"document.snapshot"}' |
    "$orvane" rpc --data-dir "$1" |
    node -e '
      let n = -1;
      for (const line of require("fs").readFileSync(0, "utf8").split("\n")) {
        if (!line) continue;
        const m = JSON.parse(line);
        if (m.id === 2) n = m.ok ? m.result.root.items.length : -2;
      }
      console.log(n);'
}

# Every request line was answered ok (events and replies are all on standard output).
check_replies() {
  local out=$1 want=$2
  node -e '
    const want = Number(process.argv[1]);
    let ok = 0;
    for (const line of require("fs").readFileSync(process.argv[2], "utf8").split("\n")) {
      if (!line) continue;
      const m = JSON.parse(line);
      if ("event" in m) continue;
      if (!m.ok) { console.error("failed reply:", line.slice(0, 300)); process.exit(1); }
      ok++;
    }
    if (ok !== want) { console.error(`${ok} replies, expected ${want}`); process.exit(1); }' "$want" "$out"
}

# 1. End of input, repeated: the fault this guards against (a sink running after its scope
# ended) aborted the process in some runs only.
n=600
for run in 1 2 3 4; do
  d="$dir/eof-$run"
  { echo '{"id":1,"cmd":"space.open"}'; adds $n; echo '{"id":2,"cmd":"document.snapshot"}'; } \
    >"$dir/in"
  status=0
  "$orvane" rpc --data-dir "$d" <"$dir/in" >"$dir/out" 2>"$dir/err" || status=$?
  [ "$status" -eq 0 ] || fail "run $run exited $status: $(tail -3 "$dir/err")"
  check_replies "$dir/out" $((n + 2)) || fail "run $run replies"
  got=$(cards_in "$d")
  [ "$got" -eq "$n" ] || fail "run $run reopened with $got of $n cards"
done

# 2. A stop signal: requests already answered are on disk after a clean exit.
for sig in TERM INT; do
  d="$dir/sig-$sig"
  mkfifo "$dir/fifo-$sig"
  "$orvane" rpc --data-dir "$d" <"$dir/fifo-$sig" >"$dir/out" 2>"$dir/err" &
  pid=$!
  exec 3>"$dir/fifo-$sig"
  { echo '{"id":1,"cmd":"space.open"}'; adds 150; } >&3
  for ((t = 0; t < 600; t++)); do
    [ "$(grep -c '"ok":true' "$dir/out" || true)" -ge 151 ] && break
    sleep 0.05
  done
  kill -"$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  exec 3>&-
  [ "$status" -eq 0 ] || fail "SIG$sig: exited $status: $(tail -3 "$dir/err")"
  got=$(cards_in "$d")
  [ "$got" -eq 150 ] || fail "SIG$sig: reopened with $got of 150 cards"
done

# Opens the space in $1 in a process reading from a pipe (fd 3) and waits for the open, then
# sends the rest of the arguments as request lines and ends the input; the process's exit
# status is left in $status. ORVANE_TEST_HOOKS passes through from the caller.
open_then_send() {
  local data=$1 fifo
  shift
  fifo=$(mktemp -u "$dir/fifo-XXXX")
  mkfifo "$fifo"
  "$orvane" rpc --data-dir "$data" <"$fifo" >"$dir/out" 2>"$dir/err" &
  pid=$!
  exec 3>"$fifo"
  echo '{"id":1,"cmd":"space.open"}' >&3
  for ((t = 0; t < 600; t++)); do
    grep -q '"id":1,"ok":true' "$dir/out" && break
    sleep 0.05
  done
  printf '%s\n' "$@" >&3
  exec 3>&-
  status=0
  wait "$pid" || status=$?
}
add_sticky='{"id":3,"cmd":"canvas.addSticky","args":{"at":{"x":0,"y":0}}}'

# 3. A final save that fails is not a clean exit. The fault is switched on once the space is
# open (an open that cannot write fails, and then there is nothing to save).
ORVANE_TEST_HOOKS=1 open_then_send "$dir/failing" \
  '{"id":2,"cmd":"test.failSaves","args":{"on":true}}' "$add_sticky"
[ "$status" -ne 0 ] || fail "a failed final save exited 0: $(cut -c1-200 "$dir/out")"
grep -q "could not be saved" "$dir/err" || fail "no message for the failed save: $(cat "$dir/err")"

# 4. A script's transaction left open at the end is rolled back; it does not keep the final
# save from writing the edit made meanwhile.
open_then_send "$dir/tx" \
  '{"id":2,"cmd":"sql_execute","args":{"statements":[{"sql":"BEGIN IMMEDIATE"}]}}' "$add_sticky"
[ "$status" -eq 0 ] || fail "open transaction: exited $status: $(tail -3 "$dir/err")"
got=$(cards_in "$dir/tx")
[ "$got" -eq 1 ] || fail "open transaction: reopened with $got of 1 card"

echo "rpc shutdown test passed"
