// Bad arguments are refused with a TypeError (the wrong kind of value) or a
// RangeError (a value out of range), naming the argument and, for a price,
// its index; nothing is guessed.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as quorvane from '../quorvane.js';
import { variants } from './support/modules.mjs';

const [loaded] = variants;
const prices = Array.from({ length: 30 }, (_, i) => 100 + Math.sin(i / 2));

test('the package\'s own functions run on the first module loaded', () => {
  assert.equal(loaded.variant, 'simd128');
  assert.ok(quorvane.hasSimd128());
  assert.deepEqual(quorvane.phasor(prices, 5), loaded.phasor(prices, 5));
  assert.ok(new quorvane.Stream(5) instanceof quorvane.Stream);
});

test('load() picks SIMD128 where the engine validates it, and refuses an unknown variant', async () => {
  assert.equal((await quorvane.load()).variant, 'simd128');
  assert.equal(await quorvane.load({ variant: 'scalar' }), variants[1]);
  await assert.rejects(quorvane.load({ variant: 'avx2' }), TypeError);
  assert.throws(() => quorvane.load('simd128'), TypeError);
});

test('a bad period is refused by every function', () => {
  const periods = [
    [1, RangeError, /from 2 to/],
    [0, RangeError, /from 2 to/],
    [-20, RangeError, /from 2 to/],
    [2 ** 31, RangeError, /from 2 to \d+ samples, not 2147483648/],
    [2.5, TypeError, /whole number/],
    [NaN, TypeError, /whole number/],
    ['20', TypeError, /not string/],
    [20n, TypeError, /not bigint/],
    [undefined, TypeError, /not undefined/],
  ];
  for (const [period, type, message] of periods) {
    for (const name of ['phasor', 'cyclePeriod', 'trendState', 'indicators']) {
      assert.throws(() => loaded[name](prices, period), { name: type.name, message }, `${name}(${String(period)})`);
    }
    assert.throws(() => new loaded.Stream(period), { name: type.name, message }, `Stream(${String(period)})`);
  }
  assert.throws(() => loaded.phasor(prices, 2 ** 31), { name: 'RangeError', message: /from 2 to 2147483647/ });
  assert.throws(() => new loaded.Stream(1000001), { name: 'RangeError', message: /from 2 to 1000000/ });
});

test('prices that are not numbers are refused, with the index of the first', () => {
  const refused = [
    [null, TypeError, /prices must be an array-like of numbers, not null/],
    [42, TypeError, /not number/],
    ['1,2,3', TypeError, /not string/],
    [{ 0: 1 }, TypeError, /array-like/],
    [[1, 2, '3', 4], TypeError, /prices\[2\] must be a number, null or undefined, not string/],
    [[1, true], TypeError, /prices\[1\].*not boolean/],
    [[1, 2, 3n], TypeError, /prices\[2\].*not bigint/],
    [[1, [2]], TypeError, /prices\[1\].*not an array/],
    [new BigInt64Array(3), TypeError, /bigints/],
    [{ length: -1 }, TypeError, /length of -1/],
    [{ length: 2 ** 31 }, RangeError, /more than the library takes/],
    [[1, 2, 3.5e38, 4], RangeError, /prices\[2\] is 3.5e\+38, beyond the float range/],
    [Float64Array.of(1, -1e39), RangeError, /prices\[1\] is -1e\+39/],
  ];
  for (const [input, type, message] of refused) {
    assert.throws(() => loaded.phasor(input, 5), { name: type.name, message }, String(input));
  }
  // The largest double that rounds to the largest float is a price; one past it is not.
  assert.doesNotThrow(() => loaded.phasor([3.4028235677973362e38], 5));
  assert.throws(() => loaded.phasor([3.4028235677973366e38], 5), RangeError);
});

test('missing, NaN and infinite prices are taken as unusable, not refused', () => {
  const unusable = [null, undefined, NaN, Infinity, -Infinity];
  for (const value of unusable) {
    const input = prices.slice();
    input[10] = value;
    const ours = loaded.phasor(input, 5);
    // Indices 10 to 14 have the price in their window.
    assert.deepEqual(Array.from(ours.slice(6, 17), Number.isNaN), [0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0].map(Boolean));
  }
  const sparse = prices.slice();
  delete sparse[10];
  assert.deepEqual(loaded.phasor(sparse, 5), loaded.phasor(Object.assign(prices.slice(), { 10: null }), 5));
});

test('options are refused unless they name a known missing rule', () => {
  for (const options of [{ missing: 'zero' }, { missing: true }, 'library', null]) {
    assert.throws(() => loaded.indicators(prices, 5, options), TypeError, JSON.stringify(options));
    assert.throws(() => new loaded.Stream(5, options), TypeError, JSON.stringify(options));
  }
});

test('a stream refuses prices that are not numbers, and a price beyond the float range', () => {
  const stream = new loaded.Stream(5);
  for (const price of ['1', 1n, [1], true]) assert.throws(() => stream.push(price), TypeError, String(price));
  assert.throws(() => stream.push(1e39), { name: 'RangeError', message: /the price is 1e\+39/ });
  assert.throws(() => stream.pushMany([1, 'x']), /prices\[1\]/);
  stream.free();
});
