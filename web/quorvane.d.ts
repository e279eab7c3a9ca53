// Quorvane for JavaScript: the library's cycle indicators in WebAssembly,
// with the bits of every other build of the library.

/** The two builds of the module: SIMD128 where the engine has it, else scalar; the same bits. */
export type Variant = 'simd128' | 'scalar';

export interface LoadOptions {
  /** Loads this module instead of the one the engine's features choose. */
  variant?: Variant;
}

/**
 * What is given at an index whose window of `period` prices holds a missing
 * (null, undefined, a hole) or non-finite price: NaN ('nan', the default), or
 * the library's own values ('library').
 */
export type Missing = 'nan' | 'library';

export interface SeriesOptions {
  missing?: Missing;
}

/** Prices, oldest first: any array-like of numbers, with null or undefined where a price is missing. */
export type Prices = ArrayLike<number | null | undefined>;

/** The three indicators, by name. */
export interface Indicators<T> {
  /** The phase angle in degrees, from -270 to +180. */
  phasor: T;
  /** The cycle period, a whole number of samples from 0 to 60. */
  cyclePeriod: T;
  /** The trend state: 0 in a cycle, +1 or -1 in a trend. */
  trendState: T;
}

/** The three values at one index. */
export type StreamValues = Indicators<number>;

/**
 * A stream of prices for one series: push each new price, oldest first. Its
 * values are the batch functions' bits at each index, however the prices come.
 * Its state lives in the module's memory: free() gives it back (and `using`, where the engine has Symbol.dispose).
 */
export declare class Stream {
  /**
   * @param period the analysis window, 2 to 1,000,000 samples
   * @throws TypeError for a period that is not a whole number, RangeError for one out of range
   */
  constructor(period: number, options?: SeriesOptions);
  readonly period: number;
  readonly missing: Missing;
  /** Takes the next price (null or undefined: a missing one); its index's values, or null in the warm-up (the first period + 1 prices). */
  push(price: number | null | undefined): StreamValues | null;
  /** The values push(price) would give, leaving the stream as it is. */
  peek(price: number | null | undefined): StreamValues | null;
  /** Takes the prices in order; their values, NaN in the warm-up. */
  pushMany(prices: Prices): Indicators<Float32Array>;
  /** The stream library's state, byte for byte, then its 16-byte seal (as the Python package's to_bytes()). */
  toBytes(): Uint8Array;
  /**
   * A stream that goes on from toBytes()'s bytes (or the Python package's).
   * @throws RangeError for bytes that are not a saved stream's
   */
  static fromBytes(bytes: ArrayBuffer | ArrayBufferView, options?: SeriesOptions): Stream;
  /** Gives the state's memory back; the stream can do nothing after. */
  free(): void;
}

/** The functions of one loaded module. */
export interface Quorvane {
  readonly variant: Variant;
  phasor(prices: Prices, period: number, options?: SeriesOptions): Float32Array;
  cyclePeriod(prices: Prices, period: number, options?: SeriesOptions): Float32Array;
  trendState(prices: Prices, period: number, options?: SeriesOptions): Float32Array;
  indicators(prices: Prices, period: number, options?: SeriesOptions): Indicators<Float32Array>;
  readonly Stream: typeof Stream;
}

/**
 * Loads a module (once for each variant). The first one loaded serves the
 * package's own functions and Stream.
 */
export declare function load(options?: LoadOptions): Promise<Quorvane>;

/** Whether the engine validates SIMD128 instructions. */
export declare function hasSimd128(): boolean;

/**
 * The phase angle at every index; NaN at indices 0 to `period` (the warm-up).
 * @throws TypeError for a period or price of the wrong kind, RangeError for one out of range
 */
export declare function phasor(prices: Prices, period: number, options?: SeriesOptions): Float32Array;
/** The cycle period at every index; NaN in the warm-up. */
export declare function cyclePeriod(prices: Prices, period: number, options?: SeriesOptions): Float32Array;
/** The trend state at every index; NaN in the warm-up. */
export declare function trendState(prices: Prices, period: number, options?: SeriesOptions): Float32Array;
/** The three indicators in one pass over the prices. */
export declare function indicators(prices: Prices, period: number, options?: SeriesOptions): Indicators<Float32Array>;
