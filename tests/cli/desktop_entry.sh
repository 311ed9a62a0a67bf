#!/usr/bin/env bash
# scripts/install-desktop-entry writes the deep-link handler's desktop entry with the
# program's absolute path (quoted, also when the path has spaces), and a second run changes
# nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
orvane=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$dir/with space"
# A stand-in program in a folder whose name needs quoting (the installer does not run it).
printf '#!/bin/sh\nexec "%s" "$@"\n' "$(realpath "$orvane")" >"$dir/with space/orvane"
chmod +x "$dir/with space/orvane"
export HOME=$dir/home XDG_DATA_HOME=$dir/data XDG_CONFIG_HOME=$dir/config
out=$("$root/scripts/install-desktop-entry" "$dir/with space/orvane" 2>&1)
[ -z "$out" ] || fail "not quiet: $out"
entry=$dir/data/applications/app.orvane.desktop.desktop
[ -f "$entry" ] || fail "no entry written"
grep -qxF "Exec=\"$dir/with space/orvane\" %u" "$entry" || fail "Exec line: $(grep Exec "$entry")"
grep -qxF 'MimeType=x-scheme-handler/orvane;' "$entry" || fail "MimeType line"
grep -qxF 'Name=Orvane' "$entry" || fail "Name line"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate"
fi
before=$(stat -c %Y.%i "$entry")
"$root/scripts/install-desktop-entry" "$dir/with space/orvane"
[ "$(stat -c %Y.%i "$entry")" = "$before" ] || fail "the second run rewrote the entry"
if "$root/scripts/install-desktop-entry" "$dir/missing" 2>/dev/null; then
  fail "accepted a missing program"
fi
echo "desktop entry test passed"
