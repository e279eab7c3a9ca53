// Run inside a fresh root where the packed npm package is unpacked into
// node_modules/quorvane: computes the indicators of the sample prices and
// compares them, bit for bit, with the command's golden output on the file.
import { readFileSync } from 'node:fs';
import { load } from 'quorvane';

const [pricesPath, goldenPath] = process.argv.slice(2);
const rows = (path) => readFileSync(path, 'utf8').trim().split('\n').slice(1).map((line) => line.split(','));
const closes = rows(pricesPath).map(([, close]) => Number(close));
const golden = rows(goldenPath);
const quorvane = await load();
const ours = quorvane.indicators(closes, 20);
const bits = (value) => new Uint32Array(new Float32Array([value]).buffer)[0];
const names = ['phasor', 'cyclePeriod', 'trendState'];
for (let row = 0; row < closes.length; ++row) {
  names.forEach((name, column) => {
    const text = golden[row][2 + column];
    const expected = text === '' ? NaN : Math.fround(Number(text));
    const value = ours[name][row];
    const same = Number.isNaN(expected) ? Number.isNaN(value) : bits(value) === bits(expected);
    if (!same) {
      console.error(`row ${row + 1}, ${name}: ${value} where the golden output has ${text || 'nothing'}`);
      process.exit(1);
    }
  });
}
console.log(`quorvane on node ${process.version}: ${closes.length} rows, the golden bits`);
