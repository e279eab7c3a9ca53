// The package gives the native build's bits: every case and period of the
// platform comparison, each indicator alone and the three at once, on both
// modules; NaN exactly where the library leaves the warm-up unwritten, and,
// by default, wherever a window holds an unusable price.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { bitsOf, nativeCase, nativeCases, nativeSeries, UNWRITTEN } from './support/native.mjs';
import { variants } from './support/modules.mjs';

const INDICATORS = ['phasor', 'cyclePeriod', 'trendState'];

// Indices where `ours` differs from the native bits; an unwritten native
// index must be NaN here.
function differences(ours, theirs) {
  const bits = bitsOf(ours);
  const found = [];
  for (let i = 0; i < theirs.length; ++i) {
    const same = theirs[i] === UNWRITTEN ? Number.isNaN(ours[i]) : bits[i] === theirs[i];
    if (!same) found.push(i);
  }
  return found;
}

function assertNativeBits(ours, theirs, what) {
  assert.equal(ours.length, theirs.length, `${what}: length`);
  const found = differences(ours, theirs);
  assert.deepEqual(found.slice(0, 5), [], `${what}: ${found.length} values differ`);
}

// Whether the window of `period` prices ending at each index holds a NaN or an infinity.
function unusableWindows(input, period) {
  return Array.from(input, (_, i) => input.slice(Math.max(0, i - period + 1), i + 1).some((p) => !Number.isFinite(p)));
}

for (const quorvane of variants) {
  describe(`the ${quorvane.variant} module`, () => {
    test('gives the native bits of each indicator on every case and period, NaN in the warm-up', () => {
      let compared = 0;
      for (const c of nativeCases()) {
        for (const { period, indicator, bits } of c.results) {
          const ours = quorvane[indicator](c.input, period, { missing: 'library' });
          assertNativeBits(ours, bits, `${c.name}, period ${period}, ${indicator}`);
          for (let i = 0; i <= Math.min(period, c.input.length - 1); ++i) assert.ok(Number.isNaN(ours[i]));
          compared += ours.length;
        }
      }
      assert.equal(compared, 14 * 9 * 3 * 600);
    });

    test('gives the native bits of all three in one pass', () => {
      for (const c of nativeCases()) {
        for (const period of new Set(c.results.map((r) => r.period))) {
          const ours = quorvane.indicators(c.input, period, { missing: 'library' });
          const theirs = nativeSeries(c, period);
          for (const name of INDICATORS) assertNativeBits(ours[name], theirs[name], `${c.name}, ${period}, ${name}`);
        }
      }
    });

    test('blanks by default exactly the windows that hold a missing or non-finite price', () => {
      const gaps = nativeCase('gaps');
      assert.ok(gaps.input.some((p) => Number.isNaN(p)) && gaps.input.includes(Infinity));
      // The same prices with each NaN given as a missing entry of an Array.
      const withHoles = Array.from(gaps.input, (p) => (Number.isNaN(p) ? null : p));
      for (const period of [2, 7, 50, 130]) {
        const theirs = nativeSeries(gaps, period);
        const blank = unusableWindows(gaps.input, period);
        for (const prices of [gaps.input, withHoles]) {
          const ours = quorvane.indicators(prices, period);
          for (const name of INDICATORS) {
            const expected = Array.from(theirs[name], (bits, i) => (blank[i] ? UNWRITTEN : bits));
            assertNativeBits(ours[name], Uint32Array.from(expected), `gaps, ${period}, ${name}`);
            assert.deepEqual(bitsOf(quorvane[name](prices, period)), bitsOf(ours[name]));
          }
        }
      }
    });

    test('reads every kind of array-like as the same floats', () => {
      const walk = nativeCase('walk2');
      const period = 20;
      const theirs = nativeSeries(walk, period).phasor;
      const doubles = Float64Array.from(walk.input);
      const likes = [
        ['an Array', Array.from(walk.input)],
        ['a Float64Array', doubles],
        ['an array-like object', { length: doubles.length, ...Array.from(doubles) }],
      ];
      for (const [what, prices] of likes) assertNativeBits(quorvane.phasor(prices, period), theirs, what);
      // Doubles are rounded to float as the library takes them: a double
      // next to a float gives that float's bits.
      const nudged = Array.from(doubles, (p) => p * (1 + 2 ** -40));
      assertNativeBits(quorvane.phasor(nudged, period), theirs, 'doubles near the floats');
    });

    test('gives only NaN where the series is no longer than the warm-up', () => {
      const prices = Array.from(nativeCase('sine200').input.slice(0, 21));
      for (const period of [20, 21, 1000, 2 ** 31 - 1]) {
        const ours = quorvane.indicators(prices, period);
        for (const name of INDICATORS) assert.ok(ours[name].every(Number.isNaN), `${period}, ${name}`);
      }
      assert.equal(quorvane.phasor([], 5).length, 0);
    });
  });
}
