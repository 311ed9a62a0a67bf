#!/usr/bin/env bash
# Drives the real `orvane` executable: version, help, and a session of JSON lines in which a
# malformed line gets an error reply and the process goes on.
set -euo pipefail
orvane=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$("$orvane" --version)" = "Orvane 0.1.9" ] || fail "--version"
"$orvane" rpc --help | grep -q '"cmd"' || fail "rpc --help"
if "$orvane" frobnicate 2>/dev/null; then fail "unknown command accepted"; fi

out=$(ORVANE_DATA_DIR="$dir/data" "$orvane" rpc <<'JSON'
{"id":1,"cmd":"sql_execute","args":{"database":"space-1","statements":[{"sql":"CREATE TABLE t (x)"},{"sql":"INSERT INTO t VALUES (?)","params":[42]}]}}
this is not json
{"id":2,"cmd":"sql_select","args":{"database":"space-1","sql":"SELECT x FROM t","params":[]}}
{"id":3,"cmd":"sql_select","args":{"database":"bad_name","sql":"SELECT 1","params":[]}}
{"id":4,"cmd":"sql_list_databases"}
JSON
)
expect() { grep -qxF "$1" <<<"$out" || fail "missing reply: $1
got:
$out"; }
expect '{"id":1,"ok":true,"result":[0,1]}'
expect '{"id":2,"ok":true,"result":[{"x":42}]}'
expect '{"id":3,"ok":false,"error":"Invalid database name"}'
expect '{"id":4,"ok":true,"result":["space-1"]}'
grep -q '"id":null,"ok":false,"error":"Invalid request' <<<"$out" || fail "malformed line reply"
[ -f "$dir/data/quorvel-space-1.sqlite" ] || fail "database file not in ORVANE_DATA_DIR"

# --data-dir wins over the environment.
echo '{"id":1,"cmd":"sql_execute","args":{"statements":[]}}' |
  ORVANE_DATA_DIR="$dir/env" "$orvane" rpc --data-dir "$dir/flag" >/dev/null
[ -f "$dir/flag/quorvel.sqlite" ] && [ ! -e "$dir/env" ] || fail "--data-dir precedence"
echo "rpc smoke test passed"
