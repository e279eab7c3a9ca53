// A stream: the three indicators one new price at a time, in the stream
// library's state, which lives in the module's memory until free().
//
// The missing rule is the batch functions' (and the Python package's): with
// missing 'nan' an index whose window of `period` prices holds an unusable
// one gives NaN. The stream keeps for it how many prices the newest is past
// the newest unusable one (at most `period`), `clean`.
//
// toBytes() gives the stream library's state byte for byte, followed by the
// library's seal (QuorvaneStreamSave: a CRC-32C of the bytes): the native
// layout, the same bytes a C host or the Python package saves after the same
// prices, so that a stream saved in one goes on in another. fromBytes checks
// the seal and every field (QuorvaneStreamLoad); a state's bytes without a
// seal (a C host's memory, the toBytes() of versions before the seal) are
// checked field by field (QuorvaneStreamCheck). `clean` is not saved:
// fromBytes works it out again from the newest prices in the state.
//
// A stream dropped without free() is given back when the garbage collector
// reclaims it (a FinalizationRegistry), which in a loop that never yields may
// be long after; free(), or `using` where the engine has Symbol.dispose,
// gives it back at once.
import STREAM_LAYOUT from '../dist/stream-layout.js';
import { firstEngine } from './engine.js';
import { LONGEST_STREAM_PERIOD, missingArgument, periodArgument, readPrices, singlePrice } from './prices.js';

const SIZE_OF_FLOAT = 4;

// What is read here of a state's bytes, little-endian in WebAssembly as on
// every native target: the tag that names the layout, the period, the counts
// of prices taken and held, and the buffer of the newest prices, after the
// header and the two reference waves. dist/stream-layout.js says where each
// lies; the stream library checks the rest.
const LAYOUT = Object.freeze({
  tag: BigInt(STREAM_LAYOUT.tag),
  period: STREAM_LAYOUT.period_at,
  taken: STREAM_LAYOUT.taken_at,
  held: STREAM_LAYOUT.held_at,
  headerBytes: STREAM_LAYOUT.header_bytes,
  bufferAt: (period) => STREAM_LAYOUT.header_bytes + STREAM_LAYOUT.wave_bytes_per_sample * period,
});
// QUORVANE_STREAM_SEAL_BYTES: what QuorvaneStreamSave writes after the state.
const SEAL_BYTES = STREAM_LAYOUT.seal_bytes;

// How many prices the newest in a state is past the newest unusable one;
// `period` where none of the last period - 1 is.
function cleanCount(state, period) {
  const view = new DataView(state.buffer, state.byteOffset, state.byteLength);
  const taken = view.getBigInt64(LAYOUT.taken, true);
  const held = view.getInt32(LAYOUT.held, true);
  const last = Number(taken < BigInt(period - 1) ? taken : BigInt(period - 1));
  const buffer = LAYOUT.bufferAt(period);
  for (let k = 0; k < last; ++k) {
    const price = view.getFloat32(buffer + 4 * (held - 1 - k), true);
    if (!Number.isFinite(price)) return k;
  }
  return period;
}

// Frees the states of streams that were dropped without free().
const unfreed = new FinalizationRegistry(({ engine, state }) => engine.release(state));

function streamBytesArgument(bytes) {
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  throw new TypeError('quorvane: a stream is read from a Uint8Array, another typed array or an ArrayBuffer');
}

export class Stream {
  #engine;
  #state = 0;
  #size;
  #period;
  #missing;
  #clean;

