// The page in two more engines than Chromium, heard as a player hears it: WebKit (Safari's
// engine) and Firefox ESR. Every spoken text is read from the page's live regions, every key is a
// real key press through the engine's WebDriver, and the sound is what reaches the null sink of
// a private PulseAudio server.
//   node other_engines.mjs [CHECK]      (the site: build-web/site, or BRIVELO_WEB_SITE)
import fs from 'node:fs';
import path from 'node:path';
import { Browser, SITE, check, log, run, serve } from './harness.mjs';
import { PrivatePulse, until } from './sound_server.mjs';
import { Firefox } from './firefox.mjs';
import { WebKit } from './webkit.mjs';

const MENU_FIRST = 'Menú principal. Usa flecha arriba y flecha abajo para moverte, y Enter o espacio ' +
                   'para elegir. Jugar una ronda nueva';
const KEYS = { Enter: '\uE006', Down: '\uE015' };  // WebDriver's main Enter and Down arrow
const INPUT_GATE_MS = 500;  // the game takes keys once this long has passed after its menu's start
const SOUND_TIMEOUT_MS = 20000;

// Run in the page before its own scripts: what the live regions announce, in order, and every
// uncaught error. (WebKit's WebDriver has no script to run before a page's, so the site serves it
// inside the page.)
function listen() {
  window.briveloHeard = [];
  window.briveloErrors = [];
  window.addEventListener('error', (e) => window.briveloErrors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) =>
    window.briveloErrors.push('unhandled rejection: ' + String(e.reason && e.reason.message || e.reason)));
  for (const [id, region] of [['dicho-urgente', 'assertive'], ['dicho-cola', 'polite']]) {
    new MutationObserver((records) => {
      for (const r of records) {
        for (const added of r.addedNodes) window.briveloHeard.push({ region, text: added.textContent, at: performance.now() });
      }
    }).observe(document.getElementById(id), { childList: true });
  }
}

// The built site, with the listener in its page; each sound named in `broken` is answered as
// it says: 'missing' (404) or 'undecodable' (bytes no decoder takes, as when an engine lacks the codec).
async function site(broken) {
  const manifest = JSON.parse(fs.readFileSync(path.join(SITE, 'sounds', 'manifest.json'), 'utf8'));
  const answers = new Map(Object.entries(broken).map(([name, how]) =>
    ['/sounds/' + manifest.sounds.find((s) => s.name === name).file, how]));
  const page = fs.readFileSync(path.join(SITE, 'index.html'), 'utf8');
  const at = page.indexOf('<script');
  check(at > 0, 'the page has no script');
  const listened = page.slice(0, at) + `<script>(${listen})();</script>\n` + page.slice(at);
  const server = await serve();
  const files = server.listeners('request')[0];
  server.removeAllListeners('request');
  server.on('request', (req, res) => {
    const { pathname } = new URL(req.url, 'http://localhost');
    if (answers.get(pathname) === 'missing') {
      res.writeHead(404); res.end();
    } else if (answers.get(pathname) === 'undecodable') {
      const body = Buffer.alloc(4096, 0x5a);
      res.writeHead(200, { 'Content-Type': 'audio/flac', 'Content-Length': body.length });
      res.end(body);
    } else if (pathname === '/' || pathname === '/index.html') {
      const body = Buffer.from(listened);
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': body.length,
                           'Cache-Control': 'no-cache' });
      res.end(body);
    } else {
      files(req, res);
    }
  });
  return server;
}

// One visit of the page in an engine: sound (a private PulseAudio server, or none at all, so
// that the engine's audio output never starts) and the broken sounds (as site() takes them).
// play(visit) acts and checks; afterwards, no script error may have happened.
async function visit(Engine, { sound = true, broken = {} }, play) {
  const pulse = sound ? await PrivatePulse.start() : null;
  let server = null;
  let engine = null;
  try {
    server = await site(broken);
    engine = await Engine.open(pulse ? pulse.env() : { PULSE_SERVER: 'unix:/nonexistent/pulse/native' });
    await engine.goto(`http://127.0.0.1:${server.address().port}/`);
    await until(() => engine.evaluate(() => document.activeElement && document.activeElement.id === 'juego'),
                'the focus on the game');
    const v = {
      engine, pulse, seen: 0,
      heard: () => engine.evaluate(() => window.briveloHeard),
      waitSaid: Browser.prototype.waitSaid,
      // Waits until the game takes keys: the menu's introduction is said in the same task that
      // sets the gate's timer, so once the page's clock is past the gate's time, one more turn
      // of the page's timers has let the gate's run.
      gateOpen: async () => {
        const menu = (await v.heard()).find((h) => h.text === MENU_FIRST);
        check(menu, 'no menu yet');
        await engine.evaluate(async (due) => {
          while (performance.now() < due) await new Promise((r) => setTimeout(r, due - performance.now()));
          await new Promise((r) => setTimeout(r, 0));
        }, menu.at + INPUT_GATE_MS);
      },
    };
    await play(v);
    const errors = [...engine.errors, ...await engine.evaluate(() => window.briveloErrors)];
    check(errors.length === 0, 'script errors: ' + JSON.stringify(errors));
  } finally {
    if (engine) await engine.close();
    if (server) server.close();
    if (pulse) await pulse.stop();
  }
}

