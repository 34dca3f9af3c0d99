// Node's URL class on the list that bench_url measures: parse every URL and read its href.
// Prints the median URLs per second over the repetitions.
import { readFileSync } from 'node:fs';

const BASE_PAGE = 'https://www.example.com/blog/2024/seo-checklist.html?ref=nav';
const listPath = new URL('./crawl_urls.txt', import.meta.url);
const urls = readFileSync(listPath, 'utf8')
  .split('\n')
  .filter((line) => line.startsWith('abs\t') || line.startsWith('rel\t'))
  .map((line) => ({ text: line.slice(4), relative: line.startsWith('rel\t') }));

function parseList() {
  let bytes = 0;
  for (const url of urls) {
    try {
      const parsed = url.relative ? new URL(url.text, BASE_PAGE) : new URL(url.text);
      bytes += parsed.href.length;
    } catch {
      // Counted like a failed parse on the native side.
    }
  }
  return bytes;
}

const repetitions = Number(process.env.URL_BENCH_REPETITIONS ?? 10);
const secondsPerRepetition = 0.5;
let sink = 0;
for (let i = 0; i < 2000; i++) sink += parseList();  // warm-up for the JIT

const rates = [];
for (let r = 0; r < repetitions; r++) {
  let parsed = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  while (elapsed < secondsPerRepetition) {
    sink += parseList();
    parsed += urls.length;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  }
  rates.push(parsed / elapsed);
}
rates.sort((a, b) => a - b);
const median = rates.length % 2 ? rates[(rates.length - 1) / 2]
  : (rates[rates.length / 2 - 1] + rates[rates.length / 2]) / 2;
if (sink < 0) console.error('unreachable');
console.log(Math.round(median));
