#!/usr/bin/env bash
# The asset routes of the orvane-app scheme: the page uploads a small picture (POST /asset, the
# name percent-encoded in X-File-Name), gets the engine's record, reads bytes back by range
# (206 with Content-Range, as WebKit's media player asks), shows the picture in an <img>, and
# a malformed id or an unknown one is refused.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

# A 2 x 3 red PNG, its SHA-256 (the asset id) and its length.
png=iVBORw0KGgoAAAANSUhEUgAAAAIAAAADCAIAAAA2iEnWAAAAEElEQVR4nGP4z8AARAwoFABE0AX7pM/egAAAAABJRU5ErkJggg==
id=$(base64 -d <<<"$png" | sha256sum | cut -d' ' -f1)
size=$(base64 -d <<<"$png" | wc -c)

start_window
wait_for 180 "the page to be ready" test -s "$out/page.txt"
# The interface opens the space as it loads; make sure it is open before the first upload.
page_eval 'return await window.orvaneNative.invoke(JSON.stringify({id: 1, cmd: "space.open"}));' |
  grep -qF '"ok":true' || fail "space.open failed"

# upload NAME: posts the picture with XMLHttpRequest, its bytes in memory as the interface
# sends them in the window (WebKitGTK passes a Blob body to the scheme empty); "status body".
upload() {
  page_eval "const bytes = Uint8Array.from(atob('$png'), (c) => c.charCodeAt(0));
  return await new Promise((resolve) => {
    const x = new XMLHttpRequest();
    x.open('POST', '/asset');
    x.setRequestHeader('X-File-Name', encodeURIComponent('$1'));
    x.setRequestHeader('Content-Type', 'image/png');
    x.onload = () => resolve(x.status + ' ' + x.responseText);
    x.onerror = () => resolve('network error');
    x.send(bytes.buffer);
  });"
}

result=$(upload 'red dot é.png')
want="200 {\"assetId\":\"$id\",\"mimeType\":\"image/png\",\"fileName\":\"red dot é.png\",\"size\":$size,\"kind\":\"image\",\"naturalWidth\":2,\"naturalHeight\":3,\"thumbnailId\":null,\"received\":$size}"
[ "$result" = "$want" ] || fail "upload answered $result"
# The same bytes again are the same asset.
result=$(upload 'again.png')
grep -qF "\"assetId\":\"$id\"" <<<"$result" || fail "second upload answered $result"

# A picture larger than 2560 pixels is stored re-encoded, smaller than what was sent: the
# answer's `received` still counts every byte sent, which is what the interface checks.
result=$(page_eval "const canvas = document.createElement('canvas');
  canvas.width = 3200; canvas.height = 2400;
  const context = canvas.getContext('2d');
  const gradient = context.createLinearGradient(0, 0, 3200, 2400);
  gradient.addColorStop(0, '#2b8a3e'); gradient.addColorStop(1, '#e67700');
  context.fillStyle = gradient; context.fillRect(0, 0, 3200, 2400);
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.95));
  const bytes = await blob.arrayBuffer();
  const answer = await new Promise((resolve) => {
    const x = new XMLHttpRequest();
    x.open('POST', '/asset');
    x.setRequestHeader('X-File-Name', 'wide.jpg');
    x.setRequestHeader('Content-Type', 'image/jpeg');
    x.onload = () => resolve(JSON.parse(x.responseText));
    x.onerror = () => resolve({});
    x.send(bytes);
  });
  return [answer.received === bytes.byteLength, answer.size < bytes.byteLength,
    answer.kind, answer.naturalWidth, answer.naturalHeight].join(' ');")
[ "$result" = "true true image 2560 1920" ] || fail "a re-encoded picture answered $result"

