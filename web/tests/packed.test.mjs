// `npm pack` in web/ makes a tarball that holds both modules and works on its
// own: unpacked elsewhere, it gives the native bits.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { test } from 'node:test';

import { bitsOf, nativeCase, nativeSeries } from './support/native.mjs';

const web = path.resolve(new URL('..', import.meta.url).pathname);

test('the packed package holds both modules and gives the native bits', async () => {
  const build = process.env.QUORVANE_WEB_BUILD;
  mkdirSync(build, { recursive: true });
  const place = mkdtempSync(path.join(build, 'packed-'));
  try {
    const [packed] = JSON.parse(execFileSync(process.env.QUORVANE_NPM,
      ['pack', '--json', '--pack-destination', place], { cwd: web, encoding: 'utf8' }));
    const files = packed.files.map((f) => f.path).sort();
    for (const needed of ['quorvane.js', 'quorvane.d.ts', 'package.json', 'src/engine.js',
      'dist/quorvane-simd128.wasm', 'dist/quorvane-scalar.wasm', 'dist/stream-layout.js', 'LICENSE']) {
      assert.ok(files.includes(needed), `${needed} in ${files.join(', ')}`);
    }
    assert.ok(!files.some((f) => f.startsWith('tests/') || f === 'CMakeLists.txt'), files.join(', '));
    execFileSync('tar', ['-xzf', path.join(place, packed.filename), '-C', place]);
    const unpacked = path.join(place, 'package');
    assert.equal(JSON.parse(readFileSync(path.join(unpacked, 'package.json'), 'utf8')).license, 'MIT');
    assert.equal(readFileSync(path.join(unpacked, 'LICENSE'), 'utf8'),
      readFileSync(path.join(web, '..', 'LICENSE'), 'utf8'));
    const quorvane = await import(pathToFileURL(path.join(place, 'package', 'quorvane.js')).href);
    const walk = nativeCase('walk5');
    for (const variant of ['simd128', 'scalar']) {
      const loaded = await quorvane.load({ variant });
      const ours = loaded.indicators(walk.input, 20, { missing: 'library' });
      const theirs = nativeSeries(walk, 20);
      for (const name of ['phasor', 'cyclePeriod', 'trendState']) {
        const bits = bitsOf(ours[name]);
        const same = Array.from(bits).every((b, i) => i <= 20 ? Number.isNaN(ours[name][i]) : b === theirs[name][i]);
        assert.ok(same, `${variant} ${name}`);
      }
    }
  } finally {
    rmSync(place, { recursive: true, force: true });
  }
});
