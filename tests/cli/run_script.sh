#!/usr/bin/env bash
# scripts/run on a machine without a display: options alone (the README's --data-dir example)
# start the browser server just as no arguments do; only a command changes what runs.
set -euo pipefail
root=$1
build=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts scripts/run with the arguments given, no display, and waits for its first line.
first_line() {
  local out="$dir/out" pid line=""
  : >"$out"
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$dir/home" XDG_DATA_HOME="$dir/home/.local/share" \
    ORVANE_BUILD_DIR="$build" "$root/scripts/run" "$@" \
    >"$out" 2>"$dir/err" </dev/null &
  pid=$!
  for ((t = 0; t < 600; t++)); do
    line=$(head -n1 "$out")
    [ -n "$line" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  # scripts/run ends by exec'ing the program: its arguments are what it was given.
  { tr '\0' ' ' <"/proc/$pid/cmdline" >"$dir/cmdline"; } 2>/dev/null || true
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$line" ] || line="(nothing; stderr: $(tail -3 "$dir/err"))"
  echo "$line"
}

got=$(first_line --data-dir "$dir/data")
[[ $got == "Orvane is running at http://127.0.0.1:"* ]] || fail "--data-dir alone: $got"
grep -qF "serve --data-dir $dir/data " "$dir/cmdline" || fail "--data-dir not passed: $(cat "$dir/cmdline")"
got=$(first_line serve --data-dir "$dir/data2" --port 0)
[[ $got == "Orvane is running at http://127.0.0.1:"* ]] || fail "serve: $got"
got=$(first_line --version)
[ "$got" = "Orvane 0.1.9" ] || fail "--version: $got"
echo "run script test passed"