result=$(page_eval "const r = await fetch('/asset/$id', {headers: {Range: 'bytes=1-3'}});
  const bytes = new Uint8Array(await r.arrayBuffer());
  return [r.status, r.headers.get('Content-Range'), r.headers.get('Content-Type'),
    r.headers.get('Accept-Ranges'), r.headers.get('ETag'),
    Array.from(bytes, (b) => String.fromCharCode(b)).join('')].join(' | ');")
want="206 | bytes 1-3/$size | image/png | bytes | \"$id\" | PNG"
[ "$result" = "$want" ] || fail "range read answered $result"

result=$(page_eval "const r = await fetch('/asset/$id');
  const bytes = new Uint8Array(await r.arrayBuffer());
  return r.status + ' ' + bytes.length + ' ' + r.headers.get('Content-Security-Policy');")
grep -qF "200 $size sandbox;" <<<"$result" || fail "whole read answered $result"

result=$(page_eval "const img = new Image();
  img.src = '/asset/$id';
  await img.decode();
  return img.naturalWidth + 'x' + img.naturalHeight;")
[ "$result" = "2x3" ] || fail "the picture showed as $result"

result=$(page_eval "const a = await fetch('/asset/not-an-id');
  const b = await fetch('/asset/' + 'f'.repeat(64));
  return a.status + ' ' + b.status + ' ' + (await b.text()).trim();")
[ "$result" = "400 404 Not found" ] || fail "bad reads answered $result"

# Audio and video: WebKitGTK's media player cannot read the app scheme, so the page plays them
# from the window's media server on 127.0.0.1 (orvaneNative.mediaBase + id), which streams byte
# ranges. A 2-second WAV goes up, loads its metadata from there and seeks.
result=$(page_eval "const rate = 8000, n = rate * 2;
  const buf = new ArrayBuffer(44 + n), v = new DataView(buf);
  const text = (at, s) => { for (let i = 0; i < s.length; i++) v.setUint8(at + i, s.charCodeAt(i)); };
  text(0, 'RIFF'); v.setUint32(4, 36 + n, true); text(8, 'WAVE'); text(12, 'fmt ');
  v.setUint32(16, 16, true); v.setUint16(20, 1, true); v.setUint16(22, 1, true);
  v.setUint32(24, rate, true); v.setUint32(28, rate, true); v.setUint16(32, 1, true);
  v.setUint16(34, 8, true); text(36, 'data'); v.setUint32(40, n, true);
  new Uint8Array(buf, 44).fill(128);
  const up = await new Promise((resolve) => {
    const x = new XMLHttpRequest();
    x.open('POST', '/asset');
    x.setRequestHeader('Content-Type', 'audio/wav');
    x.onload = () => resolve(JSON.parse(x.responseText));
    x.send(buf);
  });
  const audio = new Audio();
  const wait = (event) => new Promise((resolve) => {
    audio.addEventListener(event, () => resolve(event), {once: true});
    audio.addEventListener('error', () => resolve('error ' + audio.error.code), {once: true});
    setTimeout(() => resolve('timeout'), 20000);
  });
  const loaded = wait('loadedmetadata');
  audio.src = window.orvaneNative.mediaBase + up.assetId;
  const first = await loaded;
  const seeked = wait('seeked');
  audio.currentTime = 1.5;
  return [up.assetId, audio.src, first, audio.duration, await seeked, audio.currentTime].join(' ');")
read -r clip src played <<<"$result"
[[ "$src" =~ ^http://127\.0\.0\.1:[0-9]+/media/[A-Za-z0-9_-]{43}/$clip$ ]] ||
  fail "the clip played from $src"
result=$played
[ "$result" = "loadedmetadata 2 seeked 1.5" ] || fail "audio played as: $result"
# Only the page knows the address: without its secret the media server answers nothing.
media_base=${src%"$clip"}
[ "$(curl -s -o /dev/null -w '%{http_code}' -H 'Range: bytes=0-3' "$src")" = 206 ] ||
  fail "the media server did not answer a range"
[ "$(curl -s -o /dev/null -w '%{http_code}' "${media_base%/*/}/wrong-secret/$clip")" = 404 ] ||
  fail "the media server answered without its secret"

# A file several parts long (the scheme reads 2 MiB at a time from the engine as WebKit takes
# them): the whole of it and a range across a part's boundary come back byte for byte.
result=$(page_eval "const bytes = new Uint8Array(5 * 1024 * 1024 + 123);
  let x = 7;
  for (let i = 0; i < bytes.length; i++) { x = (x * 1103515245 + 12345) >>> 0; bytes[i] = x >>> 24; }
  const up = await new Promise((resolve) => {
    const r = new XMLHttpRequest();
    r.open('POST', '/asset');
    r.setRequestHeader('Content-Type', 'application/octet-stream');
    r.onload = () => resolve(JSON.parse(r.responseText));
    r.send(bytes.buffer);
  });
  const hex = async (data) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', data)),
    (b) => b.toString(16).padStart(2, '0')).join('');
  const whole = await fetch('/asset/' + up.assetId);
  const body = await whole.arrayBuffer();
  const from = 2 * 1024 * 1024 - 10, to = 4 * 1024 * 1024 + 9;
  const part = await fetch('/asset/' + up.assetId, {headers: {Range: 'bytes=' + from + '-' + to}});
  const partBody = await part.arrayBuffer();
  return [whole.status, body.byteLength === bytes.length, (await hex(body)) === up.assetId,
    part.status, part.headers.get('Content-Range'),
    (await hex(partBody)) === (await hex(bytes.slice(from, to + 1)))].join(' ');")
[ "$result" = "200 true true 206 bytes 2097142-4194313/5243003 true" ] ||
  fail "a file of several parts came back as: $result"

stop_window
echo "assets test passed"
