// The scripted golfer of the browser checks: a player who knows the bag, listens to the game
// and learns from each shot. It asks for the full status (I), aims against the wind, and swings
// with three real Space presses; after each shot it reads what it actually struck from the
// page's key time stamps (the times the game reads) and what the game said the ball did.
// Its bag, wind, green and words are those of the desktop's golfer (tests/golfer/golfer.json);
// tests/golfer/cases.json holds both to the same first decisions, and the learning is its own.
import fs from 'node:fs';
import { check, log, Failure } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// What the golfer knows of the bag, the wind, the weather and the green, and the words it listens
// for: the same file the desktop's golfer reads.
export const PLAYBOOK = JSON.parse(fs.readFileSync(new URL('../../../tests/golfer/golfer.json', import.meta.url)));
const HEARS = PLAYBOOK.listens_for;
const WIND = PLAYBOOK.wind;
const PUTTER = PLAYBOOK.putter;
// Clubs: minimum and maximum distance (m), charge time to full power (s), tick period (s).
export const CLUBS = Object.fromEntries(Object.entries(PLAYBOOK.clubs).map(
  ([name, c]) => [name, [c.min_m, c.max_m, c.full_charge_s, c.tick_period_s]]));
const STATUS = new RegExp(HEARS.status);
// The factor of the first word of table found in text (1 when none is).
const wordFactor = (text, table) => Object.entries(table).find(([word]) => text.includes(word))?.[1] ?? 1;
// The spoken wind: its speed against the reference speed, and where it blows from.
const spokenWind = (wind) => {
  const [strength, sense] = wind.split(', ');
  return [(WIND.speed_kmh[strength] || 0) / WIND.reference_kmh, sense];
};
// How many metres of shots the golfer's guess from the spoken wind is worth: a crosswind's
// unspoken head or tail part and the breadth of each strength make the guess good to about
// 10 %; one shot's length is good to 4 %.
const GUESS_WEIGHT_M = 30;
// The power a press gives, as the game reads it: a triangle over twice the charge time, and
// never under the floor.
const MIN_POWER = PLAYBOOK.min_power;
const powerAt = (elapsedS, maxCharge) => {
  const t = elapsedS % (2 * maxCharge);
  return Math.max(MIN_POWER, t <= maxCharge ? t / maxCharge : 2 - t / maxCharge);
};
// How much earlier to press for the time a press takes to reach the page: the lower median of
// the last few presses (a busy machine delays some presses a lot and most a little), once
// there are three, and never more than 50 ms.
const allowance = (lates) => {
  if (lates.length < 3) return 0;
  const s = [...lates].sort((a, b) => a - b);
  return Math.min(50, Math.max(0, s[Math.floor((s.length - 1) / 2)]));
};

// The fields of a spoken full status.
export function readStatus(text) {
  const m = STATUS.exec(text);
  check(m, 'unexpected status: ' + text);
  const f = Object.fromEntries(HEARS.status_fields.map((name, i) => [name, m[i + 1]]));
  return { hole: +f.hole, dist: +f.dist, lie: f.lie, slope: (f.slope || '').trim(), club: f.club, wind: f.wind,
           weather: f.weather };
}

export class Golfer {
  constructor(b, { maxShots = PLAYBOOK.max_shots_per_hole } = {}) {
    this.b = b;
    this.maxShots = maxShots;
    this.shots = 0;
    this.log = [];   // one record per shot
    // How late each timed press lands after the pause before it (ms), from the key stamps:
    // the time a press takes to reach the page, which the next pauses allow for.
    this.late = { power: [], strike: [] };
  }

  async status() {
    await this.b.key('i');
    const [, text] = await this.b.waitSaid(new RegExp(HEARS.status_start), { what: 'full status' });
    return readStatus(text);
  }

  // The guess from the spoken wind and weather: how much further (above 1) or shorter every shot
  // of this hole goes.
  static windGuess(s) {
    let f = 1;
    const [share, sense] = spokenWind(s.wind);
    const change = share * WIND.length_change_at_reference * WIND.length_change_share;
    if (sense === WIND.tail) f *= 1 + change;
    if (sense === WIND.head) f *= 1 - change;
    return f * wordFactor(s.weather, PLAYBOOK.weather_length);
  }

