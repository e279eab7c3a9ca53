// The first example of docs/web.md runs, on this package, and prints what the
// page shows under it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

test('the example of docs/web.md prints what the page says', () => {
  const page = readFileSync(path.join(process.env.QUORVANE_SOURCE_DIR, 'docs', 'web.md'), 'utf8');
  const found = /## A first example\n\n```js\n([\s\S]*?)```\n[\s\S]*?```text\n([\s\S]*?)```/.exec(page);
  assert.ok(found, 'a js block and a text block under "A first example"');
  const [, code, printed] = found;
  assert.match(code, /from 'quorvane'/);
  const here = new URL('../quorvane.js', import.meta.url).href;
  const build = process.env.QUORVANE_WEB_BUILD;
  mkdirSync(build, { recursive: true });
  const folder = mkdtempSync(path.join(build, 'docs-example-'));
  try {
    const file = path.join(folder, 'example.mjs');
    writeFileSync(file, code.replace("from 'quorvane'", `from '${here}'`));
    assert.equal(execFileSync(process.execPath, [file], { encoding: 'utf8' }), printed);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
