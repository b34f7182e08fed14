// Plays whole rounds with the scripted golfer, one fresh browser per round, and prints the
// strokes of each hole: how many shots the golfer needs, and where it needs many.
//   node golf_rounds.mjs SEED...    (each seed fixes a round's weather and winds; 0 draws anew)
//   BRIVELO_GOLF_LOG=FILE keeps every shot (status, power, press timing, announcement) as JSON.
import fs from 'node:fs';
import { Browser, log } from './harness.mjs';
import { playRound } from './golfer.mjs';

const seeds = process.argv.slice(2).map(Number);
if (seeds.length === 0 || seeds.some((s) => !Number.isInteger(s) || s < 0)) {
  console.error('usage: node golf_rounds.mjs SEED...');
  process.exit(2);
}
const shots = [];
const holes = [];
let failed = false;
for (const seed of seeds) {
  const b = await Browser.open();
  const started = Date.now();
  try {
    await b.goto(seed ? '?semilla=' + seed : '');
    await b.key('Enter');
    await b.waitSaid(() => true, { what: 'the menu' });
    await new Promise((r) => setTimeout(r, 600));  // the input gate
    const round = await playRound(b);
    shots.push(...round.golfer.log.map((s) => ({ seed, ...s })));
    holes.push(...round.strokes);
    log(`ronda ${seed}: ${round.strokes.join(' ')} = ${round.total} golpes, ` +
        `${((Date.now() - started) / 1000).toFixed(1)} s`);
  } catch (e) {
    failed = true;
    log(`ronda ${seed}: FALLO: ${e.message}`);
  } finally {
    await b.close();
  }
}
if (holes.length) {
  const count = {};
  for (const h of holes) count[h] = (count[h] || 0) + 1;
  log(`${holes.length} hoyos: media ${(holes.reduce((a, c) => a + c, 0) / holes.length).toFixed(2)} golpes, ` +
      `máximo ${Math.max(...holes)}; golpes: hoyos ${JSON.stringify(count)}`);
}
if (process.env.BRIVELO_GOLF_LOG) fs.writeFileSync(process.env.BRIVELO_GOLF_LOG, JSON.stringify(shots, null, 1));
process.exit(failed ? 1 : 0);
