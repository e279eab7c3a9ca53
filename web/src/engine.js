// One instance of a Quorvane WebAssembly module: the library's C functions,
// its memory, and the buffers handed over to it.
//
// Two modules are built from the same sources and give the same bits:
// quorvane-simd128.wasm, whose kernels run two doubles at a time in SIMD128
// instructions, and quorvane-scalar.wasm for engines without SIMD128. The
// first is taken wherever the engine validates a SIMD128 instruction.

const MODULE_FILES = {
  simd128: new URL('../dist/quorvane-simd128.wasm', import.meta.url),
  scalar: new URL('../dist/quorvane-scalar.wasm', import.meta.url),
};

// (module (func (result v128) (v128.const i64x2 0 0))): valid only where the
// engine has SIMD128.
const SIMD128_PROBE = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // magic, version 1
  0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, // type section: () -> v128
  0x03, 0x02, 0x01, 0x00, // function section: one function of type 0
  0x0a, 0x16, 0x01, 0x14, 0x00, 0xfd, 0x0c, // code section: v128.const ...
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  0x0b, // end
]);

export function hasSimd128() {
  return WebAssembly.validate(SIMD128_PROBE);
}

export const VARIANTS = Object.freeze(Object.keys(MODULE_FILES));

function runsInNode() {
  return typeof process === 'object' && process !== null && typeof process.versions?.node === 'string';
}

async function moduleBytes(url) {
  if (url.protocol === 'file:' && runsInNode()) {
    const { readFile } = await import('node:fs/promises');
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`quorvane: ${url} could not be fetched: HTTP ${response.status}`);
  return response.arrayBuffer();
}

const SIZE_OF_FLOAT = 4;

export class Engine {
  constructor(instance, variant) {
    this.variant = variant;
    this.exports = instance.exports;
    this.memory = instance.exports.memory;
    // Three floats for the values of one price, set aside once.
    this.values = this.allocate(3 * SIZE_OF_FLOAT);
  }

  // `bytes` bytes of the module's memory, aligned for a double at least;
  // a RangeError where the memory cannot grow to hold them. The module's
  // addresses are unsigned 32-bit numbers, but an i32 comes back to
  // JavaScript signed: `>>> 0` reads it as the address, which past 2 GiB of
  // memory would otherwise be negative.
  allocate(bytes) {
    const pointer = bytes > 0x7fffffff ? 0 : this.exports.malloc(Math.max(bytes, 1)) >>> 0;
    if (pointer === 0) {
      throw new RangeError(`quorvane: ${bytes} bytes do not fit in the WebAssembly module's memory`);
    }
    return pointer;
  }

  release(pointer) {
    this.exports.free(pointer);
  }

  // Views of the memory are made afresh at every use: growing the memory
  // (any allocation may) detaches the views made before.
  floats(pointer, count) {
    return new Float32Array(this.memory.buffer, pointer, count);
  }

  bytes(pointer, count) {
    return new Uint8Array(this.memory.buffer, pointer, count);
  }

  // Whether the module exports the function `name`.
  has(name) {
    return typeof this.exports[name] === 'function';
  }
}

export async function instantiate(variant) {
  const bytes = await moduleBytes(MODULE_FILES[variant]);
  const { instance } = await WebAssembly.instantiate(bytes, {});
  instance.exports._initialize();
  return new Engine(instance, variant);
}

// The first module that load() gave: the package's own functions and Stream
// run on it.
let first = null;

export function setFirstEngine(engine) {
  first ??= engine;
}

export function firstEngine() {
  if (first === null) throw new Error('quorvane: call `await load()` before anything else');
  return first;
}
