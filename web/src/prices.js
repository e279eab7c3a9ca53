// The arguments of every function, read and checked the one way the command
// and the Python package read them: prices become floats, as the library
// takes them, and a price that is missing (null or undefined), NaN or
// infinite is unusable; a finite number beyond the float range is refused
// rather than taken as an infinity.
import STREAM_LAYOUT from '../dist/stream-layout.js';

const INT32_MAX = 0x7fffffff;
export const FLOAT_MAX = 3.4028234663852886e38;
export const LONGEST_STREAM_PERIOD = STREAM_LAYOUT.longest_period; // QUORVANE_STREAM_MAX_PERIOD

function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'an array';
  return typeof value === 'object' ? `an object (${value.constructor?.name ?? 'no prototype'})` : typeof value;
}

export function periodArgument(period, longest = INT32_MAX) {
  if (typeof period !== 'number' || !Number.isInteger(period)) {
    throw new TypeError(`quorvane: period must be a whole number of samples, not ${
      typeof period === 'number' ? period : describe(period)}`);
  }
  if (period < 2 || period > longest) {
    throw new RangeError(`quorvane: period must be from 2 to ${longest} samples, not ${period}`);
  }
  return period;
}

export function missingArgument(options) {
  if (options === undefined) return 'nan';
  if (options === null || typeof options !== 'object') {
    throw new TypeError(`quorvane: options must be an object, not ${describe(options)}`);
  }
  const missing = options.missing ?? 'nan';
  if (missing !== 'nan' && missing !== 'library') {
    throw new TypeError(`quorvane: missing must be 'nan' or 'library', not ${
      typeof missing === 'string' ? `'${missing}'` : describe(missing)}`);
  }
  return missing;
}

function beyondFloatRange(where, value) {
  return new RangeError(`quorvane: ${where} is ${value}, beyond the float range (+-${FLOAT_MAX.toPrecision(9)})`);
}

// One price as the library takes it: a float (a JavaScript number rounded to
// float), NaN and the infinities included; null and undefined are missing,
// as in an array of prices, and reach the library as NaN.
export function singlePrice(price, where = 'the price') {
  if (price === null || price === undefined) return NaN;
  if (typeof price !== 'number') {
    throw new TypeError(`quorvane: ${where} must be a number, null or undefined, not ${describe(price)}`);
  }
  const single = Math.fround(price);
  if (!Number.isFinite(single) && Number.isFinite(price)) throw beyondFloatRange(where, price);
  return single;
}

// The prices as floats in a new Float32Array, with `unusable` marking the
// indices of missing or non-finite prices (null when there are none).
// `prices` is any array-like of numbers: an Array (holes, null and undefined
// are missing), a typed array, or an object with a length and indices.
export function readPrices(prices, where = 'prices') {
  if (prices === null || typeof prices !== 'object' || typeof prices.length !== 'number') {
    throw new TypeError(`quorvane: ${where} must be an array-like of numbers, not ${describe(prices)}`);
  }
  const count = prices.length;
  if (!Number.isInteger(count) || count < 0) {
    throw new TypeError(`quorvane: ${where} has a length of ${count}, not a count of prices`);
  }
  if (count > INT32_MAX) {
    throw new RangeError(`quorvane: ${where} holds ${count} prices, more than the library takes in one call (${INT32_MAX})`);
  }
  if (prices instanceof BigInt64Array || prices instanceof BigUint64Array) {
    throw new TypeError(`quorvane: ${where} must hold numbers, not bigints (${prices.constructor.name})`);
  }
  const single = new Float32Array(count);
  let unusable = null;
  const markUnusable = (i) => {
    unusable ??= new Uint8Array(count);
    unusable[i] = 1;
  };
  if (prices instanceof Float32Array) {
    single.set(prices);
    for (let i = 0; i < count; ++i) if (!Number.isFinite(single[i])) markUnusable(i);
    return { single, unusable };
  }
  for (let i = 0; i < count; ++i) {
    const price = prices[i];
    if (price === null || price === undefined) {
      single[i] = NaN;
      markUnusable(i);
      continue;
    }
    if (typeof price !== 'number') {
      throw new TypeError(`quorvane: ${where}[${i}] must be a number, null or undefined, not ${describe(price)}`);
    }
    const value = Math.fround(price);
    if (!Number.isFinite(value)) {
      if (Number.isFinite(price)) throw beyondFloatRange(`${where}[${i}]`, price);
      markUnusable(i);
    }
    single[i] = value;
  }
  return { single, unusable };
}

// NaN in each of `rows` at every index whose window of `period` prices
// ending there holds an unusable price.
export function blankUnusableWindows(rows, unusable, period) {
  let newestUnusable = -period; // no unusable price before the first
  for (let i = 0; i < unusable.length; ++i) {
    if (unusable[i]) newestUnusable = i;
    if (i - newestUnusable < period) for (const row of rows) row[i] = NaN;
  }
}
