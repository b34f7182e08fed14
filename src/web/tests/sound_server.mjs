// A PulseAudio server of a check's own, for a browser to play into: folders and socket under a
// temp dir, one null sink "out" at 44100 Hz stereo whose monitor parec records (s16le). A browser
// reaches it through env(); nothing else on the machine hears it or is heard by it.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Failure } from './harness.mjs';

const RATE = 44100;
// A window whose RMS is above this is sound: the null sink gives exact zeros when nothing plays,
// and the menu music is about 0.02 RMS at the sink.
const WINDOW_FRAMES = RATE / 10;
const SOUND_RMS = 0.001;

export const until = async (test, what, timeout = 20000) => {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > deadline) throw new Failure(`waited ${timeout} ms for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
};

export class PrivatePulse {
  static async start() {
    const p = new PrivatePulse();
    p.root = fs.mkdtempSync(path.join(os.tmpdir(), 'brivelo-pulse-'));
    for (const d of ['home', 'runtime', 'config']) fs.mkdirSync(path.join(p.root, d), { mode: 0o700 });
    p.server = spawn('pulseaudio', ['--daemonize=no', '--exit-idle-time=-1', '-n', '--use-pid-file=no',
      '--disallow-exit', '-L', `module-null-sink sink_name=out rate=${RATE} channels=2`,
      '-L', 'module-native-protocol-unix'], { env: p.ownEnv(), stdio: 'ignore' });
    p.recorders = [];
    await until(() => p.server.exitCode === null &&
      spawnSync('pactl', ['info'], { env: p.ownEnv(), stdio: 'ignore' }).status === 0, 'the sound server');
    return p;
  }

  // What a client needs to play into this server.
  env() { return { PULSE_SERVER: `unix:${path.join(this.root, 'runtime', 'pulse', 'native')}` }; }

  ownEnv() {
    return { ...process.env, ...this.env(), HOME: path.join(this.root, 'home'),
             XDG_RUNTIME_DIR: path.join(this.root, 'runtime'), XDG_CONFIG_HOME: path.join(this.root, 'config') };
  }

  // Records the sink's monitor from now on (an idle sink gives the recording nothing, a playing one
// its samples); the recording's sound() waits for a sound in it.
  record() {
    const file = path.join(this.root, `out-${this.recorders.length}.raw`);
    const recorder = spawn('parec', ['-d', 'out.monitor', '--raw', '--format=s16le', `--rate=${RATE}`,
      '--channels=2', '--latency-msec=20', file], { env: this.ownEnv(), stdio: 'ignore' });
    this.recorders.push(recorder);
    return {
      // Waits for a window of sound in the recording; returns its RMS (full scale 1).
      sound: (timeout) => until(() => loudWindow(file), 'a sound at the output', timeout),
    };
  }

  async stop() {
    for (const child of [...this.recorders, this.server]) {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill();
        await new Promise((r) => child.once('exit', r));
      }
    }
    fs.rmSync(this.root, { recursive: true, force: true });
  }
}

function loudWindow(file) {
  if (!fs.existsSync(file)) return null;
  const bytes = fs.readFileSync(file);
  const samples = new Int16Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 2));
  const step = WINDOW_FRAMES * 2;
  for (let start = 0; start + step <= samples.length; start += step) {
    let sum = 0;
    for (let i = start; i < start + step; i++) sum += (samples[i] / 32768) ** 2;
    const rms = Math.sqrt(sum / step);
    if (rms > SOUND_RMS) return rms;
  }
  return null;
}
