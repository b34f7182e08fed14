// The scripted golfer's own decisions, against a page stand-in that stamps each key press with
// the time it arrives and answers with scripted announcements: what it strikes near the hole,
// how it learns a hole's wind from the metres announced, and that its limit stops a ball that
// never drops.
import { Failure, check, log, run } from './harness.mjs';
import fs from 'node:fs';
import { Golfer, CLUBS, readStatus } from './golfer.mjs';

const STATUS_TEXT = (s) => `Hoyo ${s.hole}, par 4. Golpes en este hoyo: 1. Distancia a la bandera: ${s.dist} metros. ` +
  `Terreno: ${s.lie}.${s.slope ? ' ' + s.slope : ''} Palo actual: ${s.club}. Puntería: recta hacia la bandera. ` +
  `Viento: ${s.wind}. Clima: ${s.weather}.`;

class StandIn {
  constructor() { this.presses = []; this.shots = []; this.state = null; }
  async key(...keys) {
    for (const k of keys) this.presses.push({ key: k === 'Space' ? ' ' : k, stamp: performance.now() });
  }
  async keyCount() { return this.presses.length; }
  async keyStamps(from = 0) { return this.presses.slice(from); }
  async waitSaid(match) {
    const test = (t) => new RegExp(match).test(t);
    if (test('Hoyo 1, par 4. Golpes en este hoyo')) return [0, STATUS_TEXT(this.state)];
    const text = this.shots.shift();
    check(text && test(text), 'the golfer waited for ' + match);
    return [0, text];
  }
}

const calm = { hole: 1, wind: 'calma', weather: 'sin lluvia, greens normales', slope: '' };
const green = (dist) => ({ ...calm, dist, lie: 'Green', club: 'Putter', slope: 'El green es plano.' });

function newGolfer(b, options) {
  const g = new Golfer(b, options);
  g.hole = { announced: 0, expected: 0, lastShortest: false };
  return g;
}

const tests = {
  // Within a metre and a half the golfer plays the shortest putt (the second press at once);
  // when that leaves the ball as near again, it putts past the hole on purpose, to where the
  // shortest putt drops it.
  async short_putts() {
    const b = new StandIn();
    const g = newGolfer(b);
    b.shots.push('Golpe con Putter, 1 metros. Cae en green. Quedan 1 metros a bandera.');
    await g.swing(green(1));
    const first = g.log[0];
    check(first.power === 0.05 && first.struck === 0.05, 'from 1 m: ' + JSON.stringify(first));
    b.shots.push('Golpe con Putter, 2 metros. Cae en green. Quedan 1 metros a bandera.');
    await g.swing(green(1));
    const second = g.log[1];
    check(Math.abs(second.want - 1.65) < 1e-9 && second.power > 0.08, 'after a short putt left 1 m: ' + JSON.stringify(second));
    b.shots.push('Golpe con Putter, 1 metros. ¡La bola entra en el hoyo!');
    await g.swing(green(1));
    check(g.log[2].power === 0.05, 'after the putt past, from 1 m again: ' + JSON.stringify(g.log[2]));
    // From 2 m the putt is aimed at the spoken distance, in the hole's air as learnt so far
    // (calm: a factor of 1, unless a late press made the putt past the hole go 2 m or more, and
    // its metres count).
    b.shots.push('Golpe con Putter, 2 metros. ¡La bola entra en el hoyo!');
    await g.swing(green(2));
    const fourth = g.log[3];
    check(fourth.want === 2 && Math.abs(fourth.power - 2 / fourth.factor / 18) < 1e-9 &&
          Math.abs(fourth.factor - 1) < 0.05, 'from 2 m: ' + JSON.stringify(fourth));
    log('short putts: shortest, then past the hole, then shortest again');
  },

  // A hole's wind is learnt from what the game announces: a drive that went 10 % short in a
  // "calm" makes the next shot stronger; the words of a crooked shot and a rough without them
  // say how much of the shortfall was the strike, not the wind.
  async learns_the_wind() {
    for (const [answer, wanted] of [
      ['Golpe con Driver, 207 metros. Cae en calle. Quedan 113 metros a bandera.', 0.9],
      ['Golpe con Driver, 207 metros, ligeramente desviado. Cae en rough. Quedan 113 metros a bandera.', 0.9 / 0.95],
      ['Golpe con Driver, 196 metros. Cae en rough. Quedan 124 metros a bandera.', 196 / 230 / 0.85],
    ]) {
      const b = new StandIn();
      const g = newGolfer(b);
      b.shots.push(answer);
      await g.swing({ ...calm, dist: 320, lie: 'Tee de salida', club: 'Driver' });
      const struck = g.log[0].struck;
      b.shots.push('Golpe con Hierro, 110 metros. Cae en green. Quedan 3 metros a bandera.');
      await g.swing({ ...calm, dist: 113, lie: 'Calle', club: 'Hierro' });
      const shot = g.log[1];
      const announced = +/(\d+) metros/.exec(answer)[1];
      const accuracy = announced / (230 * wanted);
      const expected = (30 + announced) / (30 + (190 + 40 * struck) * accuracy);
      check(Math.abs(shot.factor - expected) < 1e-9, `after "${answer}": factor ${shot.factor}, expected ${expected}`);
      check(Math.abs(shot.factor - wanted) < 0.02, `after "${answer}": factor ${shot.factor}, the wind's ${wanted}`);
      const [lo, hi] = CLUBS['Hierro'];
      check(Math.abs(shot.power - (113 / shot.factor - lo) / (hi - lo)) < 1e-9, 'power ' + shot.power);
      log(`after "${answer.slice(0, 40)}...": factor ${shot.factor.toFixed(3)}`);
    }
  },

  // From a fresh hole's status it strikes the power and aims the steps the desktop's golfer
  // does, case by case.
  async shared_cases() {
    const { cases } = JSON.parse(fs.readFileSync(new URL('../../../tests/golfer/cases.json', import.meta.url)));
    check(cases.length > 0, 'no cases');
    for (const c of cases) {
      const g = newGolfer(new StandIn());
      const s = readStatus(c.status);
      const { power } = g.plan(s);
      const steps = g.aimSteps(s);
      check(Math.abs(power - c.power) < 1e-9 && steps === c.aim_steps,
            `${c.what}: power ${power}, aim ${steps} steps; wanted ${c.power}, ${c.aim_steps}`);
    }
    log(`${cases.length} shared cases decided as the desktop's golfer must`);
  },

  // A ball that never drops still stops the golfer at its limit.
  async limit() {
    const b = new StandIn();
    const g = new Golfer(b, { maxShots: 3 });
    b.state = green(5);
    for (let i = 0; i < 3; i++) b.shots.push('Golpe con Putter, 10 metros. Cae en green. Quedan 5 metros a bandera.');
    let failed = null;
    try { await g.playHole(); } catch (e) { failed = e; }
    check(failed instanceof Failure && failed.message === 'the ball did not drop in 3 shots',
          'after 3 shots that never drop: ' + (failed && failed.message));
    check(g.shots === 3, `${g.shots} shots played`);
    log('a ball that never drops: stopped after 3 shots');
  },
};

run(tests);
