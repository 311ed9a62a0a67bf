#!/usr/bin/env bash
# Drives the real `orvane serve`: the printed address, the page with and without the secret,
# the cookie, a foreign Host, and a clean stop on SIGTERM.
set -euo pipefail
orvane=$1
dir=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  rm -rf "$dir"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; [ -f "$dir/err" ] && cat "$dir/err" >&2; exit 1; }

"$orvane" serve --help | grep -q -- '--port' || fail "serve --help"
if "$orvane" serve --port 70000 2>/dev/null; then fail "port 70000 accepted"; fi

"$orvane" serve --data-dir "$dir/data" >"$dir/out" 2>"$dir/err" &
pid=$!
for _ in $(seq 100); do
  [ -s "$dir/out" ] && break
  sleep 0.1
done
line=$(head -n1 "$dir/out")
[[ $line =~ ^Orvane\ is\ running\ at\ (http://127\.0\.0\.1:([0-9]+)/)\?secret=([A-Za-z0-9_-]{43})$ ]] ||
  fail "unexpected first line: $line"
base=${BASH_REMATCH[1]}
port=${BASH_REMATCH[2]}
secret=${BASH_REMATCH[3]}
[ "$(wc -l <"$dir/out")" = 1 ] || fail "more than one line on standard output"
grep -qF "$secret" "$dir/err" && fail "the secret was logged"

code() { curl -s -o /dev/null -w '%{http_code}' "$@"; }
[ "$(code "$base")" = 403 ] || fail "page served without the secret"
curl -s "$base" | grep -q '<script' && fail "refusal shows the page"
[ "$(code "${base}?secret=wrong")" = 403 ] || fail "wrong secret accepted"
[ "$(code -H "Host: evil.example:$port" -H "Authorization: Bearer $secret" "$base")" = 421 ] ||
  fail "foreign Host accepted"

# The secret address sets the cookie and redirects; the cookie then opens the page.
headers=$(curl -s -D - -o /dev/null -c "$dir/jar" "${base}?secret=$secret")
grep -q '^HTTP/1.1 303' <<<"$headers" || fail "no redirect: $headers"
grep -qi '^set-cookie: orvane_secret=.*HttpOnly; SameSite=Strict' <<<"$headers" ||
  fail "no cookie: $headers"
page=$(curl -s -D "$dir/page_headers" -b "$dir/jar" "$base")
grep -q '<script' <<<"$page" || fail "page not served with the cookie"
nonce=$(grep -io "content-security-policy:.*'nonce-[^']*'" "$dir/page_headers" |
  sed "s/.*'nonce-\([^']*\)'.*/\1/")
[ -n "$nonce" ] || fail "no nonce in the CSP"
grep -qF "nonce=\"$nonce\"" <<<"$page" || fail "script tags lack the CSP nonce"
# The page's first script (the built interface's or the placeholder's) is served too.
script=$(grep -o 'src="[^"]*\.js"' <<<"$page" | head -n1 | sed -e 's/^src="//' -e 's/"$//' -e 's#^\./##')
[ -n "$script" ] || fail "the page names no script"
[ "$(code -b "$dir/jar" "${base}${script}")" = 200 ] || fail "$script"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "exit status $status after SIGTERM"
echo "serve smoke test passed"