// The menu's introduction, through the assertive region: the first words after the start, or
// (while a failure may be told first) the first menu among them.
async function hearMenu(v, { first = true } = {}) {
  const [i, said] = await v.waitSaid(first ? () => true : (t) => t === MENU_FIRST, { what: 'the menu' });
  check(said === MENU_FIRST, 'the start said: ' + said);
  check((await v.heard())[i].region === 'assertive', 'the menu did not come through the assertive region');
}

// The start screen, once every sound has come; a start (a key or a click) to the menu by ear
// and a sound at the output; then Down.
async function startAndMenu(v, start) {
  const screen = await v.engine.evaluate(() => document.getElementById('juego').innerText);
  check(screen.includes('Pulsa Intro para empezar.'), 'the start screen says: ' + screen);
  await until(() => v.engine.evaluate(() => window.briveloLoadedAt !== undefined), 'the sounds');
  const recording = v.pulse.record();
  const pressed = Date.now();
  await start();
  await hearMenu(v);
  const rms = await recording.sound(SOUND_TIMEOUT_MS);
  log(`sound at the output ${Date.now() - pressed} ms after the start at the latest, ${rms.toFixed(4)} RMS`);
  await goDown(v);
}

// Once the game takes keys, Down moves to the menu's second row.
async function goDown(v) {
  await v.gateOpen();
  v.seen = (await v.heard()).length;
  await v.engine.key(KEYS.Down);
  await v.waitSaid(/^Modo práctica$/, { what: 'Down' });
}

// A text that says a sound, or the sound output, fails: the player is told, not left in silence.
const soundFailure = (t) => t !== MENU_FIRST && /sonido/i.test(t) && /\bno\b/i.test(t);

const ENGINES = { webkit: WebKit, firefox: Firefox };
const tests = {};
for (const [name, Engine] of Object.entries(ENGINES)) {
  // Enter on the start screen: the menu's introduction, the menu music at the output, Down.
  tests[`${name}_key_start`] = () => visit(Engine, {}, (v) => startAndMenu(v, () => v.engine.key(KEYS.Enter)));

  // A click on the game area starts it as Enter does (a mouse, JAWS's virtual cursor, a screen
  // reader's double tap).
  tests[`${name}_click_start`] = () => visit(Engine, {}, (v) => startAndMenu(v, () => v.engine.click('#juego')));

  // One sound answered 404 whenever asked, or with bytes that do not decode: the game starts all
  // the same, with its other sounds, and says which one it goes without.
  for (const how of ['missing', 'undecodable']) {
    tests[`${name}_sound_${how}`] = () => visit(Engine, { broken: { applause: how } }, async (v) => {
      const recording = v.pulse.record();
      await v.engine.key(KEYS.Enter);
      await hearMenu(v, { first: false });
      const [, told] = await v.waitSaid(soundFailure, { after: 0, what: 'the lost sound told', timeout: 30000 });
      log('told: ' + told);
      await recording.sound(SOUND_TIMEOUT_MS);
      await goDown(v);
    });
  }
}

// Firefox with no sound server: its audio context never starts; the player is told, and the
// game goes on by voice.
tests.firefox_no_output = () => visit(Firefox, { sound: false }, async (v) => {
  await v.engine.key(KEYS.Enter);
  await hearMenu(v, { first: false });
  const [, told] = await v.waitSaid(soundFailure, { after: 0, what: 'the silent output told', timeout: 30000 });
  log('told: ' + told);
  const state = await v.engine.evaluate(() => window.brivelo && window.brivelo.context() && window.brivelo.context().state);
  check(state !== 'running', 'the audio context runs after all: ' + state);
  await goDown(v);
});

run(tests);