  // What the green adds to a putt: its speed and its grade, both spoken.
  static greenFactor(s) {
    return wordFactor(s.weather, PLAYBOOK.green_speed_length) * wordFactor(s.slope, PLAYBOOK.green_slope_length);
  }

  // Whole aim steps against the crosswind (negative = left); putts go straight.
  aimSteps(s) {
    if (s.club === PUTTER) return 0;
    const [share, sense] = spokenWind(s.wind);
    const steps = Math.round(share * WIND.drift_deg_at_reference * WIND.drift_share / PLAYBOOK.aim_step_deg);
    if (sense === WIND.from_left) return -steps;
    if (sense === WIND.from_right) return steps;
    return 0;
  }

  // The hole's wind as learnt so far: the guess, corrected by every shot of the hole (the
  // metres the game announced against the metres the struck power would give in calm air).
  windFactor(s) {
    const h = this.hole;
    return (GUESS_WEIGHT_M * Golfer.windGuess(s) + h.announced) / (GUESS_WEIGHT_M + h.expected);
  }

  // How far this shot should go, whether it is the shortest possible putt, and the power for it.
  plan(s) {
    const [lo, hi] = CLUBS[s.club];
    const { want, factor, shortest } = this.target(s);
    const power = shortest ? MIN_POWER : Math.min(1, Math.max(MIN_POWER, (want / factor - lo) / (hi - lo)));
    return { want, factor, shortest, power };
  }

  target(s) {
    const putt = s.club === PUTTER;
    const factor = this.windFactor(s) * (putt ? Golfer.greenFactor(s) : 1);
    if (putt && s.dist <= 1) {
      // Within a metre and a half: the shortest putt (the power's floor; the game never moves the
      // ball less than a metre) drops the ball, unless wind or green carry it further than the
      // ball is from the hole plus half a metre. Then it stops short of that on the other side,
      // again within a metre and a half: the next putt goes past on purpose, to where the shortest
      // one drops it.
      if (this.hole.lastShortest) {
        const shortest = Math.max(1.1, 0.9 * factor);
        return { want: 1.5 * shortest, factor, shortest: false };
      }
      return { want: 0, factor, shortest: true };
    }
    return { want: s.dist, factor, shortest: false };
  }

