// The same page in two more engines, heard as a player hears it (the live regions, and the
// sound at the output): WebKit (Safari's engine: Debian's MiniBrowser through WebKitWebDriver
// over W3C WebDriver, on a private X display) and Firefox ESR (Debian's, through puppeteer-core
// over WebDriver BiDi). The output is the null sink of a private PulseAudio server.
//   node engines_test.mjs webkit|firefox
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { check, log, run, serve } from './harness.mjs';

const MENU_FIRST = 'Menú principal. Usa flecha arriba y flecha abajo para moverte, y Enter o espacio ' +
                   'para elegir. Jugar una ronda nueva';
const LOST_MUSIC = 'No se pudo cargar un sonido, la música del menú: el juego sigue sin él.';
const NO_OUTPUT = 'La salida de sonido no arranca: el juego sigue solo con la voz. Revisa los altavoces o los auriculares.';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Installed in the page before its scripts (Firefox) or right after it has loaded (WebKit has
// no init script): what the live regions announce, in order.
const LISTEN = `window.heard = window.heard || [];
  for (const id of ['dicho-urgente', 'dicho-cola']) {
    new MutationObserver((records) => { for (const r of records) for (const n of r.addedNodes) window.heard.push(n.textContent); })
      .observe(document.getElementById(id), { childList: true });
  }`;

// A PulseAudio server of this test's own, with one null sink; its socket and how to record it.
async function privateSound(dir) {
  const socket = path.join(dir, 'native');
  const server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=yes',
    '-L', 'module-null-sink sink_name=brivelo', '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`],
    { env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir }, stdio: 'ignore' });
  for (let i = 0; !fs.existsSync(socket); i++) {
    check(i < 100, 'the private sound server did not start');
    await sleep(50);
  }
  return {
    env: `unix:${socket}`,
    // The output's level (RMS, full scale 1) over the next `seconds`.
    level(seconds) {
      const file = path.join(dir, 'recorded.raw');
      try {
        execFileSync('timeout', [String(seconds), 'parec', `--server=unix:${socket}`, '-d', 'brivelo.monitor', '--raw',
                                 '--format=s16le', '--channels=2', '--rate=44100', file]);
      } catch (e) { /* ended by the timeout */ }
      const raw = fs.readFileSync(file);
      const v = new Int16Array(raw.buffer, raw.byteOffset, raw.length >> 1);
      let sum = 0;
      for (const x of v) sum += x * x;
      return v.length ? Math.sqrt(sum / v.length) / 32768 : 0;
    },
    stop() { server.kill(); },
  };
}

// Firefox ESR: keys by name, the page's script by function.
async function firefox(url, soundServer) {
  const browser = await puppeteer.launch({ browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
                                           env: { ...process.env, PULSE_SERVER: soundServer } });
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(`document.addEventListener('DOMContentLoaded', () => { ${LISTEN} });`);
  await page.goto(url);
  return {
    evaluate: (script) => page.evaluate(script),
    key: (k) => page.keyboard.press(k === 'Enter' ? 'Enter' : 'ArrowDown'),
    close: () => browser.close(),
  };
}

// WebKit: W3C WebDriver by hand (the capabilities that work with Debian's MiniBrowser).
async function webkit(url, soundServer) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brivelo-webkit-'));
  const display = `:${100 + (process.pid % 800)}`;
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1024x768x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  const port = 20000 + (process.pid % 20000);
  const env = { ...process.env, DISPLAY: display, PULSE_SERVER: soundServer, HOME: dir };
  await sleep(500);
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
  const wd = async (method, route, body) => {
    const r = await fetch(`http://127.0.0.1:${port}${route}`, { method, headers: { 'Content-Type': 'application/json' },
                                                                 body: body ? JSON.stringify(body) : undefined });
    const answer = await r.json();
    if (answer.value && answer.value.error) throw new Error(`${route}: ${answer.value.error} ${answer.value.message}`);
    return answer.value;
  };
  let session = null;
  for (let i = 0; !session; i++) {
    try {
      session = (await wd('POST', '/session', { capabilities: { alwaysMatch: { browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', args: ['--automation'] } } } })).sessionId;
    } catch (e) {
      if (i > 50) throw e;
      await sleep(100);
    }
  }
  const base = `/session/${session}`;
  const evaluate = (script) => wd('POST', `${base}/execute/sync`, { script: `return (${script})`, args: [] });
  await wd('POST', `${base}/url`, { url });
  await wd('POST', `${base}/execute/sync`, { script: LISTEN, args: [] });
  const CODES = { Enter: '\uE007', Down: '\uE015' };
  return {
    evaluate,
    key: (k) => wd('POST', `${base}/actions`, { actions: [{ type: 'key', id: 'teclado', actions: [
      { type: 'keyDown', value: CODES[k] }, { type: 'keyUp', value: CODES[k] }] }] }),
    async close() {
      try { await wd('DELETE', base); } finally { driver.kill(); xvfb.kill(); }
    },
  };
}

async function waitHeard(page, match, what, timeout = 20000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const heard = await page.evaluate('window.heard');
    if (heard.some((t) => t === match)) return heard;
    check(Date.now() < deadline, `waited for ${what}; heard ${JSON.stringify(heard)}`);
    await sleep(50);
  }
}

// In one engine: the start by a key, the menu by ear, Down, the menu music at the output; a
// sound the server has lost is told and the game plays on; (Firefox) an output that never
// starts, with no sound server at all, is told.
async function inEngine(open, { silentOutput }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brivelo-engines-'));
  const sound = await privateSound(dir);
  try {
    const server = await serve();
    let page = await open(`http://127.0.0.1:${server.address().port}/`, sound.env);
    try {
      check(await page.evaluate("document.getElementById('juego').innerText.includes('Pulsa Intro para empezar.')"),
            'no start text');
      for (let i = 0; !(await page.evaluate('window.briveloLoadedAt !== undefined')); i++) {
        check(i < 400, 'the sounds never came');
        await sleep(50);
      }
      await page.key('Enter');
      await waitHeard(page, MENU_FIRST, 'the menu');
      await sleep(700);  // the input gate
      await page.key('Down');
      await waitHeard(page, 'Modo práctica', 'Down');
      const level = sound.level(1.5);
      log(`the menu music at the output: ${level.toFixed(4)} RMS`);
      check(level > 0.003, `the output is silent (${level} RMS)`);
      check((await page.evaluate("document.getElementById('avisos').innerText")) === '', 'a failure was told');
    } finally { await page.close(); server.close(); }

    const lossy = await serve(undefined, { missing: ['/sounds/menu_music.mp3'] });
    page = await open(`http://127.0.0.1:${lossy.address().port}/`, sound.env);
    try {
      await waitHeard(page, LOST_MUSIC, 'the lost sound told');
      await page.key('Enter');
      await waitHeard(page, MENU_FIRST, 'the menu without its music');
    } finally { await page.close(); lossy.close(); }

    if (silentOutput) {
      const quiet = await serve();
      page = await open(`http://127.0.0.1:${quiet.address().port}/`, `unix:${path.join(dir, 'nothing-here')}`);
      try {
        await page.key('Enter');
        await waitHeard(page, MENU_FIRST, 'the menu with no output');
        await waitHeard(page, NO_OUTPUT, 'the output that never starts');
      } finally { await page.close(); quiet.close(); }
    }
  } finally { sound.stop(); }
}

run({
  webkit: () => inEngine(webkit, { silentOutput: false }),
  firefox: () => inEngine(firefox, { silentOutput: true }),
});
