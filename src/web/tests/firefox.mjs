// Firefox ESR as Debian ships it, driven by puppeteer-core over WebDriver BiDi (no browser of
// puppeteer's own). Its sound goes to the PulseAudio server named in env, and only there (no
// sound card of the machine's): with none, its audio context never starts.
import puppeteer from 'puppeteer-core';

export class Firefox {
  static async open(env) {
    const f = new Firefox();
    f.browser = await puppeteer.launch({
      browser: 'firefox', executablePath: process.env.BRIVELO_FIREFOX || '/usr/bin/firefox-esr',
      headless: true, env: { ...process.env, ...env }, extraPrefsFirefox: { 'media.cubeb.backend': 'pulse' },
    });
    f.page = await f.browser.newPage();
    f.errors = [];
    f.page.on('pageerror', (e) => f.errors.push(e.message));
    return f;
  }

  goto(url) { return this.page.goto(url); }

  // Runs fn(...args) in the page (a promise it returns is awaited); its result comes back as JSON.
  evaluate(fn, ...args) { return this.page.evaluate(fn, ...args); }

  // One key pressed and released, as a WebDriver key value ("\uE006" is the main Enter; puppeteer's
  // own "Enter" is the keypad's).
  key(value) { return this.page.keyboard.press(value); }

  click(selector) { return this.page.click(selector); }

  close() { return this.browser.close(); }
}
