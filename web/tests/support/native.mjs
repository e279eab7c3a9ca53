// What the tests compare with: the native build's own bits, as the platform
// comparison program of the dev build writes them (QUORVANE_NATIVE_RESULTS),
// and, for stream states, the native stream library through the Python
// package (QUORVANE_PYTHON, QUORVANE_SOURCE_DIR, QUORVANE_NATIVE_STREAM_LIBRARY).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';

// What the comparison program writes where a function leaves an index unwritten.
export const UNWRITTEN = 0x7fc0dead;

// The results' functions, by their index in the file, as the package names them.
export const RESULTS = ['phasor', 'cyclePeriod', 'trendState'];

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run these tests through ctest in the wasm build`);
  return value;
}

export function bitsOf(values) {
  return new Uint32Array(Float32Array.from(values).buffer);
}

export function floatsOf(bits) {
  return new Float32Array(Uint32Array.from(bits).buffer);
}

let cases = null;

// [{name, input: Float32Array, results: [{period, indicator, bits: Uint32Array}]}]
export function nativeCases() {
  if (cases !== null) return cases;
  const lines = readFileSync(required('QUORVANE_NATIVE_RESULTS'), 'utf8').split('\n');
  cases = [];
  let at = 0;
  const take = (count) => {
    const bits = new Uint32Array(count);
    for (let i = 0; i < count; ++i) bits[i] = parseInt(lines[at++], 16);
    return bits;
  };
  while (at < lines.length) {
    const words = lines[at++].trim().split(/\s+/);
    if (words[0] === 'case') {
      cases.push({ name: words[1], input: floatsOf(take(Number(words[2]))), results: [] });
    } else if (words[0] === 'result') {
      const current = cases[cases.length - 1];
      const period = Number(words[1]);
      const index = Number(words[2]);
      // The double angles (two halves a value) have no JavaScript function.
      const bits = take(index < RESULTS.length ? current.input.length : 2 * current.input.length);
      if (index < RESULTS.length) current.results.push({ period, indicator: RESULTS[index], bits });
    } else if (words[0] !== '') {
      throw new Error(`${process.env.QUORVANE_NATIVE_RESULTS}:${at}: not a line of a results file`);
    }
  }
  if (cases.length === 0) throw new Error('the native results file holds no case');
  return cases;
}

export function nativeCase(name) {
  const found = nativeCases().find((c) => c.name === name);
  if (!found) throw new Error(`no native case ${name}`);
  return found;
}

// The three native series of a case at a period: {phasor, cyclePeriod, trendState} bits.
export function nativeSeries(c, period) {
  const series = {};
  for (const result of c.results) if (result.period === period) series[result.indicator] = result.bits;
  if (Object.keys(series).length !== 3) throw new Error(`${c.name} has no results at period ${period}`);
  return series;
}

// The native Stream.to_bytes() of a stream of `period` after `prices`, and
// its values at `next`, from the Python package on the native stream library.
export function nativeStream(period, prices, next) {
  const source = required('QUORVANE_SOURCE_DIR');
  const library = required('QUORVANE_NATIVE_STREAM_LIBRARY');
  // The prices go over as float bits, NaN and infinities included.
  const script = [
    'import json, sys',
    'import numpy as np',
    'import quorvane',
    'request = json.load(sys.stdin)',
    'stream = quorvane.Stream(period=request["period"], missing="library")',
    'stream.push_many(np.array(request["prices"], dtype=np.uint32).view(np.float32))',
    'state = stream.to_bytes().hex()',
    'values = stream.push(float(np.array([request["next"]], dtype=np.uint32).view(np.float32)[0]))',
    'print(json.dumps({"state": state, "values": list(values)}))',
  ].join('\n');
  const output = execFileSync(required('QUORVANE_PYTHON'), ['-c', script], {
    input: JSON.stringify({ period, prices: Array.from(bitsOf(prices)), next: bitsOf([next])[0] }),
    env: {
      ...process.env,
      PYTHONPATH: path.join(source, 'python'),
      QUORVANE_STREAM_LIBRARY: library,
      QUORVANE_LIBRARY: path.join(path.dirname(library), 'libQuorvane.so'),
    },
  });
  const { state, values } = JSON.parse(output);
  return { bytes: Uint8Array.from(state.match(/../g), (pair) => parseInt(pair, 16)), values };
}
