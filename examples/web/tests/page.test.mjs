// The example page in Debian's headless Chromium (through puppeteer-core, no
// browser download): it loads, draws the chart and its three panes, runs its
// feed, and every value it drew, from pushMany, peek and push, has the bits
// the native stream library gives for the same calls. A screenshot goes
// into the build tree (QUORVANE_WEB_BUILD/example-page.png).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

import puppeteer from 'puppeteer-core';

import { serve } from '../serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this test through ctest in the wasm build`);
  return value;
}

// Debian's chromium package, found on PATH.
function chromium() {
  for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH: install Debian\'s chromium package');
}

test('the example page draws the native bits of every push and peek', async (t) => {
  const build = required('QUORVANE_WEB_BUILD');
  mkdirSync(build, { recursive: true });
  const profile = mkdtempSync(path.join(build, 'chromium-profile-'));
  const server = await serve(0);
  t.after(() => {
    server.close();
    rmSync(profile, { recursive: true, force: true });
  });
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--window-size=1280,900'];
  // Chromium's sandbox cannot start for root (as in CI's containers).
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium(), headless: true, args, userDataDir: profile });
  t.after(() => browser.close());

  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => message.type() === 'error' && problems.push(message.text()));
  const { port } = server.address();
  await page.goto(`http://127.0.0.1:${port}/index.html?bars=30&ticks=6&tick=0`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.quorvaneExample?.done === true, { timeout: 60000 });
  assert.deepEqual(problems, []);

  const record = await page.evaluate(() => window.quorvaneExample.record());
  assert.equal(record.variant, 'simd128', 'Chromium has SIMD128');
  assert.equal(await page.evaluate(() => window.quorvaneExample.panes()), 4, 'the prices and three indicator panes');
  assert.equal(record.history.length, 240);
  assert.equal(record.events.length, 30 * 6);
  assert.equal(record.events.filter((e) => e.kind === 'push').length, 30);

  const native = JSON.parse(execFileSync(required('QUORVANE_PYTHON'),
    [path.join(here, 'native_replay.py'), required('QUORVANE_NATIVE_STREAM_LIBRARY')],
    { input: JSON.stringify(record), encoding: 'utf8' }));
  assert.deepEqual(record.historyValues, native.historyValues, 'the history, from pushMany');
  record.events.forEach((event, i) => {
    assert.deepEqual(event.values, native.events[i], `tick ${i}, ${event.kind} of ${event.price.toString(16)}`);
  });
  assert.ok(record.events.every((e) => e.values !== null), 'the history is longer than the warm-up');

  const screenshot = path.join(build, 'example-page.png');
  await page.screenshot({ path: screenshot, fullPage: true });
  console.log(`screenshot: ${screenshot}`);
});
