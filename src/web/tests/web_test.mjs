// The browser edition in a real browser (Debian's chromium, headless), heard as a player hears
// it: every spoken text is read from the page's live regions, every key is a real key press.
//   node web_test.mjs [TEST]      (the site: build-web/site, or BRIVELO_WEB_SITE)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { Browser, SITE, check, log, run } from './harness.mjs';
import { Golfer, playRound } from './golfer.mjs';
import { PHONE, byClicks, byTouch } from './touch.mjs';

const MENU_FIRST = 'Menú principal. Usa flecha arriba y flecha abajo para moverte, y Enter o espacio ' +
                   'para elegir. Jugar una ronda nueva';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The page's key for a key named as the desktop's seeded tools name it.
const pageKey = (k) => ({ Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight' })[k] || k;

// The game started as a player on a fast connection starts it: with every sound in.
async function startGame(b, query = '') {
  await b.goto(query);
  await b.soundsIn();
  await b.key('Enter');
  const [, first] = await b.waitSaid(() => true, { what: 'first words' });
  return first;
}

// What the desktop's play flow says for a seed and keys (the program seeded_transcript).
function desktopTranscript(seed, keys) {
  const tool = process.env.BRIVELO_SEEDED_TRANSCRIPT;
  check(tool, 'BRIVELO_SEEDED_TRANSCRIPT names no program');
  return JSON.parse(execFileSync(tool, [seed, ...keys], { encoding: 'utf8' }));
}

// The page opened with the seed and past the input gate, then the keys pressed as the desktop's
// transcript names them.
async function pressSeeded(b, seed, keys) {
  await startGame(b, '?semilla=' + seed);
  await sleep(600);  // the input gate
  const pageKey = { Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight' };
  for (const k of keys) await b.key(pageKey[k] || k);
}

// What the page announced, which must be what the desktop said (text and interruption), text
// for text.
async function sameAsDesktop(b, desktop) {
  const page = (await b.heard()).map((h) => ({ text: h.text, interrupt: h.region === 'assertive' }));
  const differ = page.findIndex((p, i) => !desktop[i] || p.text !== desktop[i].text || p.interrupt !== desktop[i].interrupt);
  check(page.length === desktop.length && differ < 0,
        `the page said ${page.length} texts, the desktop ${desktop.length}; first difference at ${differ}: ` +
        JSON.stringify([page[differ], desktop[differ]]));
  return page;
}

// The text the site's storage holds for a data file (null when there is none).
const storedText = (b, name) => b.page.evaluate((n) => localStorage.getItem('brivelo/' + n), name);
const storedJson = async (b, name) => JSON.parse(await storedText(b, name));

// The site open in two tabs of one browser, both at the main menu and past the input gate.
async function openTwoTabs() {
  const a = await Browser.open();
  try {
    const b = await a.tab();
    check(await startGame(a) === MENU_FIRST, 'no menu in the first tab');
    check(await startGame(b) === MENU_FIRST, 'no menu in the second tab');
    await sleep(600);  // the input gate
    return [a, b];
  } catch (e) {
    await a.close();
    throw e;
  }
}

// What the page is, where it is, and whether its audio runs: a swipe must not scroll the page,
// zoom it or take the browser back out of the game.
const placeOf = (b) => b.page.evaluate(() => ({
  url: location.href, scroll: [scrollX, scrollY], zoom: visualViewport.scale,
  audio: window.brivelo.context() ? window.brivelo.context().state : 'none',
}));

// On a phone's game, before a round: Down in the menu, then the practice range, where Right and
// Left turn the aim, back to the menu, and the controls help once; nothing moves the page.
async function phoneMenuAndAim(p, b) {
  const start = await placeOf(b);
  await p.key('ArrowDown');
  await p.waitSaid(/^Modo práctica$/, { what: 'Down' });
  await p.key('Enter');
  await p.waitSaid(/^Modo práctica\./, { what: 'the practice range' });
  await p.key('ArrowRight');
  await p.waitSaid(/^Puntería: 5 grados a la derecha/, { what: 'aim right' });
  await p.key('ArrowLeft');
  await p.waitSaid(/^Puntería: recta/, { what: 'aim left' });
  await p.key('Escape');
  await p.waitSaid(/^Menú principal\. /, { what: 'the menu again' });
  // One press of a control is one key: the touch's own click does not press it again.
  await p.key('F1');
  const [at] = await p.waitSaid(/^Controles durante un hoyo: /, { what: 'the controls' });
  await sleep(400);
  check((await b.heard()).length === at + 1, 'one press spoke: ' +
        JSON.stringify((await b.heard()).slice(at).map((h) => h.text.slice(0, 30))));
  const place = await placeOf(b);
  check(JSON.stringify(place) === JSON.stringify(start), `the page moved: ${JSON.stringify(start)} -> ${JSON.stringify(place)}`);
}

// A whole round on a phone from the menu's first row; every press came from the controls (or
// was an arrow key the platform sent to the slider).
async function phoneRound(p, b) {
  const { total, shots } = await playRound(p);
  const stored = await storedJson(b, 'history.json');
  check(stored.length === 1 && stored[0].total_strokes === total, 'stored: ' + JSON.stringify(stored));
  const keys = await b.keyStamps();
  const fromControls = (k) => k.touch || k.target === 'mover';
  check(keys.length > 0 && keys.every(fromControls), 'presses that did not come from the controls: ' +
        JSON.stringify(keys.filter((k) => !fromControls(k)).slice(0, 5)));
  return { total, shots };
}

// A phone's game from its start to a whole round, played by `player` (touch.mjs) alone: the
// first press starts the game and its sound, inside that press.
// The page on a phone, started by a tap: the touch player, once the menu speaks.
async function menuByTouch(b) {
  await b.goto();
  const p = await byTouch(b);
  await p.key('Space');
  await b.waitSaid(() => true, { what: 'the menu' });
  return p;
}

async function phoneGame(player, how) {
  const b = await Browser.open({ context: PHONE });
  try {
    await b.goto();
    const p = await player(b);
    await p.key('Space');
    const [, first] = await b.waitSaid(() => true, { what: 'the menu after the first press' });
    check(first === MENU_FIRST, 'the first press said: ' + first);
    check((await placeOf(b)).audio === 'running', 'the audio did not start from the first press');
    await sleep(600);  // the input gate
    await phoneMenuAndAim(p, b);
    const { total, shots } = await phoneRound(p, b);
    log(`a round of ${total} strokes in ${shots} shots by ${how}`);
  } finally { await b.close(); }
}

const tests = {
  // One focused screen that says what the game is and to press Enter; Enter starts the sound and
  // the menu, whose introduction comes word for word through the assertive live region.
  async start_screen() {
    const b = await Browser.open();
    try {
      await b.goto();
      await b.soundsIn();
      const screen = await b.page.evaluate(() => ({
        focused: document.activeElement.id,
        role: document.activeElement.getAttribute('role'),
        text: document.getElementById('juego').innerText,
        regions: ['dicho-urgente', 'dicho-cola'].map((id) => {
          const r = document.getElementById(id);
          return [r.getAttribute('aria-live'), r.textContent];
        }),
        lang: document.documentElement.lang,
        audio: window.brivelo.context() ? window.brivelo.context().state : 'none',
      }));
      check(screen.focused === 'juego' && screen.role === 'application', 'focus: ' + JSON.stringify(screen));
      check(screen.text.includes('juego de golf') && screen.text.includes('Pulsa Intro para empezar.'),
            'start screen says: ' + screen.text);
      check(JSON.stringify(screen.regions) === '[["assertive",""],["polite",""]]',
            'live regions at the start: ' + JSON.stringify(screen.regions));
      check(screen.lang === 'es', 'page language ' + screen.lang);
      check(screen.audio === 'none', 'an audio context (' + screen.audio + ') before the key press');
      await b.key('Space');  // only Enter starts
      await sleep(300);
      check((await b.heard()).length === 0, 'Space started the game');
      await b.key('Enter');
      const [i, first] = await b.waitSaid(() => true, { what: 'the menu' });
      const heard = await b.heard();
      check(first === MENU_FIRST, 'the menu said: ' + first);
      check(heard[i].region === 'assertive', 'the menu came through the ' + heard[i].region + ' region');
      const state = await b.page.evaluate(() => window.brivelo.context().state);
      check(state === 'running', 'audio context ' + state);
      // The same text twice in a row is announced twice: F2, then F2 again.
      await sleep(600);
      await b.key('F2');
      const [, keys] = await b.waitSaid(/^Historial y ajustes\./, { what: 'F2' });
      check(keys.endsWith('V elige entre tu lector de pantalla y la voz del navegador.'),
            'F2 in the browser does not tell its own keys: ' + keys);
      await b.key('F2');
      await b.waitSaid((t) => t === keys, { what: 'F2 again' });
      // V asks for the browser's voice; this browser has no Spanish one, so the screen reader
      // keeps speaking, and says so.
      await b.key('v');
      const [iv, none] = await b.waitSaid(() => true, { what: 'the voice choice' });
      check(none === 'El navegador no tiene voz en español: sigue hablando tu lector de pantalla.' &&
            (await b.heard())[iv].region === 'assertive', 'V said: ' + none);
      // 5 (F5's second key) slows the voice; the screen reader's own settings apply, and the
      // game says so, queued behind the level.
      await b.key('5');
      await b.waitSaid(/^Velocidad de voz: \d+ de 10\.$/, { what: 'voice speed' });
      const [in2, note] = await b.waitSaid(() => true, { what: 'the screen reader note' });
      check(note === 'Con tu lector de pantalla valen sus propios ajustes de voz.' &&
            (await b.heard())[in2].region === 'polite', 'after the speed: ' + note);
      // "Salir" ends the game in the page; later keys are not taken.
      await b.key('ArrowUp');
      await b.waitSaid(/^Salir$/, { what: 'the last row' });
      await b.key('Enter');
      await b.waitSaid(/^Fin del juego\. Puedes cerrar la pestaña\.$/, { what: 'the end' });
      await b.key('ArrowDown');
      await sleep(300);
      check((await b.heard()).length === b.mark(), 'a key after the end was taken');
    } finally { await b.close(); }
  },

  // The same seed and the same keys: the page says what the desktop's play flow says, text for
  // text and interrupting or queued alike (the weather, the wind and the holes come from the seed).
  async same_transcript() {
    const keys = ['Down', 'Up', 'Enter', 'i', 'Right', 'Right', 'c', 'i', 'Escape', 'Down', 'Down', 'Enter', 'Down'];
    const seed = '4242';
    const desktop = desktopTranscript(seed, keys);
    const b = await Browser.open();
    try {
      await pressSeeded(b, seed, keys);
      await b.waitSaid(/^Aprender los sonidos del juego$/, { what: 'the last row' });
      const page = await sameAsDesktop(b, desktop);
      log(`${page.length} texts alike, e.g. ${JSON.stringify(page[3].text)}`);
    } finally { await b.close(); }
  },

  // The same seed and keys: after each key the page plays the loops the desktop's mix plays, at
  // its levels in the mixer's steps, with the same mix level; the status fields show the
  // desktop window's captions, each of them, in its order; "Salir" ends every sound, as the
  // desktop's window closing does.
  async same_mix() {
    const tool = process.env.BRIVELO_SEEDED_MIX;
    check(tool, 'BRIVELO_SEEDED_MIX names no program');
    const seed = '5';  // a rainy day: all three ambience loops
    const steps = [['Down', /^Modo práctica$/], ['Up', /^Jugar una ronda nueva$/],
                   ['Enter', /^Comienza una ronda nueva/], ['m', /^Ambiente silenciado\.$/],
                   ['m', /^Ambiente activado\.$/], ['F9', /^Volumen de los sonidos: 90 por ciento\.$/],
                   ['Escape', /^Menú principal\./], ['Down', /^Modo práctica$/], ['Enter', /^Modo práctica\. /],
                   ['m', /^Ambiente silenciado\.$/], ['m', /^Ambiente activado\.$/], ['Escape', /^Menú principal\./]];
    const desktop = JSON.parse(execFileSync(tool, [seed, ...steps.map(([k]) => k)], { encoding: 'utf8' }));
    const b = await Browser.open();
    try {
      await startGame(b, '?semilla=' + seed);
      const mix = () => b.page.evaluate(() => ({ loops: window.brivelo.loops(), master: window.brivelo.master() }));
      const byName = (loops) => loops.map((l) => ({ name: l.name, gain: l.gain })).sort((x, y) => x.name < y.name ? -1 : 1);
      const differs = (page, want) => {
        const [p, w] = [byName(page.loops), byName(want.loops)];
        return p.length !== w.length || p.some((l, i) => l.name !== w[i].name || Math.abs(l.gain - w[i].gain) > 1e-6) ||
               Math.abs(page.master - want.master) > 1e-6;
      };
      const said = (m) => JSON.stringify({ loops: byName(m.loops), master: m.master });
      check(!differs(await mix(), desktop.start), `at the menu the page plays ${said(await mix())}, the desktop ${said(desktop.start)}`);
      await sleep(600);  // the input gate
      let rain = false;
      for (const [n, [key, answer]] of steps.entries()) {
        await b.key(pageKey(key));
        await b.waitSaid(answer, { what: key + ' (step ' + n + ')' });
        const page = await mix();
        check(!differs(page, desktop.after[n]),
              `after ${key} (step ${n}) the page plays ${said(page)}, the desktop ${said(desktop.after[n])}`);
        rain ||= page.loops.some((l) => l.name === 'rain_ambience');
        if (n === 2) {
          const shown = await b.page.evaluate(() => [...document.getElementById('estado').children]
            .filter((_, i) => i % 2 === 0).map((c) => c.textContent));
          const captions = desktop.status.map((f) => f.caption + ':');
          check(JSON.stringify(shown) === JSON.stringify(captions),
                `the page's status captions ${JSON.stringify(shown)}, the desktop's ${JSON.stringify(captions)}`);
        }
      }
      check(rain, 'the seed gave no rain: the rain loop went unchecked');
      await b.key('ArrowUp');
      await b.waitSaid(/^Salir$/, { what: 'the last row' });
      await b.key('Enter');
      await b.waitSaid(/^Fin del juego\. Puedes cerrar la pestaña\.$/, { what: 'the end' });
      const left = await b.page.evaluate(() => window.brivelo.loops());
      check(left.length === 0, 'still playing after "Salir": ' + JSON.stringify(left));
      log(`${steps.length} keys alike; captions ${desktop.status.map((f) => f.caption).join(', ')}`);
    } finally { await b.close(); }
  },

  // A game with friends set up and begun, the same on the page as on the desktop: the names
  // typed (V and L type too), Backspace, an empty name, the first turn, the key I, and Escape
  // twice with a key between that cancels the first.
  async same_transcript_friends() {
    const keys = ['Up', 'Up', 'Up', 'Enter', 'Down', 'Enter', 'v', 'a', 'l', 'x', 'Backspace', 'Enter',
                  'l', 'u', 'i', 's', 'Enter', 'Enter', 'i', 'Escape', 'c', 'Escape', 'Escape'];
    const seed = '4343';
    const desktop = desktopTranscript(seed, keys);
    check(desktop.some((d) => d.text.startsWith('Turno de val: ')), 'the desktop never gave val the first turn');
    const b = await Browser.open();
    try {
      await pressSeeded(b, seed, keys);
      await b.waitSaid((t) => t.startsWith('Turno de val: '), { what: 'the first turn' });
      await b.waitSaid((t) => t.startsWith('Menú principal.'), { what: 'the menu after the game' });
      const page = await sameAsDesktop(b, desktop);
      log(`${page.length} texts alike, e.g. ${JSON.stringify(page[10].text)}`);
    } finally { await b.close(); }
  },

  // The browser's own voice, chosen with V and remembered: a Spanish voice, interrupting texts
  // cancel what is said, long texts go sentence by sentence, the voice keys act on it. (This
  // browser has no voices: its speech synthesis is replaced by a recorder with one.)
  async browser_voice() {
    const b = await Browser.open({
      initScript: () => {
        window.spoken = [];
        window.SpeechSynthesisUtterance = class { constructor(text) { this.text = text; } };
        const voices = [{ name: 'English', lang: 'en-US' }, { name: 'Español', lang: 'es-ES' }];
        Object.defineProperty(window, 'speechSynthesis', { value: {
          getVoices: () => voices,
          speak: (u) => window.spoken.push({ text: u.text, voice: u.voice && u.voice.name, lang: u.lang, rate: u.rate }),
          cancel: () => window.spoken.push({ cancel: true }),
        } });
      },
    });
    try {
      check(await startGame(b) === MENU_FIRST, 'no menu');
      await sleep(600);
      await b.key('v');
      await b.page.waitForFunction(() => window.spoken.some((u) => u.text === 'Voz del navegador.'));
      await b.key('F1');
      await b.page.waitForFunction(() => window.spoken.some((u) => u.text && u.text.startsWith('Controles durante')));
      const spoken = await b.page.evaluate(() => window.spoken);
      const start = spoken.findIndex((u) => u.text && u.text.startsWith('Controles durante'));
      check(spoken[start - 1].cancel, 'the controls did not cut off what was said');
      const parts = spoken.slice(start).map((u) => u.text);
      check(parts.length >= 8 && parts.every((t) => t.length < 200) && parts.join(' ').includes('cerca está la bandera.'),
            'the controls were not split at sentence ends: ' + JSON.stringify(parts));
      check(spoken.slice(start).every((u) => u.voice === 'Español' && u.lang === 'es-ES'), 'not the Spanish voice');
      const regionsBefore = (await b.heard()).length;
      await b.key('6');  // F6's second key: faster
      await b.page.waitForFunction(() => window.spoken.some((u) => u.text && u.text.startsWith('Velocidad de voz')));
      const speed = await b.page.evaluate(() => window.spoken.filter((u) => u.text && u.text.startsWith('Velocidad de voz')));
      check(speed.length === 1 && speed[0].rate > 1, 'faster voice: ' + JSON.stringify(speed));
      check((await b.heard()).length === regionsBefore, 'the browser voice also went to the live regions');
      // Remembered: after a reload the menu comes in the browser's voice.
      await b.page.reload();
      await b.page.waitForFunction(() => document.activeElement && document.activeElement.id === 'juego');
      await b.soundsIn();
      await b.key('Enter');
      await b.page.waitForFunction(() => window.spoken.some((u) => u.text === 'Jugar una ronda nueva'));
      const menu = await b.page.evaluate(() => window.spoken.filter((u) => u.text).map((u) => u.text).join(' '));
      check(menu === MENU_FIRST, 'the menu in the browser voice: ' + menu);
      check((await b.heard()).length === 0, 'after the reload the live regions spoke');
      b.seen = 0;
      await sleep(600);
      await b.key('v');
      const [, back] = await b.waitSaid(() => true, { what: 'back to the screen reader' });
      check(back === 'Voz de tu lector de pantalla.', 'V again said ' + back);
    } finally { await b.close(); }
  },

  // A whole round by ear from the menu to the summary and back; a reload keeps it in the history.
  async round_by_ear() {
    const b = await Browser.open();
    try {
      check(await startGame(b) === MENU_FIRST, 'no menu');
      await sleep(600);  // the input gate
      const { total, shots } = await playRound(b);
      const stored = await storedJson(b, 'history.json');
      check(stored.length === 1 && stored[0].total_strokes === total, 'stored: ' + JSON.stringify(stored));
      await sleep(300);
      b.seen = (await b.heard()).length;
      await b.key('Enter');  // any key but a lone modifier
      const [, back] = await b.waitSaid(/Jugar una ronda nueva$/, { what: 'menu after the round' });
      check(back === 'Jugar una ronda nueva', 'back at the menu: ' + back);

      // Reload: the history is still there.
      await b.page.reload();
      await b.page.waitForFunction(() => document.activeElement && document.activeElement.id === 'juego');
      await b.soundsIn();
      b.seen = 0;
      await b.key('Enter');
      await b.waitSaid(() => true, { what: 'menu after reload' });
      await sleep(600);
      // Up from the first row until the history's row is said (wherever the menu puts it).
      for (let row = 0; ; row++) {
        check(row < 12, 'no history row in the menu');
        await b.key('ArrowUp');
        const [, said] = await b.waitSaid(() => true, { what: 'a menu row' });
        if (said === 'Historial de puntuaciones') break;
      }
      await b.key('Enter');
      const [, report] = await b.waitSaid(/^Jugaste 1 ronda/, { what: 'history report' });
      check(report.includes(`${total} golpes`), 'the report does not name the round: ' + report);
      log(`ronda de ${total} golpes en ${shots} tiros; tras recargar: ${report}`);
    } finally { await b.close(); }
  },

  // A game with friends by ear, from the menu to the result and back: two names typed, every
  // turn announced and played with the golfer of a game alone, each hole's result once both
  // have holed out, the round's result, the game kept in its own file and the history of the
  // player alone untouched.
  async friends_by_ear() {
    const b = await Browser.open();
    try {
      check(await startGame(b, '?semilla=77') === MENU_FIRST, 'no menu');
      await sleep(600);  // the input gate
      await b.key('ArrowUp', 'ArrowUp', 'ArrowUp');
      await b.waitSaid(/^Jugar con amigos$/, { what: 'the friends row' });
      await b.key('Enter', 'Enter');
      await b.waitSaid(/^Nombre del jugador 1\. /, { what: 'the first name asked' });
      const names = ['Ana', 'Luis'];
      for (const name of names) {
        for (const letter of name) await b.key(letter);
        await b.key('Enter');
        await b.waitSaid(new RegExp(`^Nombre: ${name}\\.$`), { what: `${name} kept` });
      }
      const golfer = new Golfer(b);
      const started = Date.now();
      let result = '';
      for (let hole = 1; hole <= 6; hole++) {
        const learnt = Object.fromEntries(names.map((n) => [n, { announced: 0, expected: 0, lastShortest: false }]));
        const strokes = Object.fromEntries(names.map((n) => [n, 0]));
        const holed = new Set();
        const order = [];
        for (;;) {
          const end = hole < 6 ? new RegExp(`^Resultado del hoyo ${hole}:`) : /^Ronda terminada en /;
          const [, said] = await b.waitSaid((t) => t.startsWith('Turno de ') || end.test(t),
                                            { what: `a turn or the end of hole ${hole}`, timeout: 30000 });
          if (end.test(said)) { result = said; break; }
          const turn = /^Turno de ([^:]+): (\d+) metros?, en (.+)\.$/.exec(said);
          check(turn && names.includes(turn[1]) && !holed.has(turn[1]), 'odd turn: ' + said);
          const name = turn[1];
          order.push(name);
          check(order.length <= 30, `hole ${hole} does not end: ${order}`);
          golfer.hole = learnt[name];  // what this player's shots taught about the wind
          const status = await golfer.status();
          check(status.hole === hole && status.dist === +turn[2], `the status ${JSON.stringify(status)} for: ${said}`);
          for (let k = 0, steps = golfer.aimSteps(status); k < Math.abs(steps); k++) {
            await b.key(steps < 0 ? 'ArrowLeft' : 'ArrowRight');
            await b.waitSaid(/^Puntería/, { what: 'aim' });
          }
          const shot = await golfer.swing(status);
          strokes[name] += shot.includes('penalización') ? 2 : 1;
          if (shot.includes('¡La bola entra en el hoyo!')) {
            const [, told] = await b.waitSaid(new RegExp(`^${name} completa el hoyo ${hole} en (\\d+) golpes?: `),
                                              { what: `${name}'s score` });
            check(+/ en (\d+) golpes?:/.exec(told)[1] === strokes[name], `${told} after ${strokes[name]} strokes`);
            holed.add(name);
          }
        }
        check(holed.size === names.length, `hole ${hole} ended with ${[...holed]} holed`);
        log(`hoyo ${hole}: ${order.join(' ')}; ${result}`);
      }
      check(/^Ronda terminada en Campo Verde\. (Gana (Ana|Luis) con|Empate en el primer puesto entre Ana y Luis)/.test(result),
            'round result: ' + result);
      const kept = await storedJson(b, 'friends.json');
      check(kept && kept.length === 1 && kept[0].players.map((p) => p.name).join() === 'Ana,Luis',
            'friends.json holds ' + JSON.stringify(kept));
      check(await storedText(b, 'history.json') === null, 'a game with friends wrote history.json');
      await b.waitSaid(/^Pulsa cualquier tecla para volver al menú principal\.$/, { what: 'the prompt' });
      await b.key('Enter');
      await b.waitSaid(/^Jugar una ronda nueva$/, { what: 'the menu after the game' });
      log(`partida con amigos en ${((Date.now() - started) / 1000).toFixed(0)} s, ${golfer.shots} tiros: ${result}`);
    } finally { await b.close(); }
  },

  // The site open in two tabs shares one storage: a setting changed in each tab is kept,
  // whichever tab stores last, and a tab takes the other's setting along when it stores.
  async two_tabs_settings() {
    const [a, b] = await openTwoTabs();
    try {
      const stored = () => storedJson(a, 'settings.json');
      await a.key('-');
      await a.waitSaid(/^Volumen de los sonidos: 90 por ciento\.$/, { what: 'the first tab\'s volume' });
      await b.key('5');
      await b.waitSaid(/^Velocidad de voz: 4 de 10\.$/, { what: 'the second tab\'s voice speed' });
      let settings = await stored();
      check(settings.sound_volume === 90 && settings.voice_speed === 4,
            'after a change in each tab the storage holds ' + JSON.stringify(settings));
      await a.key('-');
      await a.waitSaid(/^Volumen de los sonidos: 80 por ciento\.$/, { what: 'the first tab\'s volume again' });
      settings = await stored();
      check(settings.sound_volume === 80 && settings.voice_speed === 4,
            'the first tab stored again: ' + JSON.stringify(settings));
      // The first tab now speaks at the speed the second one chose: one step faster is 5.
      await a.key('6');
      const [, speed] = await a.waitSaid(/^Velocidad de voz: /, { what: 'the first tab\'s voice speed' });
      check(speed === 'Velocidad de voz: 5 de 10.', 'the first tab did not take the second one\'s speed: ' + speed);
      check((await stored()).sound_volume === 80, 'the speed undid the volume');
    } finally { await a.close(); }
  },

  // A round finished in each of two tabs, the second tab opened before the first round ended:
  // both rounds stay in the history, and each tab's achievements stay in the set.
  async two_tabs_rounds() {
    const [a, b] = await openTwoTabs();
    try {
      const stored = (name) => storedJson(a, name);
      const first = await playRound(a);
      const afterFirst = await stored('history.json');
      check(afterFirst.length === 1 && afterFirst[0].total_strokes === first.total, 'after the first round: ' + JSON.stringify(afterFirst));
      const achievementsFirst = await stored('achievements.json');
      const second = await playRound(b);
      // The second tab read the history before the first round was stored: its round counts
      // the first one, and both are kept.
      const history = await stored('history.json');
      check(history.length === 2 && history.map((r) => r.total_strokes).sort().join() ===
            [first.total, second.total].sort().join(), 'after both rounds: ' + JSON.stringify(history));
      const achievements = await stored('achievements.json');
      check(achievementsFirst.every((id) => achievements.includes(id)),
            `the first tab's achievements ${JSON.stringify(achievementsFirst)}, now ${JSON.stringify(achievements)}`);
      log(`rounds of ${first.total} and ${second.total} strokes kept; achievements ${JSON.stringify(achievements)}`);
    } finally { await a.close(); }
  },

  // Storage that refuses every write: the player is told, as on the desktop, and plays on.
  async refused_storage() {
    const b = await Browser.open({
      initScript: () => {
        Storage.prototype.setItem = function () { throw new DOMException('lleno', 'QuotaExceededError'); };
      },
    });
    try {
      check(await startGame(b) === MENU_FIRST, 'no menu');
      // Told at the start, queued after the menu's introduction, as on the desktop.
      await b.waitSaid(/^No se podrán guardar tus rondas, logros ni ajustes en esta partida\.$/, { what: 'refused storage' });
      await sleep(600);
      await b.key('-');  // F9's second key: sounds quieter, stored in settings.json
      const [, text] = await b.waitSaid(/^Volumen/, { what: 'the volume' });
      check(text.includes('No se pudo guardar este ajuste'), 'a refused store was not told: ' + text);
      await b.key('ArrowDown');
      await b.waitSaid(/^Modo práctica$/, { what: 'the menu after it' });
    } finally { await b.close(); }
  },

  // Storage that fills up during the game: each refused save is told with the desktop's words,
  // the storage keeps what it held, and what could not be stored is stored once there is room.
  async full_storage() {
    const b = await Browser.open({
      initScript: () => {
        const setItem = Storage.prototype.setItem;
        Storage.prototype.setItem = function (key, value) {
          if (window.storageFull) throw new DOMException('lleno', 'QuotaExceededError');
          return setItem.call(this, key, value);
        };
      },
    });
    try {
      check(await startGame(b) === MENU_FIRST, 'no menu');
      await sleep(600);  // the input gate
      const stored = (name) => storedText(b, name);
      await b.key('-');
      const [, roomy] = await b.waitSaid(/^Volumen de los sonidos: 90 por ciento\./, { what: 'the volume' });
      check(roomy === 'Volumen de los sonidos: 90 por ciento.', 'with room: ' + roomy);
      const settingsBefore = await stored('settings.json');
      check(JSON.parse(settingsBefore).sound_volume === 90, 'not stored with room: ' + settingsBefore);

      await b.page.evaluate(() => { window.storageFull = true; });
      await b.key('-');
      const [, full] = await b.waitSaid(/^Volumen de los sonidos: 80 por ciento\./, { what: 'the volume, full' });
      check(full === 'Volumen de los sonidos: 80 por ciento. No se pudo guardar este ajuste: vale hasta que cierres el juego.',
            'a full storage was not told: ' + full);
      check(await stored('settings.json') === settingsBefore, 'the storage lost what it held: ' + await stored('settings.json'));
      const { total, summary } = await playRound(b);
      check(summary.includes(`Total: ${total} golpes, `) && summary.includes('No se pudo guardar la ronda.'),
            'the round\'s summary does not say it was not stored: ' + summary);
      check(await stored('history.json') === null, 'a history appeared: ' + await stored('history.json'));
      check(await stored('settings.json') === settingsBefore, 'the storage lost the settings it held');
      // Each achievement of the round is told, then that it could not be stored.
      const said = (await b.heard()).map((h) => h.text);
      const unlocked = said.filter((t) => t.startsWith('¡Logro desbloqueado! '));
      const unsaved = said.filter((t) => t === 'No se pudo guardar el logro.');
      check(unsaved.length === unlocked.length, `${unlocked.length} achievements, ${unsaved.length} told unsaved`);
      check(await stored('achievements.json') === null, 'achievements appeared: ' + await stored('achievements.json'));

      // Room again: leaving the game stores the round and the setting it kept.
      await b.page.evaluate(() => { window.storageFull = false; });
      await sleep(300);
      b.seen = (await b.heard()).length;
      await b.key('Enter');
      await b.waitSaid(/Jugar una ronda nueva$/, { what: 'the menu after the round' });
      await b.key('ArrowUp');
      await b.waitSaid(/^Salir$/, { what: 'the last row' });
      await b.key('Enter');
      await b.waitSaid(/^Fin del juego\. Puedes cerrar la pestaña\.$/, { what: 'the end' });
      const history = JSON.parse(await stored('history.json'));
      check(history.length === 1 && history[0].total_strokes === total, 'after leaving: ' + JSON.stringify(history));
      check(JSON.parse(await stored('settings.json')).sound_volume === 80, 'the setting was not stored on leaving');
      const achievements = JSON.parse(await stored('achievements.json') || '[]');
      check(achievements.length === unlocked.length, `${unlocked.length} achievements, stored on leaving: ` +
            JSON.stringify(achievements));
      log(`full storage: told; round of ${total} strokes and ${achievements.length} achievements stored on leaving`);
    } finally { await b.close(); }
  },

  // Every failure while loading is told in words, in the visible text and through the live
  // region, with what still works; a lost sound is fetched again before it is given up, and the
  // game plays on without it. Each case: what goes wrong, what the player hears, whether the
  // menu still comes and how often the lost file was asked for (at least).
  async load_failures() {
    const lostSound = 'No se pudo cargar un sonido, la música del menú: el juego sigue sin él.';
    const lostAll = /^No se pudieron cargar 14 sonidos \(la música del menú, el golpe de driver, .* y la lluvia\): el juego sigue sin ellos\.$/;
    const lostGame = 'No se pudo cargar el juego: comprueba la conexión y recarga la página. Sin él no se puede jugar.';
    const cases = [
      { what: 'one sound missing', route: '**/sounds/menu_music.mp3', fail: 404, said: lostSound, menu: true, tries: 3 },
      { what: 'one sound cut off', route: '**/sounds/menu_music.mp3', fail: 'abort', said: lostSound, menu: true, tries: 3 },
      { what: 'a lossless sound missing', route: '**/sounds/swing_driver.flac', fail: 404, menu: true, tries: 3,
        said: 'No se pudo cargar un sonido, el golpe de driver: el juego sigue sin él.' },
      { what: 'every sound missing', route: /\/sounds\/.*\.(flac|mp3)$/, fail: 404, said: lostAll, menu: true },
      { what: 'no MP3 decoder', route: '**/mpg123-decoder.min.js', fail: 404, menu: true, tries: 3,
        said: 'No se pudieron cargar 5 sonidos (la música del menú, el aplauso, el viento, los pájaros y la lluvia): el juego sigue sin ellos.' },
      { what: 'no manifest', route: '**/sounds/manifest.json', fail: 404, menu: true, tries: 3,
        said: 'No se pudo cargar la lista de sonidos: el juego se juega sin sonidos, solo con la voz.' },
      { what: 'no wasm', route: '**/brivelo.wasm', fail: 404, said: lostGame, menu: false },
      { what: 'wasm cut off', route: '**/brivelo.wasm', fail: 'abort', said: lostGame, menu: false },
      { what: 'no script', route: '**/brivelo.js', fail: 404, said: lostGame, menu: false },
      { what: 'a browser too old', menu: false, initScript: () => { delete window.WebAssembly; },
        said: 'Este navegador es demasiado antiguo para Brivelo (le falta WebAssembly): prueba con una versión reciente de Firefox, Chrome, Edge o Safari.' },
      { what: 'no Web Audio', menu: true,
        initScript: () => { delete window.AudioContext; delete window.webkitAudioContext; delete window.OfflineAudioContext; },
        said: 'Este navegador no da sonido a las páginas: el juego se juega solo con la voz.' },
    ];
    for (const c of cases) {
      const said = typeof c.said === 'string' ? (t) => t === c.said : c.said;
      const b = await Browser.open({ initScript: c.initScript });
      try {
        let asked = 0;
        if (c.route) {
          await b.page.route(c.route, (route) => {
            asked++;
            return c.fail === 'abort' ? route.abort('connectionreset') : route.fulfill({ status: 404, body: '' });
          });
        }
        await b.goto();
        const [i] = await b.waitSaid(said, { what: `${c.what}: told` });
        check((await b.heard())[i].region === 'assertive', `${c.what}: not told at once`);
        const shown = await b.page.evaluate(() => document.getElementById('avisos').innerText);
        check(shown.includes((await b.heard())[i].text), `${c.what}: not in the page's text: ${shown}`);
        check(!c.tries || asked >= c.tries, `${c.what}: asked ${asked} times`);
        await b.key('Enter');
        if (c.menu) {
          await b.waitSaid((t) => t === MENU_FIRST, { what: `${c.what}: the menu` });
          // Told again after the menu, queued, for a player who pressed Enter over it.
          await b.waitSaid(said, { what: `${c.what}: told after the menu` });
          await sleep(600);  // the input gate
          await b.key('ArrowDown');
          await b.waitSaid(/^Modo práctica$/, { what: `${c.what}: Down` });
        } else {
          await b.waitSaid(said, { what: `${c.what}: told again at Enter` });
        }
        log(`${c.what}: told, asked ${asked} times`);
      } finally { await b.close(); }
    }
  },

  // An error the page did not expect is told once, and the game goes on.
  async page_error() {
    const b = await Browser.open();
    try {
      check(await startGame(b) === MENU_FIRST, 'no menu');
      await b.page.evaluate(() => {
        setTimeout(() => { throw new Error('prueba'); }, 0);
        setTimeout(() => Promise.reject(new Error('prueba 2')), 0);
      });
      const told = /^Algo falló en la página\. Si el juego deja de responder, recarga la página: lo que ya se guardó se conserva\.$/;
      await b.waitSaid(told, { what: 'the error' });
      await sleep(600);
      await b.key('ArrowDown');
      await b.waitSaid(/^Modo práctica$/, { what: 'Down after the error' });
      check((await b.heard()).filter((h) => told.test(h.text)).length === 1, 'the error was told more than once');
    } finally { await b.close(); }
  },

  // Enter on a page still loading is answered at once; the menu comes as soon as the game's code
  // is in, before the sounds, and its music starts when it arrives; L says how far the loading
  // is, and so does a round that needs a sound not yet in.
  async enter_while_loading() {
    const b = await Browser.open();
    try {
      const held = async (pattern) => {
        let release;
        const gate = new Promise((r) => { release = r; });
        await b.page.route(pattern, async (route) => { await gate; await route.continue(); });
        return release;
      };
      const releaseCode = await held('**/brivelo.wasm');
      const releaseMusic = await held('**/sounds/menu_music.mp3');
      await b.page.goto(b.url, { waitUntil: 'commit' });
      // The page takes keys once its script has run, before the rest of it is parsed and the
      // live regions are listened to: the key waits for both.
      await b.page.waitForFunction(() => window.briveloListening &&
                                   document.activeElement && document.activeElement.id === 'juego');
      b.seen = 0;
      await b.key('Enter');
      const [i] = await b.waitSaid(/^Cargando el juego y sus sonidos: el menú llega enseguida\.$/, { what: 'the answer to Enter' });
      check((await b.heard())[i].region === 'assertive', 'the loading note was not said at once');
      releaseCode();
      await b.waitSaid((t) => t === MENU_FIRST, { what: 'the menu before the sounds' });
      await b.waitSaid(/^Sonidos cargados: 0 de 14\. L dice cuánto falta\.$/, { what: 'how far the sounds are' });
      await sleep(600);
      await b.key('l');
      await b.waitSaid(/^Sonidos cargados: 0 de 14\.$/, { what: 'L' });
      // A round's first hole needs the ambience, which has not come.
      await b.key('Enter');
      await b.waitSaid(/^Ese sonido aún no ha llegado\. Sonidos cargados: 0 de 14\.$/, { what: 'a sound not in yet' });
      await b.key('Escape');
      releaseMusic();
      await b.soundsIn();
      await b.waitSaid(/^Todos los sonidos están cargados\.$/, { what: 'the end of the loading' });
      await b.key('l');
      await b.waitSaid(/^Todos los sonidos están cargados\.$/, { what: 'L after the loading' });
    } finally { await b.close(); }
  },

  // The bank in the page is the desktop's decoded bank, frame for frame: same length, and the
  // same samples (the desktop's own MP3s, decoded by libmpg123 compiled to WebAssembly: each
  // within one 16-bit step; the lossless ones exactly, and with the manifest's checksum), so each
  // loop wraps from its last frame to its first with nothing in between. The desktop's decoding
  // is the build's bank folder, served to the page for this check only.
  async bank_exact() {
    const b = await Browser.open();
    try {
      const desktopBank = path.join(path.dirname(SITE), 'bank');
      await b.page.route('**/escritorio/*.wav', (route) => route.fulfill({
        body: fs.readFileSync(path.join(desktopBank, path.basename(new URL(route.request().url()).pathname))) }));
      check(await startGame(b) === MENU_FIRST, 'no menu');
      const result = await b.page.evaluate(async () => {
        const manifest = await (await fetch('sounds/manifest.json')).json();
        const out = [];
        for (const entry of manifest.sounds) {
          const wav = await (await fetch('escritorio/' + entry.name + '.wav')).arrayBuffer();
          const desktop = new Int16Array(wav, 44);  // the tool's WAV: a 44-byte header, then the samples
          const buffer = window.brivelo.bank.get(entry.name);
          const left = buffer.getChannelData(0);
          const right = buffer.numberOfChannels > 1 ? buffer.getChannelData(1) : left;
          let hash = 2166136261;
          let step = 0;
          let unequal = 0;
          for (let i = 0; i < buffer.length; i++) {
            [left[i], right[i]].forEach((v, c) => {
              // The decoder's float back to its 16-bit value, by 1/32768 or, for positive
              // values in some browsers, 1/32767: the one that reproduces the float exactly.
              let sample = Math.round(v * 32768);
              if (v > 0 && Math.fround(sample / 32768) !== v) sample = Math.round(v * 32767);
              hash = Math.imul((hash ^ (sample & 0xffff)) >>> 0, 16777619) >>> 0;
              const d = Math.abs(sample - desktop[2 * i + c]);
              if (d > step) step = d;
              if (d !== 0) unequal++;
            });
          }
          out.push({ name: entry.name, file: entry.file, frames: buffer.length, want: entry.frames,
                     desktopFrames: desktop.length / 2, hash, wantHash: entry.fnv1a, rate: buffer.sampleRate, step, unequal });
        }
        return { out, loops: window.brivelo.loops() };
      });
      for (const r of result.out) {
        const mp3 = r.file.endsWith('.mp3');
        check(r.frames === r.want && r.frames === r.desktopFrames && r.rate === 44100,
              `${r.name}: ${r.frames} frames at ${r.rate} Hz (want ${r.want}, the desktop ${r.desktopFrames})`);
        check(mp3 ? r.step <= 1 : r.step === 0 && r.hash === r.wantHash,
              `${r.name} (${r.file}): up to ${r.step} steps from the desktop's samples, checksum ${r.hash} (want ${r.wantHash})`);
      }
      check(result.out.filter((r) => r.file.endsWith('.mp3')).length >= 5, 'the desktop\'s MP3s are not shipped');
      check(result.loops.length === 1 && result.loops[0].name === 'menu_music' && result.loops[0].whole,
            'menu loop: ' + JSON.stringify(result.loops));
      log(result.out.map((r) => `${r.name} (${r.file.split('.')[1]}): ${r.frames} frames, ${r.unequal} samples one step off`).join('; '));
    } finally { await b.close(); }
  },

  // Through an analyser tap on the page's output: the menu music at its level, the beacon's
  // interval on the first tee, the swing's strike at the key press.
  async audio_tap() {
    const b = await Browser.open();
    try {
      check(await startGame(b) === MENU_FIRST, 'no menu');
      await sleep(800);
      const level = await b.page.evaluate(async () => {
        const tap = window.brivelo.tap();
        const frame = new Float32Array(tap.fftSize);
        let sum = 0, n = 0;
        for (let k = 0; k < 40; k++) {
          tap.getFloatTimeDomainData(frame);
          for (const v of frame) { sum += v * v; n++; }
          await new Promise((r) => setTimeout(r, 50));
        }
        // The loop's own level over its whole length, mixed to one channel as the analyser does.
        const music = window.brivelo.bank.get('menu_music');
        const l = music.getChannelData(0), r = music.getChannelData(1);
        let whole = 0;
        for (let i = 0; i < music.length; i++) { const m = (l[i] + r[i]) / 2; whole += m * m; }
        return { heard: Math.sqrt(sum / n), file: Math.sqrt(whole / music.length) };
      });
      const ratio = level.heard / (level.file * 64 / 255);
      log(`menu music: ${level.heard.toFixed(4)} RMS at the tap, file ${level.file.toFixed(4)} x 0.251: ratio ${ratio.toFixed(2)}`);
      check(ratio > 0.5 && ratio < 2, `the menu music is not at its level: ratio ${ratio}`);

      await sleep(400);
      await b.key('Enter');
      await b.waitSaid(/^Hoyo 1, par \d+, \d+ metros\./, { what: 'hole 1' });
      const before = await b.page.evaluate(() => window.brivelo.soundLog.length);
      await sleep(7000);
      const pulses = await b.page.evaluate((from) => window.brivelo.soundLog.slice(from)
        .filter((e) => e.kind === 'tone').map((e) => e.at), before);
      const gaps = pulses.slice(1).map((t, i) => t - pulses[i]).sort((x, y) => x - y);
      const median = gaps[Math.floor(gaps.length / 2)];
      log(`beacon: ${pulses.length} pulses, gaps ${gaps.map((g) => g.toFixed(3)).join(' ')} s`);
      // A busy machine may fire a timer late, never early.
      check(gaps.length >= 2 && median > 2.18 && median < 2.28, `beacon median gap ${median} s, want 2.2 s`);

      // M mutes as on the desktop: every sound stops and nothing plays; M again brings the
      // ambience back at the desktop mixer's levels (wind and birds; 0.22 is 56/255).
      const rms = () => b.page.evaluate(async () => {
        const tap = window.brivelo.tap();
        const frame = new Float32Array(tap.fftSize);
        let sum = 0, n = 0;
        for (let k = 0; k < 10; k++) {
          tap.getFloatTimeDomainData(frame);
          for (const v of frame) { sum += v * v; n++; }
          await new Promise((r) => setTimeout(r, 50));
        }
        return Math.sqrt(sum / n);
      });
      const ambience = await rms();
      await b.key('m');
      await b.waitSaid(/^Ambiente silenciado\.$/, { what: 'mute' });
      await sleep(200);
      const muted = await rms();
      check(ambience > 0.001 && muted === 0 && (await b.page.evaluate(() => window.brivelo.loops().length)) === 0,
            `mute: ambience ${ambience} RMS, muted ${muted}`);
      await b.key('m');
      await b.waitSaid(/^Ambiente activado\.$/, { what: 'unmute' });
      const loops = await b.page.evaluate(() => window.brivelo.loops());
      const birds = loops.find((l) => l.name === 'birds_ambience');
      check(birds && Math.abs(birds.gain - 56 / 255) < 1e-6 && loops.some((l) => l.name === 'wind_ambience'),
            'after unmuting: ' + JSON.stringify(loops));
      // The sound volume key (minus, F9's second key) sets the mix's level in the desktop's
      // 128 steps: 90 % is 115/128.
      await b.key('-');
      await b.waitSaid(/^Volumen de los sonidos: 90 por ciento\.$/, { what: 'sound volume' });
      const masterGain = await b.page.evaluate(() => window.brivelo.master());
      check(Math.abs(masterGain - 115 / 128) < 1e-6, 'the mix level at 90 %: ' + masterGain);
      await sleep(2300);  // a beacon pulse after the keys

      // The strike: the swing sound starts in the key press's own handler.
      await b.key('Space');
      await sleep(900);
      await b.key('Space');
      await sleep(275);
      const quiet = await b.page.evaluate(() => {
        window.brivelo.soundLog.length = 0;
        window.briveloKeyTimes.length = 0;
        return true;
      });
      check(quiet, 'page');
      await b.key('Space');
      await b.waitSaid(/^Golpe con /, { what: 'shot' });
      const strike = await b.page.evaluate(() => ({
        key: window.briveloKeyTimes[0],
        sound: window.brivelo.soundLog.find((e) => e.kind === 'oneshot'),
        outputLatency: window.brivelo.context().outputLatency,
        baseLatency: window.brivelo.context().baseLatency,
      }));
      check(strike.key && strike.sound, 'no strike: ' + JSON.stringify(strike));
      const delay = strike.sound.at - strike.key.ctx;
      log(`strike: ${(delay * 1000).toFixed(1)} ms of context time after the key (output latency ` +
          `${(strike.outputLatency * 1000).toFixed(1)} ms, base ${(strike.baseLatency * 1000).toFixed(1)} ms)`);
      // At the key press: the game resolves the shot and renders the swing in the key's own
      // handler; a busy machine may let the context run a few render quanta meanwhile (the
      // benchmark measures the usual figure).
      check(delay >= 0 && delay <= 0.05, `the strike started ${delay * 1000} ms after the key`);
    } finally { await b.close(); }
  },

  // A phone without a screen reader: a tap anywhere starts the game and its sound (inside the
  // tap); swipes move through the menu and turn the aim without moving the page; a whole round
  // is played by taps and swipes alone.
  touch_round: () => phoneGame(byTouch, 'taps and swipes'),

  // Names typed on a phone's own keyboard in a game with friends: the field shows only while a
  // name is asked for, and the page says where it is once; a word the keyboard composes, a
  // refused sign, a Backspace and the keyboard's Enter (and a hardware keyboard's keys in the
  // field) reach the game as its keys do, each character said as for a keyboard, and the field
  // always shows the name as the game holds it.
  async touch_names() {
    const b = await Browser.open({ context: PHONE });
    try {
      const p = await menuByTouch(b);
      const field = () => b.page.evaluate(() => {
        const f = document.getElementById('nombre');
        return { shown: !f.hidden && f.getBoundingClientRect().height > 0, value: f.value,
                 focused: document.activeElement.id };
      });
      check(!(await field()).shown, 'the name field shows in the menu');
      await sleep(600);  // the input gate
      await p.key('ArrowUp', 'ArrowUp', 'ArrowUp');
      await b.waitSaid(/^Jugar con amigos$/, { what: 'the friends row' });
      await p.key('Space');
      await b.waitSaid(/^Jugar con amigos\. ¿Cuántos jugadores\?/, { what: 'the count asked' });
      check(!(await field()).shown, 'the name field shows while the count is chosen');
      await p.key('Space');
      await b.waitSaid(/^Nombre del jugador 1\. /, { what: 'the first name asked' });
      await b.waitSaid(/^En la pantalla táctil, toca el campo Escribir el nombre para abrir el teclado\.$/,
                       { what: 'where to type on a phone' });
      await b.page.waitForFunction(() => !document.getElementById('nombre').hidden, null, { timeout: 5000 });
      await p.tap(await p.centre('#nombre'));
      check((await field()).focused === 'nombre', 'a tap on the field did not focus it: ' + JSON.stringify(await field()));
      const from = b.mark();
      // A phone's keyboard composes the word, then commits it.
      const cdp = p.cdp;
      await cdp.send('Input.imeSetComposition', { text: 'An', selectionStart: 2, selectionEnd: 2 });
      await cdp.send('Input.insertText', { text: 'Ana' });
      await b.waitSaid(/^a$/, { what: 'the third letter', after: from });
      await cdp.send('Input.insertText', { text: '!' });
      await b.waitSaid(/^Ese signo no vale en un nombre/, { what: 'the sign refused' });
      await b.page.waitForFunction(() => document.getElementById('nombre').value === 'Ana', null, { timeout: 5000 });
      await b.page.keyboard.press('Backspace');
      await b.waitSaid(/^Borrado: a\.$/, { what: 'the last letter removed' });
      check((await field()).value === 'An', 'the field after Backspace: ' + JSON.stringify(await field()));
      await cdp.send('Input.insertText', { text: 'a' });
      await b.waitSaid(/^a$/, { what: 'the letter typed again' });
      await b.page.keyboard.press('Enter');
      await b.waitSaid(/^Nombre: Ana\.$/, { what: 'Ana kept' });
      const typed = (await b.heard()).slice(from).map((h) => h.text);
      const letters = typed.slice(0, typed.indexOf('Nombre: Ana.'));
      check(JSON.stringify(letters) === JSON.stringify(['a mayúscula', 'ene', 'a', letters[3], 'Borrado: a.', 'a']),
            'heard while typing: ' + JSON.stringify(typed));
      await b.waitSaid(/^Nombre del jugador 2\. /, { what: 'the second name asked' });
      check((await field()).value === '' && (await field()).shown, 'the field for the second name: ' + JSON.stringify(await field()));
      // A hardware keyboard's keys in the field (a phone with a keyboard): each typed once.
      await b.page.keyboard.type('Luis');
      await b.waitSaid(/^ese$/, { what: 'the last letter of Luis' });
      await b.page.keyboard.press('Enter');
      await b.waitSaid(/^Nombre: Luis\.$/, { what: 'Luis kept' });
      await b.page.waitForFunction(() => document.getElementById('nombre').hidden, null, { timeout: 5000 });
      const after = await field();
      check(!after.shown && after.focused === 'juego', 'after the names: ' + JSON.stringify(after));
      log('names typed on the phone keyboard: ' + JSON.stringify(typed.slice(0, 8)));
    } finally { await b.close(); }
  },

  // The calibration by taps: each tap counts from the moment the finger came down (a tap held
  // 120 ms adds nothing), so the delay kept is the delay of the finger after the clicks.
  async touch_calibration() {
    const HOLD_MS = 120;
    const b = await Browser.open({ context: PHONE });
    try {
      const p = await menuByTouch(b);
      await sleep(600);
      await p.key('ArrowUp', 'ArrowUp');
      await b.waitSaid(/^Calibrar el golpe$/, { what: 'the calibration row' });
      await p.key('Space');
      await b.waitSaid(/^Pulsa espacio cada vez que oigas el clic\./, { what: 'the instruction' });
      const tones = () => b.page.evaluate(() => window.brivelo.soundLog.filter((e) => e.kind === 'tone').map((e) => e.now));
      const from = await b.page.evaluate(() => window.briveloTouchStarts.length);
      const area = await p.area();
      for (let n = 0; n < 12; n++) {
        await b.page.waitForFunction((k) => window.brivelo.soundLog.filter((e) => e.kind === 'tone').length > k,
                                     n, { polling: 5, timeout: 10000 });
        await p.tap(area, HOLD_MS);
      }
      const [, saved] = await b.waitSaid(/^Ajuste guardado: \d+ milisegundos\.$/, { what: 'the calibration result' });
      const clicks = await tones();
      const taps = await b.page.evaluate((f) => window.briveloTouchStarts.slice(f), from);
      check(clicks.length === 12 && taps.length === 12, `${clicks.length} clicks, ${taps.length} taps`);
      const delays = taps.map((t, i) => t - clicks[i]).slice(2).sort((x, y) => x - y);
      const median = (delays[4] + delays[5]) / 2;
      const offset = +/(\d+) milisegundos/.exec(saved)[1];
      check(Math.abs(offset - median) <= 3 && offset < HOLD_MS,
            `kept ${offset} ms; the fingers came down ${median.toFixed(1)} ms after the clicks`);
      check(JSON.parse(await storedText(b, 'settings.json')).timing_offset_ms === offset, 'the offset was not stored');
      log(`calibration by taps: ${offset} ms (delays ${delays.map((d) => d.toFixed(0)).join(' ')})`);
    } finally { await b.close(); }
  },

  // A phone with a screen reader: double taps reach the controls as clicks, swipes on the slider
  // as arrow keys; a whole round with them alone.
  click_round: () => phoneGame(byClicks, 'clicks on the controls'),

  // A click on the game area starts it (a mouse; JAWS's virtual cursor turns Enter into a click);
  // once started, a click there only gives it the focus.
  async click_start() {
    const b = await Browser.open();
    try {
      await b.goto();
      await b.page.waitForFunction(() => window.briveloLoadedAt !== undefined);
      await b.page.click('#titulo');
      const [, first] = await b.waitSaid(() => true, { what: 'the menu after a click' });
      check(first === MENU_FIRST, 'a click said: ' + first);
      check((await placeOf(b)).audio === 'running', 'the audio did not start from the click');
      await sleep(600);
      await b.page.click('#titulo');
      await sleep(400);
      check((await b.heard()).length === b.mark(), 'a click after the start pressed a key');
      await b.key('ArrowDown');
      await b.waitSaid(/^Modo práctica$/, { what: 'Down after the clicks' });
    } finally { await b.close(); }
  },

  // Home and End go to the first and last row of the menu (Enter then chooses that row); P reads
  // the first message back, told apart from a live one; 1 and 2 are F1 and F2.
  async menu_keys() {
    const b = await Browser.open();
    try {
      check(await startGame(b) === MENU_FIRST, 'no menu');
      await sleep(600);
      await b.key('ArrowUp');
      await b.waitSaid(/^Salir$/, { what: 'Up' });
      await b.key('Home');
      const [, home] = await b.waitSaid(() => true, { what: 'Home' });
      check(home === 'Jugar una ronda nueva', 'Home said ' + home);
      await b.key('End');
      const [, end] = await b.waitSaid(() => true, { what: 'End' });
      check(end === 'Salir', 'End said ' + end);
      await b.key('p');
      const [, oldest] = await b.waitSaid(() => true, { what: 'P' });
      check(oldest === 'Mensaje anterior: ' + MENU_FIRST, 'P said ' + oldest);
      await b.key('2');
      await b.waitSaid(/^Historial y ajustes\. .*P va al primero guardado y U al último\./, { what: '2 as F2' });
      await b.key('1');
      await b.waitSaid(/^Controles durante un hoyo: /, { what: '1 as F1' });
      await b.key('Home');
      await b.waitSaid(/^Jugar una ronda nueva$/, { what: 'Home again' });
      await b.key('Enter');
      await b.waitSaid(/^Hoyo 1, par \d+/, { what: 'the round from the first row' });
    } finally { await b.close(); }
  },
};

run(tests);