  async swing(s) {
    const [lo, hi, maxCharge, period] = CLUBS[s.club];
    const { want, factor, shortest, power } = this.plan(s);
    const chargeMs = shortest ? 0 : Math.max(0, power * maxCharge * 1000 - allowance(this.late.power));
    const strikeMs = Math.max(0, period * PLAYBOOK.strike_after_ticks * 1000 - allowance(this.late.strike));
    const from = await this.b.keyCount();
    await this.b.key('Space');
    if (chargeMs > 0) await sleep(chargeMs);
    await this.b.key('Space');
    await sleep(strikeMs);
    await this.b.key('Space');
    const [, text] = await this.b.waitSaid(new RegExp(HEARS.shot), { what: 'shot announcement' });
    this.shots++;

    // What was struck, from the key stamps.
    const stamps = (await this.b.keyStamps(from)).filter((k) => k.key === ' ').map((k) => k.stamp);
    check(stamps.length === 3, `${stamps.length} Space presses reached the page for one shot`);
    const [chargeGap, strikeGap] = [stamps[1] - stamps[0], stamps[2] - stamps[1]];
    if (!shortest) this.late.power = [...this.late.power, chargeGap - chargeMs].slice(-9);
    this.late.strike = [...this.late.strike, strikeGap - strikeMs].slice(-9);
    const struck = powerAt(chargeGap / 1000, maxCharge);
    const error = Math.sin(2 * Math.PI * strikeGap / 1000 / period);

    // What the ball did: the announced metres against those the power gives in calm air, by the
    // accuracy the words tell (a putt's accuracy never shortens it; a badly struck shot has no
    // words of its own, but only it ends in the rough, in a bunker, in water or out of bounds).
    const m = new RegExp(HEARS.shot_metres).exec(text);
    check(m, 'unexpected shot announcement: ' + text);
    const putt = s.club === PUTTER;
    let accuracy = 1;
    if (!putt && text.includes(HEARS.crooked_shot)) accuracy = PLAYBOOK.crooked_shot_length;
    else if (!putt && new RegExp(HEARS.bad_strike).test(text)) accuracy = PLAYBOOK.bad_strike_length;
    // (Below a couple of metres the rounding of the announced metres says little, and the
    // game never moves a ball less than one metre.)
    const calm = (lo + (hi - lo) * struck) * accuracy * (putt ? Golfer.greenFactor(s) : 1);
    if (calm >= 2) {
      this.hole.announced += +m[1];
      this.hole.expected += calm;
    }
    this.hole.lastShortest = shortest;

    // Each press's delay on its way to the page, and how far each gap was from the one aimed at.
    const record = { hole: s.hole, lie: s.lie, dist: s.dist, club: s.club, wind: s.wind, weather: s.weather,
                     slope: s.slope, want, factor, power, struck, error, text,
                     chargeDelay: chargeGap - chargeMs, strikeDelay: strikeGap - strikeMs,
                     chargeOff: shortest ? 0 : chargeGap - power * maxCharge * 1000,
                     strikeOff: strikeGap - period * PLAYBOOK.strike_after_ticks * 1000 };
    this.log.push(record);
    log(`hoyo ${s.hole}, ${s.lie} ${s.dist} m, ${s.club}, ${shortest ? 'putt mínimo' : `${want.toFixed(1)} m`} ` +
        `(factor ${factor.toFixed(3)}): potencia ${power.toFixed(3)}, dada ${struck.toFixed(3)} ` +
        `(${shortest ? `${chargeGap.toFixed(0)} ms tras la primera` : `${record.chargeOff.toFixed(0)} ms desviada`}), ` +
        `error ${error.toFixed(2)} (${record.strikeOff.toFixed(0)} ms desviado): ${text}`);
    return text;
  }

  async playHole() {
    this.hole = { announced: 0, expected: 0, lastShortest: false };
    for (let i = 0; i < this.maxShots; i++) {
      const s = await this.status();
      const steps = this.aimSteps(s);
      for (let k = 0; k < Math.abs(steps); k++) {
        await this.b.key(steps < 0 ? 'ArrowLeft' : 'ArrowRight');
        await this.b.waitSaid(new RegExp(HEARS.aim), { what: 'aim' });
      }
      const text = await this.swing(s);
      if (text.includes(HEARS.holed)) {
        const [, result] = await this.b.waitSaid(new RegExp(HEARS.hole_result.replace('{hole}', s.hole)),
                                                 { what: 'hole result' });
        return [s.hole, result];
      }
    }
    throw new Failure(`the ball did not drop in ${this.maxShots} shots`);
  }
}

// A whole round from the main menu's first row to its summary (on the first course, when the
// history has unlocked others); its total, summary, strokes per hole and shots.
export async function playRound(b) {
  const hole1 = new RegExp(HEARS.first_hole);
  await b.key('Enter');
  const [, start] = await b.waitSaid((t) => hole1.test(t) || t.startsWith('Elegí un campo.'), { what: 'hole 1' });
  if (!hole1.test(start)) {
    await b.key('Enter');
    await b.waitSaid(hole1, { what: 'hole 1' });
  }
  const golfer = new Golfer(b);
  const strokes = [];
  for (let n = 1; n <= 6; n++) {
    const [hole, result] = await golfer.playHole();
    check(hole === n, `played hole ${hole}, expected ${n}`);
    strokes.push(+/completado en (\d+) golpe/.exec(result)[1]);
    log('HOYO', hole, result);
    if (n < 6) await b.waitSaid(new RegExp(`^Hoyo ${n + 1}, par \\d+, \\d+ metros\\.`), { what: `hole ${n + 1}` });
  }
  const [, summary] = await b.waitSaid(/^Ronda terminada en /, { what: 'round summary' });
  log('RESUMEN', summary);
  const total = +/Total: (\d+) golpes/.exec(summary)[1];
  check(total === strokes.reduce((a, c) => a + c, 0), `total ${total} is not the sum of ${strokes}`);
  return { total, summary, shots: golfer.shots, strokes, golfer };
}
