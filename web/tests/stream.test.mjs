// Streams give the batch functions' native bits however the prices come (one
// by one, in batches, across saved bytes), keep the missing rule, save the
// native stream library's own bytes, and refuse bytes that are not a state.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { bitsOf, nativeCase, nativeSeries, nativeStream, UNWRITTEN } from './support/native.mjs';
import { instantiate } from '../src/engine.js';
import { Stream } from '../src/stream.js';
import { variants } from './support/modules.mjs';

const INDICATORS = ['phasor', 'cyclePeriod', 'trendState'];
const SEAL_BYTES = 16; // QUORVANE_STREAM_SEAL_BYTES

// The native bits at index i as a push gives them: null in the warm-up.
function nativeValues(series, i) {
  if (series.phasor[i] === UNWRITTEN) return null;
  const [phasor, cyclePeriod, trendState] = new Float32Array(
    Uint32Array.from([series.phasor[i], series.cyclePeriod[i], series.trendState[i]]).buffer);
  return { phasor, cyclePeriod, trendState };
}

function sameValues(ours, theirs, what) {
  if (theirs === null) return assert.equal(ours, null, what);
  assert.notEqual(ours, null, what);
  for (const name of INDICATORS) assert.ok(Object.is(ours[name], theirs[name]), `${what}: ${name}`);
}

// Batches of uneven sizes that cover `count` prices: 1, 2, 3, ..., then a long one.
function batches(count) {
  const cuts = [];
  for (let at = 0, size = 1; at < count; at += size, size = size < 40 ? size + 1 : count) cuts.push([at, Math.min(count, at + size)]);
  return cuts;
}

const CASES = [['walk1', 2], ['walk3', 7], ['sine375', 20], ['gaps', 50], ['falling', 130]];

