// Both modules of the package, loaded once for every test file: each test
// runs on each, as they must give the same bits.
import { load } from '../../quorvane.js';

export const variants = await Promise.all(['simd128', 'scalar'].map((variant) => load({ variant })));
