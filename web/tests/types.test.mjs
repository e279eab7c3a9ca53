// The TypeScript declarations (quorvane.d.ts) take the package's uses and
// refuse its misuses: types-usage.ts, checked with tsc --strict (TypeScript
// is a development dependency: npm ci in web/).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

test('the declarations type-check the uses and refuse the misuses', () => {
  const tsc = fileURLToPath(new URL('../node_modules/typescript/bin/tsc', import.meta.url));
  assert.ok(existsSync(tsc), 'TypeScript is not installed: run npm ci in web/');
  const usage = fileURLToPath(new URL('./types-usage.ts', import.meta.url));
  const options = ['--noEmit', '--strict', '--target', 'es2022', '--module', 'node16', '--moduleResolution', 'node16'];
  try {
    execFileSync(process.execPath, [tsc, ...options, usage], { encoding: 'utf8' });
  } catch (error) {
    assert.fail(`tsc: ${error.stdout}${error.stderr}`);
  }
});