for (const quorvane of variants) {
  describe(`streams on the ${quorvane.variant} module`, () => {
    test('push gives the batch functions\' native bits, null through the warm-up', () => {
      for (const [name, period] of CASES) {
        const c = nativeCase(name);
        const series = nativeSeries(c, period);
        const stream = new quorvane.Stream(period, { missing: 'library' });
        c.input.forEach((price, i) => sameValues(stream.push(price), nativeValues(series, i), `${name} ${period} [${i}]`));
        stream.free();
      }
    });

    test('pushMany in batches of any size gives the same bits', () => {
      for (const [name, period] of CASES) {
        const c = nativeCase(name);
        const series = nativeSeries(c, period);
        const stream = new quorvane.Stream(period, { missing: 'library' });
        for (const [from, to] of batches(c.input.length)) {
          const ours = stream.pushMany(c.input.subarray(from, to));
          for (const indicator of INDICATORS) {
            const theirs = series[indicator].subarray(from, to);
            bitsOf(ours[indicator]).forEach((bits, k) => {
              assert.ok(theirs[k] === UNWRITTEN ? Number.isNaN(ours[indicator][k]) : bits === theirs[k],
                        `${name} ${period} ${indicator} [${from + k}]`);
            });
          }
        }
        stream.free();
      }
    });

    test('keeps the batch functions\' missing rule, in push and in pushMany', () => {
      const c = nativeCase('gaps');
      for (const period of [2, 7, 50]) {
        const batch = quorvane.indicators(c.input, period);
        const one = new quorvane.Stream(period);
        const many = new quorvane.Stream(period);
        const half = 333;
        const fromMany = [many.pushMany(c.input.subarray(0, half)), many.pushMany(Array.from(c.input.subarray(half)))];
        c.input.forEach((price, i) => {
          const pushed = one.push(price);
          const part = i < half ? fromMany[0] : fromMany[1];
          const k = i < half ? i : i - half;
          for (const name of INDICATORS) {
            assert.ok(Object.is(pushed === null ? NaN : pushed[name], batch[name][i]), `push ${period} ${name} [${i}]`);
            assert.ok(Object.is(part[name][k], batch[name][i]), `pushMany ${period} ${name} [${i}]`);
          }
        });
        one.free();
        many.free();
      }
    });

    test('goes on from its bytes with the same bits', () => {
      const c = nativeCase('walk4');
      const period = 20;
      const series = nativeSeries(c, period);
      const stream = new quorvane.Stream(period, { missing: 'library' });
      let restored = stream;
      c.input.forEach((price, i) => {
        if (i % 97 === 5) {
          const bytes = restored.toBytes();
          restored.free();
          restored = quorvane.Stream.fromBytes(bytes, { missing: 'library' });
          assert.ok(restored instanceof quorvane.Stream);
          assert.equal(restored.period, period);
        }
        sameValues(restored.push(price), nativeValues(series, i), `[${i}]`);
      });
      restored.free();
    });

    test('saves the native stream library\'s bytes, which go on in either direction', () => {
      const c = nativeCase('gaps');
      for (const period of [3, 50]) {
        const taken = c.input.subarray(0, 400);
        const native = nativeStream(period, taken, c.input[400]);
        assert.equal(native.bytes.length, new quorvane.Stream(period).toBytes().length, 'the library\'s size');
        const stream = new quorvane.Stream(period, { missing: 'library' });
        stream.pushMany(taken);
        // The state and its seal: the same bytes, the checksum's included, as the native build's.
        assert.deepEqual(stream.toBytes(), native.bytes, `period ${period}`);
        const fromNative = quorvane.Stream.fromBytes(native.bytes, { missing: 'library' });
        const values = fromNative.push(c.input[400]);
        assert.deepEqual(INDICATORS.map((name) => values[name]), native.values.map(Math.fround));
        fromNative.free();
        stream.free();
      }
    });

    test('refuses bytes that are not a saved stream\'s, and a freed stream', () => {
      const stream = new quorvane.Stream(10);
      stream.pushMany(nativeCase('walk1').input.subarray(0, 100));
      // The state's bytes without their seal, which only the library's check of the fields guards.
      const good = stream.toBytes().subarray(0, -SEAL_BYTES).slice();
      const altered = (at, value) => {
        const bytes = good.slice();
        new DataView(bytes.buffer).setInt32(at, value, true);
        return bytes;
      };
      const refused = [
        ['too short for a header', good.subarray(0, 80), /fewer than the 88/],
        ['empty', new Uint8Array(0), /fewer than the 88/],
        ['no tag', altered(4, 0x12345678), /do not begin with a stream's tag/],
        ['another layout', Uint8Array.of(0x02, ...good.subarray(1)), /layout is 2, and this library reads layout 1/],
        ['a period out of range', altered(8, 1), /its period, 1, is not one/],
        ['another period than its size', altered(8, 11), /a state of period 11 is \d+ bytes, or \d+ with its seal, not \d+/],
        ['one byte more', Uint8Array.of(...good, 0), /period 10 is \d+ bytes/],
        ['one byte less', good.subarray(1), /tag/],
        ['more prices held than taken', altered(24, 1000), /refuses it/],
        ['a negative count taken', altered(20, -1), /refuses it/],
        ['a damaged reference wave', altered(100, 0x3ff00000), /refuses it/],
      ];
      for (const [what, bytes, message] of refused) {
        assert.throws(() => quorvane.Stream.fromBytes(bytes), { name: 'RangeError', message }, what);
      }
      assert.throws(() => quorvane.Stream.fromBytes('bytes'), TypeError);
      assert.deepEqual(quorvane.Stream.fromBytes(good.buffer).toBytes().subarray(0, -SEAL_BYTES), good);
      stream.free();
      stream.free();
      for (const call of [() => stream.push(1), () => stream.pushMany([1]), () => stream.toBytes()]) {
        assert.throws(call, /freed/);
      }
      if (typeof Symbol.dispose === 'symbol') { // what `using` calls at the end of its block
        const disposed = new quorvane.Stream(5);
        disposed[Symbol.dispose]();
        assert.throws(() => disposed.push(1), /freed/);
      }
    });

    test('saves a sealed state, and refuses every changed bit of it', () => {
      const stream = new quorvane.Stream(6);
      stream.pushMany(nativeCase('walk3').input.subarray(0, 40));
      const saved = stream.toBytes();
      const size = saved.length - SEAL_BYTES;
      assert.equal(new TextDecoder().decode(saved.subarray(size, size + 8)), 'QVSEALED');
      assert.deepEqual(quorvane.Stream.fromBytes(saved).toBytes(), saved);
      let checkTakes = 0;
      for (let bit = 0; bit < 8 * saved.length; ++bit) {
        const damaged = saved.slice();
        damaged[bit >> 3] ^= 1 << (bit & 7);
        // The tag and the period are read first, and refused with messages of their own.
        assert.throws(() => quorvane.Stream.fromBytes(damaged), { name: 'RangeError',
                      message: bit < 8 * 12 ? /not a stream's state/ : /seal does not agree/ }, `bit ${bit}`);
        if (bit >= 8 * 12 && bit < 8 * size) {
          try {
            quorvane.Stream.fromBytes(damaged.subarray(0, size)).free();
            checkTakes += 1;
          } catch {
            // refused by the check of the fields too
          }
        }
      }
      assert.ok(checkTakes > 0, 'some changes pass the check of the fields alone: the seal is needed');
      assert.throws(() => quorvane.Stream.fromBytes(saved.subarray(0, -1)), /with its seal, not/);
      stream.free();
    });

    test('peek gives the bits that push gives for the same price, and changes no byte of the state', () => {
      for (const [name, period] of CASES) {
        const c = nativeCase(name);
        const series = nativeSeries(c, period);
        const stream = new quorvane.Stream(period, { missing: 'library' });
        c.input.forEach((price, i) => {
          const before = stream.toBytes();
          // A forming bar: several tentative prices, then the one that is taken.
          for (const tentative of [price * 1.001, c.input[0], NaN, price]) stream.peek(tentative);
          const peeked = stream.peek(price);
          assert.deepEqual(stream.toBytes(), before, `${name} ${period} [${i}]: the state after peeks`);
          sameValues(peeked, nativeValues(series, i), `${name} ${period} peek [${i}]`);
          sameValues(stream.push(price), peeked, `${name} ${period} push after peek [${i}]`);
        });
        stream.free();
      }
    });

    test('peek keeps the missing rule of the price it is given', () => {
      const c = nativeCase('walk6');
      const period = 10;
      const stream = new quorvane.Stream(period);
      const library = new quorvane.Stream(period, { missing: 'library' });
      assert.equal(stream.peek(c.input[0]), null, 'warm-up');
      stream.pushMany(c.input.subarray(0, 100));
      library.pushMany(c.input.subarray(0, 100));
      for (const unusable of [NaN, Infinity, -Infinity]) {
        assert.ok(Object.values(stream.peek(unusable)).every(Number.isNaN), String(unusable));
        assert.ok(Object.values(library.peek(unusable)).every(Number.isFinite), String(unusable));
      }
      stream.push(NaN);
      // The window holds the NaN for `period` indices: peek says so until the last of them.
      for (let k = 1; k < period; ++k) {
        assert.ok(Number.isNaN(stream.peek(c.input[100 + k]).phasor), `peek ${k} after the gap`);
        stream.push(c.input[100 + k]);
      }
      assert.ok(Number.isFinite(stream.peek(c.input[110]).phasor));
      // Saved and restored inside the window of a gap, the rule goes on.
      stream.push(c.input[110]);
      stream.push(null);
      for (let k = 1; k < period + 2; ++k) {
        const restored = quorvane.Stream.fromBytes(stream.toBytes());
        const values = [restored.peek(c.input[111 + k]), stream.peek(c.input[111 + k])];
        assert.ok(values.every((v) => Number.isNaN(v.phasor) === k < period), `restored ${k} after the gap`);
        assert.ok(Object.is(values[0].phasor, values[1].phasor));
        stream.push(c.input[111 + k]);
        restored.free();
      }
      assert.throws(() => stream.peek('1'), TypeError);
      stream.free();
      library.free();
    });
  });
}

test('a call that the stream library refuses raises, and takes nothing', async () => {
  const engine = await instantiate('simd128');
  const stream = new Stream(5, undefined, engine);
  stream.pushMany([1, 2, 3, 4, 5, 6, 7, 8]);
  // The library's functions as they behave for a state they refuse: 0, and nothing taken.
  const refusing = Object.create(engine);
  refusing.exports = { ...engine.exports, QuorvaneStreamPush: () => 0, QuorvaneStreamPeek: () => 0,
                       QuorvaneStreamPushMany: () => 0 };
  const refused = Stream.fromBytes(stream.toBytes(), undefined, refusing);
  assert.throws(() => refused.push(9), /refused/);
  assert.throws(() => refused.pushMany([9, 10]), /refused/);
  assert.throws(() => refused.peek(9), /refused/);
  // In the warm-up the same 0 is no refusal: the count of prices taken moves on.
  const young = new Stream(5, undefined, engine);
  assert.equal(young.push(1), null);
  assert.equal(young.peek(2), null);
  assert.deepEqual(Array.from(young.pushMany([2, 3]).phasor), [NaN, NaN]);
  for (const s of [stream, refused, young]) s.free();
});
