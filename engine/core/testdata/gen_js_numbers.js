// Writes js_numbers.txt: one line per double, "<16 hex digits of its bits> <JSON.stringify text>".
// Run with node to regenerate: node gen_js_numbers.js > js_numbers.txt
'use strict';
let seed = 12345;
function rnd() {  // xorshift32, repeatable
  seed ^= seed << 13; seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5; seed >>>= 0;
  return seed / 4294967296;
}
const buf = new DataView(new ArrayBuffer(8));
function bitsOf(x) {
  buf.setFloat64(0, x);
  return buf.getBigUint64(0).toString(16).padStart(16, '0');
}
const values = [0, -0, 1, -1, 0.1, 0.2, 0.1 + 0.2, 1 / 3, 2 / 3, 123.456, 1e21, 1e-7, 1e-6,
  123e-20, 1e20, 999999999999999900000, 9007199254740991, 9007199254740992, 9007199254740993,
  2 ** 63, 2 ** 64, -(2 ** 63), 1.7976931348623157e308, 5e-324, 2.2250738585072014e-308,
  0.000001, 0.0000001, 1.5e-7, 100, 1e100, 12345678901234567890, 4.35, 0.5, 1e-300,
  1234567.125, -1234.5e-10, 1e15, 1e16, 1e17, 123456789012345680000, 1.0000000000000002];
for (let e = -330; e <= 310; e++) values.push(Number('1e' + e), Number('1.2345e' + e));
for (let i = 0; i < 3000; i++) {  // random bit patterns over the whole range
  const hi = Math.floor(rnd() * 4294967296), lo = Math.floor(rnd() * 4294967296);
  buf.setUint32(0, hi); buf.setUint32(4, lo);
  const x = buf.getFloat64(0);
  if (Number.isFinite(x)) values.push(x);
}
for (let i = 0; i < 1000; i++) {  // canvas-like coordinates
  values.push(Math.round((rnd() - 0.5) * 1e6) / 100, (rnd() - 0.5) * 5000, rnd() * 1e-3);
}
for (const v of values) process.stdout.write(bitsOf(v) + ' ' + JSON.stringify(v) + '\n');
