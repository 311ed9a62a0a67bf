# Shared by the desktop tests: each test runs inside its own session bus and X server, with
# its own home, XDG directories and data directory, and drives the window through its test
# hook (--test-output DIR; see host/window/desktop.cc). Waits poll for files with a deadline.
#
# Usage at the top of a test:  source "$(dirname "$0")/lib.sh" "$@"
# KEEP=1 keeps the temporary directory (logs, test hook files) for a look after a failure.

if [ -z "${ORVANE_DESKTOP_SESSION:-}" ]; then
  exec env ORVANE_DESKTOP_SESSION=1 GSK_RENDERER=cairo GTK_A11Y=none NO_AT_BRIDGE=1 \
    dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi

orvane=$1
dir=$(mktemp -d)
export HOME=$dir/home XDG_DATA_HOME=$dir/home/data XDG_CONFIG_HOME=$dir/home/config
export XDG_CACHE_HOME=$dir/home/cache XDG_RUNTIME_DIR=$dir/runtime ORVANE_DATA_DIR=$dir/data
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
out=$dir/out
window_pid=

cleanup() {
  if [ -n "$window_pid" ] && kill -0 "$window_pid" 2>/dev/null; then
    touch "$out/quit"
    for _ in $(seq 1 100); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$window_pid" 2>/dev/null || true
  fi
  [ -n "${KEEP:-}" ] || rm -rf "$dir"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$dir/window.log" "$out/page.txt" "$out/events.txt" "$out/eval.txt"; do
    [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}

# wait_for SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds or time is up.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
    [ -z "$window_pid" ] || kill -0 "$window_pid" 2>/dev/null || fail "the window exited early"
    sleep 0.1
  done
}

# start_window ARGS...: the first instance, with the test hook writing into $out.
start_window() {
  "$orvane" --test-output "$out" "$@" >"$dir/window.log" 2>&1 &
  window_pid=$!
}

# page_eval JS: runs JS as the body of an async function in the page; prints its result.
page_eval() {
  rm -f "$out/eval.txt"
  printf '%s' "$1" >"$out/eval.js.tmp" && mv "$out/eval.js.tmp" "$out/eval.js"
  wait_for 60 "the page to run a script" test -f "$out/eval.txt"
  cat "$out/eval.txt"
}

# stop_window: asks the window to close and checks that the program ends cleanly.
stop_window() {
  touch "$out/quit"
  local status=0
  wait "$window_pid" || status=$?
  window_pid=
  [ "$status" = 0 ] || fail "the program exited with status $status"
}
