// WebKit (Safari's engine) as Debian ships it for GTK: MiniBrowser under automation, driven by
// WebKitWebDriver over W3C WebDriver, on an X display of its own (Xvfb). Its sound goes through
// GStreamer's autoaudiosink, so the PulseAudio server named in env is where it plays.
import { spawn } from 'node:child_process';
import net from 'node:net';
import { Failure } from './harness.mjs';
import { until } from './sound_server.mjs';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// Xvfb picks a free display itself and writes its number once it accepts clients (-displayfd),
// so two checks starting at once never take the same one.
function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1024x768x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let number = '';
    xvfb.stdio[3].on('data', (chunk) => {
      number += chunk;
      if (number.endsWith('\n')) resolve({ xvfb, display: ':' + number.trim() });
    });
    xvfb.once('exit', () => reject(new Failure('Xvfb ended at once')));
  });
}

function freePort() {
  return new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

export class WebKit {
  static async open(env) {
    const w = new WebKit();
    const { xvfb, display } = await startXvfb();
    w.children = [xvfb];
    w.errors = [];  // WebDriver has no page errors of its own: the page's listener keeps them
    try {
      const port = await freePort();
      const driver = spawn('WebKitWebDriver', [`--port=${port}`],
                           { env: { ...process.env, ...env, DISPLAY: display }, stdio: 'ignore' });
      w.children.unshift(driver);
      w.base = `http://127.0.0.1:${port}`;
      await until(() => fetch(w.base + '/status').then((r) => r.ok, () => false), 'WebKitWebDriver', 20000);
      const session = await w.request('POST', '/session', { capabilities: { alwaysMatch: {
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] },
      } } });
      w.session = '/session/' + session.sessionId;
    } catch (e) {
      await w.close();
      throw e;
    }
    return w;
  }

  async request(method, route, body) {
    const response = await fetch(this.base + route, {
      method, headers: { 'Content-Type': 'application/json' }, body: body && JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Failure(`WebDriver ${method} ${route}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  command(method, route, body) { return this.request(method, this.session + route, body); }

  goto(url) { return this.command('POST', '/url', { url }); }

  // Runs fn(...args) in the page (a promise it returns is awaited); its result comes back as JSON.
  evaluate(fn, ...args) {
    return this.command('POST', '/execute/sync', { script: `return (${fn}).apply(null, arguments)`, args });
  }

  // One key pressed and released, as a WebDriver key value ("\uE006" is the main Enter).
  key(value) {
    return this.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [
      { type: 'keyDown', value }, { type: 'keyUp', value }] }] });
  }

  async click(selector) {
    const found = await this.command('POST', '/element', { using: 'css selector', value: selector });
    await this.command('POST', `/element/${Object.values(found)[0]}/click`, {});
  }

  async close() {
    if (this.session) await this.request('DELETE', this.session).catch(() => {});
    for (const child of this.children) {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill();
        await new Promise((r) => child.once('exit', r));
      }
    }
  }
}
