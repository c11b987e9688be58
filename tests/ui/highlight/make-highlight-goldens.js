#!/usr/bin/env node
// Writes highlight.js's HTML for every sample in samples/ (with its language and auto-detected),
// the expected output of the embedded engine. Run from the repository root after npm ci:
//   node tests/ui/highlight/make-highlight-goldens.js
'use strict';
const fs = require('fs');
const path = require('path');
const hljs = require(path.resolve('node_modules/@highlightjs/cdn-assets/highlight.min.js'));
const dir = path.join(__dirname, 'samples');
for (const file of fs.readdirSync(dir).filter((f) => f.endsWith('.txt'))) {
  const language = path.basename(file, '.txt');
  const code = fs.readFileSync(path.join(dir, file), 'utf8');
  const named = hljs.highlight(code, { language, ignoreIllegals: true }).value;
  const auto = hljs.highlightAuto(code).value;
  fs.writeFileSync(path.join(dir, `${language}.html`), named);
  fs.writeFileSync(path.join(dir, `${language}.auto.html`), auto);
}
