// The browser checks' players without a keyboard, for the golfer and the checks: the same
// interface as Browser (key, heard, waitSaid, keyStamps...), but each key is played as a phone's
// player plays it.
// - byTouch: plain touches on a phone (no screen reader): a tap on the game area for Space and
//   Enter, a swipe for each arrow (real touch events through the browser's input, so a swipe the
//   page let through would scroll or go back), a tap on the control of any other key.
// - byClicks: a screen reader's double taps: a click on each control and nothing else (the first
//   one a real click, the gesture the audio starts from; then lone click events), and the arrow
//   keys the platform sends from a swipe up or down on the slider.
import { check } from './harness.mjs';

export const PHONE = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 3 };

// The control that stands for each key that is not Space, Enter or an arrow.
const CONTROL_KEYS = { Escape: 'KEY_ESCAPE', '0': 'KEY_0', c: 'KEY_C', i: 'KEY_I', m: 'KEY_M', v: 'voz', F1: 'KEY_F1',
                       F2: 'KEY_F2', PageUp: 'KEY_PAGEUP', PageDown: 'KEY_PAGEDOWN' };
const SWIPES = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
const SWIPE_PX = 160;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

class Player {
  constructor(b) {
    this.b = b;
    this.page = b.page;
  }
  get seen() { return this.b.seen; }
  set seen(v) { this.b.seen = v; }
  heard() { return this.b.heard(); }
  waitSaid(...args) { return this.b.waitSaid(...args); }
  keyStamps(from) { return this.b.keyStamps(from); }
  keyCount() { return this.b.keyCount(); }
  mark() { return this.b.mark(); }
  async key(...keys) { for (const k of keys) await this.press(k); }

  // The centre of a control, or of the game area above the controls, in CSS pixels.
  centre(selector) {
    return this.page.evaluate((sel) => {
      const r = document.querySelector(sel).getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }, selector);
  }
  area() {
    return this.page.evaluate(() => {
      const game = document.getElementById('juego').getBoundingClientRect();
      return { x: game.left + game.width / 2, y: game.top + 12 };
    });
  }
}

class TouchPlayer extends Player {
  async open() {
    this.cdp = await this.b.context.newCDPSession(this.page);
    return this;
  }
  async touch(type, points) {
    await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  }
  // A finger down at (x, y), held holdMs, and up again: a tap.
  async tap({ x, y }, holdMs = 0) {
    if (holdMs === 0) { await this.page.touchscreen.tap(x, y); return; }
    await this.touch('touchStart', [{ x, y }]);
    await sleep(holdMs);
    await this.touch('touchEnd', []);
  }
  // A swipe from the game area's left part (where a swipe right would take a browser back).
  async swipe([dx, dy]) {
    const size = this.page.viewportSize();
    let x = dx > 0 ? 8 : size.width - 8;
    let y = size.height / 2;
    if (dx === 0) x = size.width / 2;
    if (dy !== 0) y = dy > 0 ? size.height * 0.25 : size.height * 0.75;
    await this.touch('touchStart', [{ x, y }]);
    for (let i = 1; i <= 6; i++) await this.touch('touchMove', [{ x: x + dx * SWIPE_PX * i / 6, y: y + dy * SWIPE_PX * i / 6 }]);
    await this.touch('touchEnd', []);
  }
  async press(k) {
    if (k === 'Space' || k === 'Enter') return this.tap(await this.area());
    if (SWIPES[k]) return this.swipe(SWIPES[k]);
    check(k in CONTROL_KEYS, 'no control for ' + k);
    return this.tap(await this.centre(`#tactil [data-key="${CONTROL_KEYS[k]}"]`));
  }
}

class ClickPlayer extends Player {
  async press(k) {
    if (SWIPES[k]) {
      // The platform's swipe up on an adjustable control: an increment, sent as arrow keys;
      // the slider's own map turns it into the phase's Up or Right.
      const key = k === 'ArrowUp' || k === 'ArrowRight' ? 'ArrowUp' : 'ArrowDown';
      await this.page.evaluate((name) => {
        const slider = document.getElementById('mover');
        slider.focus();
        for (const type of ['keydown', 'keyup']) {
          slider.dispatchEvent(new KeyboardEvent(type, { key: name, code: name, bubbles: true, cancelable: true }));
        }
      }, key);
      return;
    }
    const code = k === 'Space' || k === 'Enter' ? 'KEY_SPACE' : CONTROL_KEYS[k];
    check(code !== undefined, 'no control for ' + k);
    const selector = `#tactil [data-key="${code}"]`;
    if (!this.started) {
      // The first double tap: a real click (with its mouse events), the gesture audio needs.
      this.started = true;
      const { x, y } = await this.centre(selector);
      await this.page.mouse.click(x, y);
      return;
    }
    await this.page.evaluate((sel) => {
      document.querySelector(sel).dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    }, selector);
  }
}

export const byTouch = (b) => new TouchPlayer(b).open();
export const byClicks = async (b) => new ClickPlayer(b);
