// Serves build/web on a loopback port and opens it in Debian's Chromium,
// headless, through puppeteer-core (installed by web/test/run.sh beside the
// build, never committed), or starts the browser alone for a test that
// serves its own pages. Shared by the browser tests and the benchmark.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
};

function serve(root) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    const file = join(root, normalize(path === '/' ? '/index.html' : path));
    try {
      const body = readFileSync(file);
      response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The machine has no network beyond the loopback: keep Chromium from
// reaching out, and from needing a sandbox it cannot have as root.
const quiet = {
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
};

const puppeteerIn = (modules) =>
  createRequire(resolve(modules, 'node_modules', 'resolve.js'))('puppeteer-core');

// Chromium alone, for a test that serves its own pages through request
// interception; `modules` holds puppeteer-core.
export function launch(modules) {
  return puppeteerIn(modules).launch(quiet);
}

// Opens the page and resolves once it has shown its first picture.
export async function openPage({ site, modules }) {
  const puppeteer = puppeteerIn(modules);
  const server = await serve(site);
  const profile = mkdtempSync(join(tmpdir(), 'picture-web-'));
  const options = { ...quiet, userDataDir: profile, args: [...quiet.args, '--disable-quic'] };
  // Puppeteer turns off features Chromium has on, among them the process of
  // its own that a sandboxed frame gets, in which the page draws SVGs; none
  // of the others matters here.
  const turnedOff = puppeteer.defaultArgs(options).filter((arg) => arg.startsWith('--disable-features='));
  const browser = await puppeteer.launch({ ...options, ignoreDefaultArgs: turnedOff });
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') {
      problems.push(message.text());
    }
  });
  await page.setViewport({ width: 900, height: 1300 });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  return {
    page,
    problems,
    async close() {
      await browser.close();
      server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Runs `action` and waits until the page has finished every request it made.
export async function settle(page, action) {
  const before = await page.evaluate(() => Number(document.body.dataset.requests ?? 0));
  await action();
  await page.waitForFunction((count) => Number(document.body.dataset.requests ?? 0) > count &&
    document.body.dataset.state === 'ready', { timeout: 60000 }, before);
}
