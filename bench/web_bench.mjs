// The browser edition's figures, measured in Debian's chromium (headless) on the site built by
// scripts/build-web.sh, served from 127.0.0.1 as a static host serves it (cacheable files):
//   - page load to the first spoken word (the menu in the live region), cold (a new profile)
//     and warm (the same profile again), with Enter pressed as soon as the page has the focus;
//   - the bytes the page downloads;
//   - key to sound: from the key event to the audio context's time of the sound's start, plus
//     the reported output latency (the aim tone of Left on the first tee);
//   - idle CPU of the tab in the main menu (the renderer's main-thread task time);
//   - on two emulated links (1.6 Mbit/s with 150 ms, 10 Mbit/s with 40 ms, as Chromium's
//     network emulation gives them): navigation to the start text, Enter (pressed as soon as
//     the page has the focus) to the first spoken word and to the menu music, and the bytes
//     downloaded;
//   - the renderer's memory (RSS) in the main menu, beside a trivial page's in the same run.
//
//   node bench/web_bench.mjs [RUNS]     (BRIVELO_WEB_SITE: the site, default build-web/site)
// Prints one JSON object. Needs src/web/tests' playwright-core (npm ci there).
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../src/web/tests/package.json'));
const { chromium } = require('playwright-core');
const SITE = process.env.BRIVELO_WEB_SITE || path.resolve(here, '../build-web/site');
const RUNS = Number(process.argv[2] || 5);
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
                '.wasm': 'application/wasm', '.json': 'application/json', '.flac': 'audio/flac',
                '.mp3': 'audio/mpeg' };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://localhost');
  const file = path.join(SITE, url.pathname === '/' ? '/index.html' : url.pathname);
  if (!file.startsWith(SITE) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
  const body = fs.readFileSync(file);
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                       'Cache-Control': 'max-age=3600' });
  res.end(body);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${server.address().port}/`;
const ARGS = ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
              '--no-first-run'];

function watchScript() {
  window.briveloChecks = true;  // the page's sound log, for key to sound and the menu music
  window.briveloKeyTimes = [];
  window.briveloFirstWord = null;
  window.briveloEnter = null;
  window.addEventListener('keydown', (e) => { if (e.key === 'Enter' && window.briveloEnter === null) window.briveloEnter = performance.now(); }, true);
  document.addEventListener('DOMContentLoaded', () => {
    window.briveloStartText = performance.now();
    new MutationObserver(() => {
      if (window.briveloFirstWord === null) window.briveloFirstWord = performance.now();
    }).observe(document.getElementById('dicho-urgente'), { childList: true });
  });
}

async function firstWord(page) {
  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'juego', null, { polling: 5 });
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.briveloFirstWord !== null, null, { polling: 5 });
  return page.evaluate(() => window.briveloFirstWord);
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const result = { runs: RUNS, load_before: fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ') };

// Cold and warm first word; the download size of a cold load.
const cold = [], warm = [];
let bytes = 0;
for (let i = 0; i < RUNS; i++) {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ARGS });
  const context = await browser.newContext();
  await context.addInitScript(watchScript);
  const page = await context.newPage();
  let sum = 0;
  const counting = (response) => response.body().then((b) => { sum += b.length; }, () => {});
  page.on('response', counting);
  cold.push(await firstWord(page));
  await sleep(300);
  page.off('response', counting);
  if (i === 0) bytes = sum;
  const again = await context.newPage();
  warm.push(await firstWord(again));
  await browser.close();
}
result.first_word_cold_ms = { median: median(cold), all: cold.map(Math.round) };
result.first_word_warm_ms = { median: median(warm), all: warm.map(Math.round), goal: 1500 };
result.download_bytes = bytes;

// Key to sound and idle CPU.
{
  // A switch of no meaning to the browser, to find its processes.
  const MARK = `--brivelo-bench=${process.pid}`;
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...ARGS, MARK] });
  const context = await browser.newContext();
  await context.addInitScript(watchScript);
  const page = await context.newPage();
  await firstWord(page);
  await sleep(1000);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  // Every process of this browser (the tab's renderer, the audio service, the GPU process...).
  const ticks = () => {
    const all = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map((pid) => {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
        const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        return { pid: +pid, ppid: +f[1], cpu: +f[11] + +f[12] };
      } catch (e) { return null; }
    }).filter(Boolean);
    const mine = new Set(all.filter((p) => {
      try { return fs.readFileSync(`/proc/${p.pid}/cmdline`, 'utf8').includes(MARK); } catch (e) { return false; }
    }).map((p) => p.pid));
    for (let grew = true; grew;) {
      grew = false;
      for (const p of all) if (!mine.has(p.pid) && mine.has(p.ppid)) { mine.add(p.pid); grew = true; }
    }
    return all.filter((p) => mine.has(p.pid)).reduce((a, p) => a + p.cpu, 0);
  };
  const before = await metric();
  const ticksBefore = ticks();
  await sleep(10000);
  const after = await metric();
  const ticksAfter = ticks();
  const seconds = after.Timestamp - before.Timestamp;
  result.idle_cpu_main_thread_percent = 100 * (after.TaskDuration - before.TaskDuration) / seconds;
  // Clock ticks of 10 ms (USER_HZ 100): the browser's processes together, one core = 100 %.
  result.idle_cpu_all_processes_percent = (ticksAfter - ticksBefore) / seconds;

  await page.keyboard.press('Enter');  // a round on the first course
  await page.waitForFunction(() => window.brivelo.soundLog.some((e) => e.kind === 'tone'));
  await sleep(1500);
  const delays = [];
  for (let i = 0; i < 20; i++) {
    const key = i % 2 ? 'ArrowLeft' : 'ArrowRight';
    await page.evaluate(() => { window.briveloKeyTimes.length = 0; window.brivelo.soundLog.length = 0; });
    await page.keyboard.press(key);
    await sleep(250);
    const d = await page.evaluate(() => {
      const k = window.briveloKeyTimes[0];
      const s = window.brivelo.soundLog.find((e) => e.kind === 'tone' && e.now >= k.at);
      return s ? { ctx: s.at - k.ctx, wall: s.now - k.at } : null;
    });
    if (d) delays.push(d);
  }
  const latency = await page.evaluate(() => ({ output: window.brivelo.context().outputLatency,
                                               base: window.brivelo.context().baseLatency }));
  const quantum = 128 / 44100;
  const ctxMs = delays.map((d) => d.ctx * 1000);
  result.key_to_sound = {
    samples: delays.length,
    context_time_to_start_ms_median: median(ctxMs),
    handler_ms_median: median(delays.map((d) => d.wall)),
    output_latency_ms: latency.output * 1000,
    base_latency_ms: latency.base * 1000,
    // From the key to the sound's start in the context's time, plus the reported output latency.
    key_to_output_ms_median: median(ctxMs) + latency.output * 1000,
    goal_ms: (2 * quantum + latency.output) * 1000,
  };
  await browser.close();
}
// Slow links, emulated by the browser itself (its network emulation over CDP).
const LINKS = [{ name: '1.6 Mbit/s, 150 ms', kbit: 1600, latency: 150, music_goal_ms: 8000 },
               { name: '10 Mbit/s, 40 ms', kbit: 10000, latency: 40 }];
result.links = [];
for (const link of LINKS) {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ARGS });
  const context = await browser.newContext();
  await context.addInitScript(watchScript);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  const bytesPerSecond = (link.kbit * 1000) / 8;
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: link.latency,
    downloadThroughput: bytesPerSecond, uploadThroughput: bytesPerSecond });
  let downloaded = 0;
  cdp.on('Network.loadingFinished', (e) => { downloaded += e.encodedDataLength; });
  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'juego', null, { polling: 5 });
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.briveloFirstWord !== null, null, { polling: 5, timeout: 120000 });
  await page.waitForFunction(() => window.brivelo && window.brivelo.soundLog.some((e) => e.name === 'menu_music'),
                             null, { polling: 20, timeout: 180000 });
  await page.waitForFunction(() => window.briveloLoadedAt !== undefined, null, { polling: 50, timeout: 300000 });
  await sleep(300);
  const t = await page.evaluate(() => ({
    startText: window.briveloStartText, enter: window.briveloEnter, word: window.briveloFirstWord,
    music: window.brivelo.soundLog.find((e) => e.name === 'menu_music').now, loaded: window.briveloLoadedAt }));
  result.links.push({
    link: link.name,
    navigation_to_start_text_ms: Math.round(t.startText),
    enter_to_first_word_ms: Math.round(t.word - t.enter), first_word_goal_ms: 1000,
    enter_to_menu_music_ms: Math.round(t.music - t.enter), ...(link.music_goal_ms ? { menu_music_goal_ms: link.music_goal_ms } : {}),
    navigation_to_all_sounds_ms: Math.round(t.loaded),
    downloaded_bytes: downloaded, download_goal_bytes: 3500000,
  });
  await browser.close();
}

// The renderer's memory in the main menu, beside a trivial page's, each in a browser of its own.
async function rendererRss(open) {
  const MARK = `--brivelo-bench-memory=${process.pid}-${Math.random().toString(36).slice(2)}`;
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...ARGS, MARK] });
  const page = await (await browser.newContext()).newPage();
  await open(page);
  await sleep(2000);
  const all = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map((pid) => {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      return { pid: +pid, ppid: +stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1],
               cmd: fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'),
               rss: +(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8')) || [0, 0])[1] };
    } catch (e) { return null; }
  }).filter(Boolean);
  const mine = new Set(all.filter((p) => p.cmd.includes(MARK)).map((p) => p.pid));
  for (let grew = true; grew;) {
    grew = false;
    for (const p of all) if (!mine.has(p.pid) && mine.has(p.ppid)) { mine.add(p.pid); grew = true; }
  }
  const renderers = all.filter((p) => mine.has(p.pid) && p.cmd.includes('--type=renderer') && !p.cmd.includes('--extension-process'));
  const wasm = await page.evaluate(() => (window.Module && window.Module.HEAP8 ? window.Module.HEAP8.length : 0));
  await browser.close();
  return { rss_mib: Math.round(Math.max(...renderers.map((p) => p.rss)) / 1024), wasm_memory_mib: Math.round(wasm / 1048576) };
}
const game = await rendererRss(async (page) => {
  await page.addInitScript(watchScript);
  await firstWord(page);
  await page.waitForFunction(() => window.briveloLoadedAt !== undefined);
});
const trivial = await rendererRss((page) => page.goto(url + 'sounds/manifest.json'));
result.renderer_memory_in_menu = { game_rss_mib: game.rss_mib, trivial_page_rss_mib: trivial.rss_mib,
                                    game_wasm_memory_mib: game.wasm_memory_mib };

server.close();
console.log(JSON.stringify(result, null, 1));