  // `engine` is given by the Stream of a load() result; the package's own
  // Stream runs on the first module loaded.
  constructor(period, options, engine = firstEngine()) {
    this.#engine = engine;
    this.#period = periodArgument(period, LONGEST_STREAM_PERIOD);
    this.#missing = missingArgument(options);
    this.#size = engine.exports.QuorvaneStreamStateSize(this.#period);
    this.#state = engine.allocate(this.#size);
    if (engine.exports.QuorvaneStreamInit(this.#state, this.#size, this.#period) !== 1) {
      engine.release(this.#state);
      this.#state = 0;
      throw new Error(`quorvane: a stream of period ${this.#period} could not be set up`);
    }
    this.#clean = this.#period; // no price before the first is missing
    unfreed.register(this, { engine, state: this.#state }, this);
  }

  get period() {
    return this.#period;
  }

  get missing() {
    return this.#missing;
  }

  #live() {
    if (this.#state === 0) throw new Error('quorvane: this stream was freed');
    return this.#engine;
  }

  #valuesAt(pointer, cleanAfter) {
    if (this.#missing === 'nan' && cleanAfter < this.#period) {
      return { phasor: NaN, cyclePeriod: NaN, trendState: NaN };
    }
    const [phasor, cyclePeriod, trendState] = this.#engine.floats(pointer, 3);
    return { phasor, cyclePeriod, trendState };
  }

  // The low 32 bits of the library's count of prices taken: a call that the
  // library refuses (a state it no longer takes) leaves it unchanged, while
  // the warm-up advances it.
  #takenLow() {
    return new Uint32Array(this.#engine.memory.buffer, this.#state + LAYOUT.taken, 1)[0];
  }

  #checkTaken(before, count) {
    if (((this.#takenLow() - before) >>> 0) !== count) {
      throw new Error('quorvane: the stream library refused this stream\'s state; nothing was taken');
    }
  }

  #cleanAfter(price) {
    return Number.isFinite(price) ? Math.min(this.#clean + 1, this.#period) : 0;
  }

  // Takes the next price; the three values at its index, or null in the
  // warm-up (the first `period` + 1 prices).
  push(price) {
    const engine = this.#live();
    price = singlePrice(price);
    const before = this.#takenLow();
    const computed = engine.exports.QuorvaneStreamPush(this.#state, price, engine.values);
    this.#checkTaken(before, 1);
    this.#clean = this.#cleanAfter(price);
    return computed === 1 ? this.#valuesAt(engine.values, this.#clean) : null;
  }

  // The values push(price) would give, with the stream left as it is: for a
  // bar that is still forming, as often as its price changes.
  peek(price) {
    const engine = this.#live();
    if (!engine.has('QuorvaneStreamPeek')) {
      throw new Error('quorvane: this build of the WebAssembly module has no QuorvaneStreamPeek');
    }
    price = singlePrice(price);
    const computed = engine.exports.QuorvaneStreamPeek(this.#state, price, engine.values);
    if (computed !== 1) {
      // Past the warm-up the library always gives values, unless it refuses the state.
      const taken = new DataView(engine.memory.buffer, this.#state + LAYOUT.taken, 8).getBigInt64(0, true);
      if (taken > BigInt(this.#period)) throw new Error('quorvane: the stream library refused this stream\'s state');
    }
    return computed === 1 ? this.#valuesAt(engine.values, this.#cleanAfter(price)) : null;
  }

  // Takes the prices in order; three Float32Arrays of their values, NaN in
  // the warm-up. The prices are read as the batch functions read them.
  pushMany(prices) {
    const engine = this.#live();
    const { single, unusable } = readPrices(prices);
    const count = single.length;
    const rows = {
      phasor: new Float32Array(count).fill(NaN),
      cyclePeriod: new Float32Array(count).fill(NaN),
      trendState: new Float32Array(count).fill(NaN),
    };
    if (count === 0) return rows;
    const memory = engine.allocate(4 * count * SIZE_OF_FLOAT);
    try {
      const outputs = [1, 2, 3].map((k) => memory + k * count * SIZE_OF_FLOAT);
      engine.floats(memory, count).set(single);
      for (const output of outputs) engine.floats(output, count).fill(NaN);
      const before = this.#takenLow();
      engine.exports.QuorvaneStreamPushMany(this.#state, memory, count, ...outputs);
      this.#checkTaken(before, count);
      rows.phasor.set(engine.floats(outputs[0], count));
      rows.cyclePeriod.set(engine.floats(outputs[1], count));
      rows.trendState.set(engine.floats(outputs[2], count));
    } finally {
      engine.release(memory);
    }
    let clean = this.#clean;
    for (let i = 0; i < count; ++i) {
      clean = unusable !== null && unusable[i] ? 0 : Math.min(clean + 1, this.#period);
      if (this.#missing === 'nan' && clean < this.#period) {
        rows.phasor[i] = rows.cyclePeriod[i] = rows.trendState[i] = NaN;
      }
    }
    this.#clean = clean;
    return rows;
  }

  // The stream library's state, byte for byte, and its seal: for
  // Stream.fromBytes here, Stream.from_bytes in Python, or a C host's
  // QuorvaneStreamLoad, with a library of this layout.
  toBytes() {
    const engine = this.#live();
    const length = this.#size + SEAL_BYTES;
    const saved = engine.allocate(length);
    try {
      if (engine.exports.QuorvaneStreamSave(this.#state, saved, length) !== length) {
        throw new Error('quorvane: the stream library refused this stream\'s state');
      }
      return engine.bytes(saved, length).slice();
    } finally {
      engine.release(saved);
    }
  }

  // A stream that goes on from a state's bytes: another stream's toBytes(),
  // the Python package's to_bytes() or a C host's state, saved or not. They
  // come from outside and are checked before use: the tag, the period and
  // the size here, then the seal, where there is one, and every field by the
  // stream library (QuorvaneStreamLoad, QuorvaneStreamCheck); a RangeError
  // says what is wrong.
  static fromBytes(bytes, options, engine = firstEngine()) {
    bytes = streamBytesArgument(bytes);
    const refuse = (why) => new RangeError(`quorvane: not a stream's state: ${why}`);
    if (bytes.length < LAYOUT.headerBytes) {
      throw refuse(`${bytes.length} bytes, fewer than the ${LAYOUT.headerBytes} of a state's header`);
    }
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const tag = view.getBigUint64(0, true);
    if (tag >> 8n !== LAYOUT.tag >> 8n) throw refuse('the bytes do not begin with a stream\'s tag');
    if (tag !== LAYOUT.tag) {
      throw refuse(`its layout is ${tag & 0xffn}, and this library reads layout ${LAYOUT.tag & 0xffn}`);
    }
    const period = view.getInt32(LAYOUT.period, true);
    if (period < 2 || period > LONGEST_STREAM_PERIOD) {
      throw refuse(`its period, ${period}, is not one a stream takes (2 to ${LONGEST_STREAM_PERIOD})`);
    }
    const size = engine.exports.QuorvaneStreamStateSize(period);
    if (bytes.length !== size && bytes.length !== size + SEAL_BYTES) {
      throw refuse(`a state of period ${period} is ${size} bytes, or ${size + SEAL_BYTES} with its seal, ` +
                   `not ${bytes.length}`);
    }
    const stream = new this(period, options, engine);
    const why = bytes.length === size ? stream.#check(bytes) : stream.#load(bytes);
    if (why !== null) {
      stream.free();
      throw refuse(why);
    }
    stream.#clean = cleanCount(bytes, period);
    return stream;
  }

  // Takes a state's bytes without a seal into this stream: null, or why the
  // library refuses them.
  #check(bytes) {
    const engine = this.#engine;
    engine.bytes(this.#state, this.#size).set(bytes);
    if (engine.exports.QuorvaneStreamCheck(this.#state, this.#size) === 1) return null;
    return 'the stream library refuses it: a field is out of range or disagrees with the others, ' +
      `or a reference wave is not that of period ${this.#period}`;
  }

  // Takes saved bytes, a state and its seal, into this stream.
  #load(bytes) {
    const engine = this.#engine;
    const saved = engine.allocate(bytes.length);
    try {
      engine.bytes(saved, bytes.length).set(bytes);
      engine.bytes(this.#state, this.#size).fill(0);
      if (engine.exports.QuorvaneStreamLoad(saved, bytes.length, this.#state, this.#size) === 1) return null;
    } finally {
      engine.release(saved);
    }
    // Load writes nothing where the seal disagrees; the copy, where the check refuses it.
    if (engine.bytes(this.#state + LAYOUT.period, 4).every((byte) => byte === 0)) {
      return 'its seal does not agree with its bytes: they are not the bytes saved (damaged or edited)';
    }
    return 'it is sealed, but the stream library refuses it: a field is out of range or disagrees with the ' +
      `others, or a reference wave is not that of period ${this.#period}`;
  }

  // Gives the state's memory back to the module; the stream can do nothing after.
  free() {
    if (this.#state === 0) return;
    unfreed.unregister(this);
    this.#engine.release(this.#state);
    this.#state = 0;
  }
}

// `using stream = new Stream(20)` frees the stream at the end of its block,
// where the engine has explicit resource management.
if (typeof Symbol.dispose === 'symbol') {
  Object.defineProperty(Stream.prototype, Symbol.dispose, {
    value: function dispose() {
      this.free();
    },
    writable: true,
    configurable: true,
  });
}
