// Writes js_strings.txt: one line per string, "<JSON of the UTF-16 code units> <JSON.stringify text>".
// The code units are given as numbers so lone surrogates survive the file.
'use strict';
const strings = ['', 'plain', 'quote " and backslash \\', 'slash /', '\b\f\n\r\t',
  '\u0000\u0001\u001f\u007f', 'é ü ß', '日本語', '\u2028\u2029', '😀', '\ud800', '\udfff',
  'a\ud83dz', '\udc00\ud800', '<script>', 'tab\tend', '\u00a0'];
for (let c = 0; c < 0x80; c++) strings.push('x' + String.fromCharCode(c) + 'y');
for (const s of strings) {
  const units = Array.from({ length: s.length }, (_, i) => s.charCodeAt(i));
  process.stdout.write(JSON.stringify(units) + ' ' + JSON.stringify(s) + '\n');
}
