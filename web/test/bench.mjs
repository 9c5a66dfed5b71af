// Times one encode at each length given in the browser (the page's own
// worker, in headless Chromium) beside the same encode natively: encode_raw
// on the same RGB, and the command line on the PNG the RGB came from (each
// time including the process's start, and the command line's its reader);
// medians of several runs, all three texts checked to be the same.
//
//     node web/test/bench.mjs BUILD PICTURE.png PICTURE.rgb LENGTH...
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage } from './browser.mjs';

const [build, pngPath, rgbPath, ...lengths] = process.argv.slice(2);
const effort = 5;
const runs = 21;
const picture = readFileSync(rgbPath);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The median milliseconds of a native command, and the text it wrote.
function timed(command, args, input) {
  const times = [];
  let text = '';
  for (let run = 0; run < runs; run++) {
    const started = process.hrtime.bigint();
    text = execFileSync(command, args, { input, encoding: 'latin1' }).replace(/\n$/, '');
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
  }
  return { text, milliseconds: median(times) };
}

const session = await openPage({ site: join(build, 'web'), modules: join(build, 'web-test') });
console.log(`browser: ${await session.page.browser().version()}`);
console.log('length  browser ms  encode_raw ms  picturetext ms  browser / encode_raw');
for (const length of lengths.map(Number)) {
  const raw = timed(join(build, 'encode_raw'), [String(length), String(effort)], picture);
  const cli = timed(join(build, 'picturetext'),
    ['encode', '--max-length', String(length), '--effort', String(effort), pngPath]);
  const browser = await session.page.evaluate(async (rgb, length, effort, count) => {
    const worker = new Worker('worker.js');
    const ask = (message) => new Promise((resolve) => {
      worker.onmessage = (event) => resolve(event.data);
      worker.postMessage(message);
    });
    const replies = [];
    // The first encode also compiles the module: not counted.
    for (let run = 0; run <= count; run++) {
      replies.push(await ask({ id: run, type: 'encode', mode: 'length', value: length, effort,
        rgb: new Uint8Array(rgb) }));
    }
    worker.terminate();
    return replies.slice(1).map((reply) => ({ text: reply.text, milliseconds: reply.milliseconds }));
  }, [...picture], length, effort, runs);
  if (cli.text !== raw.text || browser.some((reply) => reply.text !== raw.text)) {
    console.error(`at ${length} characters, the browser, encode_raw and picturetext chose different texts`);
    process.exit(1);
  }
  const inBrowser = median(browser.map((reply) => reply.milliseconds));
  console.log([[length, 6], [inBrowser.toFixed(1), 11], [raw.milliseconds.toFixed(1), 14],
    [cli.milliseconds.toFixed(1), 15], [(inBrowser / raw.milliseconds).toFixed(2), 21]]
    .map(([value, width]) => String(value).padStart(width)).join(' '));
}
await session.close();
