// Both modules import nothing (they run in any engine, with no system
// interface), export every function of the two libraries' export lists, and
// place a 1 MiB stack first in memory, below the data, so that an overflow
// runs below address 0 and traps instead of overwriting the data.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

const STACK_BYTES = 1024 * 1024;
const source = process.env.QUORVANE_SOURCE_DIR;

function moduleBytes(variant) {
  return readFileSync(new URL(`../dist/quorvane-${variant}.wasm`, import.meta.url));
}

function exportList(file) {
  return readFileSync(path.join(source, file), 'utf8').split('\n')
    .map((line) => /^\s+([A-Za-z_]\w*)\s+@\d+/.exec(line)?.[1]).filter(Boolean);
}

// The sections of a module: [{id, bytes}], read with LEB128 sizes.
function sections(bytes) {
  const found = [];
  let at = 8;
  const leb = () => {
    let value = 0;
    for (let shift = 0; ; shift += 7) {
      const byte = bytes[at++];
      value += (byte & 0x7f) * 2 ** shift;
      if ((byte & 0x80) === 0) return value;
    }
  };
  while (at < bytes.length) {
    const id = bytes[at++];
    const size = leb();
    found.push({ id, bytes: bytes.subarray(at, at + size) });
    at += size;
  }
  return found;
}

// The signed LEB128 value of an `i32.const N` (opcode 0x41) at `at`.
function i32Const(bytes, at) {
  assert.equal(bytes[at], 0x41, 'an i32.const');
  let value = 0;
  let shift = 0;
  let byte;
  do {
    byte = bytes[++at];
    value |= (byte & 0x7f) << shift;
    shift += 7;
  } while (byte & 0x80);
  return { value: shift < 32 && byte & 0x40 ? value | (-1 << shift) : value, end: at + 1 };
}

for (const variant of ['simd128', 'scalar']) {
  test(`the ${variant} module imports nothing and exports both libraries`, () => {
    const module = new WebAssembly.Module(moduleBytes(variant));
    assert.deepEqual(WebAssembly.Module.imports(module), []);
    const exported = new Set(WebAssembly.Module.exports(module).map((e) => e.name));
    for (const name of [...exportList('exports/Quorvane.def'), ...exportList('stream/QuorvaneStream.def')]) {
      assert.ok(exported.has(name), name);
    }
  });

  test(`the ${variant} module's stack comes first, below every data segment`, () => {
    const all = sections(moduleBytes(variant));
    // Global 0 is the stack pointer: its start is the top of the stack.
    const globals = all.find((s) => s.id === 6).bytes;
    assert.deepEqual([globals[1], globals[2]], [0x7f, 0x01], 'a mutable i32 first');
    assert.equal(i32Const(globals, 3).value, STACK_BYTES);
    const data = all.find((s) => s.id === 11).bytes;
    let at = 1;
    let lowest = Infinity;
    for (let segment = 0; segment < data[0]; ++segment) {
      assert.equal(data[at++], 0, 'an active segment of memory 0');
      const { value, end } = i32Const(data, at);
      lowest = Math.min(lowest, value);
      at = end + 1; // past the expression's end
      let size = 0;
      for (let shift = 0; ; shift += 7) {
        const byte = data[at++];
        size += (byte & 0x7f) * 2 ** shift;
        if ((byte & 0x80) === 0) break;
      }
      at += size;
    }
    assert.ok(lowest >= STACK_BYTES, `data from ${lowest}`);
  });
}
