// A real browser on the built site: Debian's chromium, headless, driven by playwright-core. The
// site is served from this process on a free port of 127.0.0.1. Everything a test reads of the
// speech comes from the page's live regions, as a screen reader hears them.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const SITE = process.env.BRIVELO_WEB_SITE || path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../build-web/site');
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
                '.wasm': 'application/wasm', '.json': 'application/json', '.flac': 'audio/flac',
                '.mp3': 'audio/mpeg' };

export class Failure extends Error {}
export function check(ok, message) { if (!ok) throw new Failure(message); }
export function log(...args) { console.log('[web]', ...args); }

// missing: paths of the site answered with 404, as a server that lost them would answer.
export function serve(root = SITE, { missing = [] } = {}) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const file = path.join(root, decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname));
    if (missing.includes(url.pathname) || !file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404); res.end(); return;
    }
    const body = fs.readFileSync(file);
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                         'Content-Length': body.length, 'Cache-Control': 'no-cache' });
    res.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// What the live regions announce, in order: {region: 'assertive'|'polite', text, at}; and every
// key press with its own time stamp (the time the game reads), in order: {key, stamp, target}
// (the page's on-screen controls add theirs, {key, stamp, touch: true}).
function listenScript() {
  window.briveloChecks = true;  // the page keeps what it played and its decoded bank for the checks
  window.briveloHeard = [];
  window.briveloKeyTimes = [];
  window.briveloKeyStamps = [];
  window.addEventListener('keydown', (e) => window.briveloKeyStamps.push({ key: e.key, stamp: e.timeStamp, target: e.target.id }), true);
  // When each finger came down on the screen.
  window.briveloTouchStarts = [];
  window.addEventListener('touchstart', (e) => window.briveloTouchStarts.push(e.timeStamp), true);
  const watch = () => {
    for (const [id, region] of [['dicho-urgente', 'assertive'], ['dicho-cola', 'polite']]) {
      const node = document.getElementById(id);
      new MutationObserver((records) => {
        for (const r of records) for (const added of r.addedNodes) {
          window.briveloHeard.push({ region, text: added.textContent, at: performance.now() });
        }
      }).observe(node, { childList: true });
    }
    window.briveloListening = true;  // announcements before this are not in briveloHeard
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watch);
  else watch();
}

export class Browser {
  // context: more of playwright's context options (a phone's viewport and touch screen).
  static async open({ initScript, storageState, context = {} } = {}) {
    const b = new Browser();
    b.server = await serve();
    b.url = `http://127.0.0.1:${b.server.address().port}/`;
    b.browser = await chromium.launch({
      executablePath: process.env.BRIVELO_CHROMIUM || '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
             '--disable-component-update', '--no-first-run'],
    });
    b.context = await b.browser.newContext({ storageState, ...context });
    await b.context.addInitScript(listenScript);
    if (initScript) await b.context.addInitScript(initScript);
    b.page = await b.context.newPage();
    b.page.on('pageerror', (e) => log('page error:', e.message));
    b.page.on('console', (m) => { if (m.type() === 'error') log('console:', m.text()); });
    return b;
  }

  async goto(query = '') {
    await this.page.goto(this.url + query);
    await this.page.waitForFunction(() => document.activeElement && document.activeElement.id === 'juego');
    this.seen = 0;
  }

  // Until the page has tried every sound of its bank (each arrived, or given up).
  async soundsIn() { await this.page.waitForFunction(() => window.briveloLoadedAt !== undefined); }

  // A second page of the same browser context (another tab of the same site): it shares the
  // first one's storage, and has its own keys and live regions.
  async tab() {
    const other = Object.create(Browser.prototype);
    Object.assign(other, { server: this.server, url: this.url, browser: this.browser, context: this.context });
    other.page = await this.context.newPage();
    other.page.on('pageerror', (e) => log('page error (second tab):', e.message));
    other.page.on('console', (m) => { if (m.type() === 'error') log('console (second tab):', m.text()); });
    return other;
  }

  async close() {
    await this.browser.close();
    this.server.close();
  }

  async heard() { return this.page.evaluate(() => window.briveloHeard); }
  // The key presses the page has seen from index `from` on, with their time stamps in ms.
  async keyStamps(from = 0) { return this.page.evaluate((f) => window.briveloKeyStamps.slice(f), from); }
  async keyCount() { return this.page.evaluate(() => window.briveloKeyStamps.length); }
  mark() { return this.seen; }

  // Waits for the next announcement after index `after` whose text matches; returns [index, text].
  async waitSaid(match, { after = this.seen, what = String(match), timeout = 20000 } = {}) {
    const test = typeof match === 'function' ? match : (t) => new RegExp(match).test(t);
    const deadline = Date.now() + timeout;
    for (;;) {
      const heard = await this.heard();
      for (let i = after; i < heard.length; i++) {
        if (test(heard[i].text)) { this.seen = i + 1; return [i, heard[i].text]; }
      }
      if (Date.now() > deadline) {
        throw new Failure(`waited ${timeout} ms for ${what}; heard since: ` +
                          JSON.stringify(heard.slice(after).map((h) => h.text)));
      }
      await new Promise((r) => setTimeout(r, 25));
    }
  }

  async key(...keys) { for (const k of keys) await this.page.keyboard.press(k); }
}

export async function run(tests) {
  const name = process.argv[2];
  const chosen = name ? { [name]: tests[name] } : tests;
  for (const [n, t] of Object.entries(chosen)) {
    if (!t) { console.error('no such test:', n); process.exit(2); }
    const started = Date.now();
    try {
      await t();
      log(`${n}: passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    } catch (e) {
      log(`${n}: FAILED:`, e instanceof Failure ? e.message : e.stack);
      process.exit(1);
    }
  }
}
