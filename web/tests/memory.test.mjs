// A million calls of every kind leave the module's memory as large as it was,
// and its allocator where it was: nothing is kept from one call to the next.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { instantiate } from '../src/engine.js';
import { computeSeries } from '../src/series.js';
import { Stream } from '../src/stream.js';

const prices = Array.from({ length: 40 }, (_, i) => 100 + 5 * Math.sin(i / 3) + (i % 7));
const withGap = Object.assign(prices.slice(), { 17: null });

// One round of calls through every entry point: 100 calls.
function round(engine, stream) {
  for (let i = 0; i < 50; ++i) stream.push(prices[i % prices.length]);
  if (engine.has('QuorvaneStreamPeek')) for (let i = 0; i < 20; ++i) stream.peek(prices[i]);
  else for (let i = 0; i < 20; ++i) stream.push(prices[i]);
  for (let i = 0; i < 6; ++i) stream.pushMany(withGap.slice(i, i + 5));
  for (const names of [['phasor'], ['cyclePeriod'], ['trendState'], ['phasor', 'cyclePeriod', 'trendState']]) {
    for (let i = 0; i < 3; ++i) computeSeries(engine, i === 1 ? withGap : prices, 10, undefined, names);
  }
  for (let i = 0; i < 4; ++i) {
    const copy = Stream.fromBytes(stream.toBytes(), undefined, engine);
    copy.push(prices[i]);
    copy.free();
  }
  new Stream(30, undefined, engine).free();
  new Stream(300, undefined, engine).free();
}

test('a million calls do not grow the memory or leak an allocation', async () => {
  const engine = await instantiate('simd128');
  const stream = new Stream(10, undefined, engine);
  for (let r = 0; r < 10; ++r) round(engine, stream);
  const bytes = engine.memory.buffer.byteLength;
  const probe = engine.allocate(4096);
  engine.release(probe);
  for (let r = 0; r < 10000; ++r) round(engine, stream);
  assert.equal(engine.memory.buffer.byteLength, bytes);
  const again = engine.allocate(4096);
  assert.equal(again, probe, 'the allocator hands out the same block: nothing was left allocated');
  engine.release(again);
  stream.free();
});

// Streams dropped without free() in a loop that never yields: the garbage
// collector cannot give their states back meanwhile, so the memory grows. It
// grows by a quarter of its size at a time, not by what each allocation
// lacks: few grows, each of which costs about as much as the memory is large
// (before, 64 KiB at a time: 100,000 streams of period 20 took 5.4 s, 25,000
// took 0.05 s).
test('streams dropped without free() grow the memory a few times, not once a page', async () => {
  const engine = await instantiate('simd128');
  const count = 20000;
  let grows = 0;
  let buffer = engine.memory.buffer;
  const startBytes = buffer.byteLength;
  for (let i = 0; i < count; ++i) {
    new Stream(20, undefined, engine).push(prices[i % prices.length]);
    if (engine.memory.buffer !== buffer) {
      buffer = engine.memory.buffer;
      grows += 1;
    }
  }
  const grownPages = (buffer.byteLength - startBytes) / 65536;
  // A grow of a quarter each time: about log(end / start) / log(1.25) of them.
  const bound = Math.ceil(Math.log(buffer.byteLength / startBytes) / Math.log(1.25)) + 2;
  assert.ok(grows <= bound, `${grows} grows for ${grownPages} pages (at most ${bound})`);
  assert.ok(grownPages > 100, `${grownPages} pages: the streams were kept`);
});

// Addresses past 2 GiB: the module's i32 comes back to JavaScript signed,
// and every view of memory past 2^31 needs the address read unsigned.
test('memory past 2 GiB is used as any other', async () => {
  const engine = await instantiate('simd128');
  const filler = engine.allocate(0x7ff00000); // never touched: no page of it is written
  const stream = new Stream(20, undefined, engine);
  const before = new Stream(20, undefined, engine);
  const probe = engine.allocate(16);
  assert.ok(probe >= 2 ** 31, `an allocation at ${probe}, past 2 GiB`);
  const saved = [];
  for (const price of prices) {
    const values = stream.push(price);
    saved.push(values === null ? null : Object.values(values));
  }
  const restored = Stream.fromBytes(stream.toBytes(), undefined, engine);
  assert.deepEqual(restored.toBytes(), stream.toBytes());
  const series = computeSeries(engine, prices, 20, undefined, ['phasor', 'cyclePeriod', 'trendState']);
  prices.forEach((price, i) => {
    const values = before.push(price);
    assert.deepEqual(values === null ? null : Object.values(values), saved[i], `[${i}]`);
    if (saved[i] !== null) assert.ok(Object.is(series.phasor[i], saved[i][0]), `the batch's phasor [${i}]`);
  });
  for (const s of [stream, before, restored]) s.free();
  engine.release(probe);
  engine.release(filler);
});
