// Times one encode at 310 characters in the browser (the page's own worker,
// in headless Chromium) beside the same encode natively (encode_raw, whose
// time includes starting the process), medians of several runs.
//
//     node web/test/bench.mjs BUILD PICTURE.rgb
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage } from './browser.mjs';

const [build, picturePath] = process.argv.slice(2);
const budget = 310;
const runs = 21;
const picture = readFileSync(picturePath);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const native = [];
let nativeText = '';
for (let run = 0; run < runs; run++) {
  const started = process.hrtime.bigint();
  nativeText = execFileSync(join(build, 'encode_raw'), [String(budget)], { input: picture,
    encoding: 'latin1' }).replace(/\n$/, '');
  native.push(Number(process.hrtime.bigint() - started) / 1e6);
}

const session = await openPage({ site: join(build, 'web'), modules: join(build, 'web-test') });
const browser = await session.page.evaluate(async (rgb, length, count) => {
  const worker = new Worker('worker.js');
  const ask = (message) => new Promise((resolve) => {
    worker.onmessage = (event) => resolve(event.data);
    worker.postMessage(message);
  });
  const replies = [];
  // The first encode also compiles the module: not counted.
  for (let run = 0; run <= count; run++) {
    replies.push(await ask({ id: run, type: 'encode', mode: 'length', value: length, effort: 5,
      rgb: new Uint8Array(rgb) }));
  }
  worker.terminate();
  return replies.slice(1).map((reply) => ({ text: reply.text, milliseconds: reply.milliseconds }));
}, [...picture], budget, runs);
const version = await session.page.browser().version();
await session.close();

if (browser.some((reply) => reply.text !== nativeText)) {
  console.error('the browser chose another text than encode_raw');
  process.exit(1);
}
const inBrowser = median(browser.map((reply) => reply.milliseconds));
const natively = median(native);
console.log(`${'browser'.padEnd(40)} ${version}`);
console.log(`${'encode at 310 characters, browser'.padEnd(40)} ${inBrowser.toFixed(1).padStart(8)} ms`);
console.log(`${'encode at 310 characters, native'.padEnd(40)} ${natively.toFixed(1).padStart(8)} ms`);
console.log(`${'browser / native'.padEnd(40)} ${(inBrowser / natively).toFixed(2).padStart(8)}`);
