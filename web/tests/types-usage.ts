// The package as a TypeScript program sees it: what the declarations must
// take, and (each @ts-expect-error) what they must refuse. Checked by
// types.test.mjs with tsc --strict; never run.
import { cyclePeriod, hasSimd128, indicators, load, phasor, Stream, trendState } from '../quorvane.js';
import type { Indicators, Quorvane, StreamValues, Variant } from '../quorvane.js';

async function main(): Promise<void> {
  const loaded: Quorvane = await load();
  const variant: Variant = loaded.variant;
  const scalar = await load({ variant: 'scalar' });
  const closes = [1, 2, null, 4, undefined];
  const a: Float32Array = phasor(closes, 20);
  const b: Float32Array = cyclePeriod(new Float64Array(5), 20, { missing: 'library' });
  const c: Float32Array = trendState(Float32Array.of(1, 2), 20, { missing: 'nan' });
  const all: Indicators<Float32Array> = indicators({ length: 2, 0: 1, 1: 2 }, 20);
  const same: Float32Array = scalar.indicators(closes, 20).phasor;
  const stream = new Stream(20);
  const values: StreamValues | null = stream.push(101.5);
  const forming: StreamValues | null = stream.peek(102);
  stream.push(null);
  const many: Indicators<Float32Array> = stream.pushMany(closes);
  const bytes: Uint8Array = stream.toBytes();
  const again: Stream = loaded.Stream.fromBytes(bytes, { missing: 'library' });
  const period: number = again.period;
  again.free();
  void [variant, a, b, c, all, same, values, forming, many, period, hasSimd128() as boolean];

  // @ts-expect-error: a period is a number
  phasor(closes, '20');
  // @ts-expect-error: prices are numbers
  phasor(['1', '2'], 20);
  // @ts-expect-error: two rules for missing values, not three
  indicators(closes, 20, { missing: 'zero' });
  // @ts-expect-error: two variants
  await load({ variant: 'avx2' });
  // @ts-expect-error: push may give null, in the warm-up
  const never: StreamValues = stream.push(1);
  // @ts-expect-error: the period of a stream cannot be changed
  stream.period = 5;
  void never;
}

void main;
