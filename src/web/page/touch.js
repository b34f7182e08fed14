// The game on a touch screen, with and without a screen reader. Every control and gesture ends
// as one key press of the keyboard's game (window.briveloPress, game.js), stamped with the time
// the press happened, as a key's own time stamp is:
// - With VoiceOver or TalkBack the page gets no raw touches: the player swipes to a control and
//   double taps it, which arrives as a click (sometimes after touch events of its own); a swipe
//   up or down on the slider "Mover" arrives as arrow keys. The slider moves through the rows of
//   a list (Up, Down) or, during a hole, turns the aim (Right, Left).
// - Without one, a tap anywhere on the page outside the controls is Space, and a swipe is the
//   arrow of its direction; a tap on a control presses it. The page neither scrolls nor zooms
//   nor swipes back.
// - While the game asks for a name, the field "Escribir el nombre" shows among the controls: a
//   phone's own keyboard types into it, and the game says each character as for a keyboard.
// Runs on the browser's main thread, after game.js.
'use strict';

(function () {
  const controls = document.getElementById('tactil');
  const slider = document.getElementById('mover');

  // Keys by the game's names (game.js turns them into the game's codes).
  const SPACE = 'KEY_SPACE';
  const LEFT = 'KEY_LEFT';
  const UP = 'KEY_UP';
  const RIGHT = 'KEY_RIGHT';
  const DOWN = 'KEY_DOWN';
  // The key each press stands for, as the checks in a real browser read the keys (event.key).
  const KEY_NAMES = { KEY_SPACE: ' ', KEY_ESCAPE: 'Escape', KEY_0: '0', KEY_C: 'c', KEY_I: 'i', KEY_M: 'm',
                      voz: 'v', KEY_F1: 'F1', KEY_F2: 'F2', KEY_PAGEUP: 'PageUp', KEY_PAGEDOWN: 'PageDown',
                      KEY_LEFT: 'ArrowLeft', KEY_UP: 'ArrowUp', KEY_RIGHT: 'ArrowRight', KEY_DOWN: 'ArrowDown',
                      KEY_BACK: 'Backspace' };
  // A finger that moves less than this (about 5 mm) taps; one that moves at least SWIPE_PX,
  // clearly more along one axis than the other, swipes.
  const TAP_SLOP_PX = 20;
  const SWIPE_PX = 40;
  const SWIPE_AXIS_RATIO = 1.5;
  // A click this soon after a touch that already pressed is that touch's own click: a screen
  // reader's double tap may send both.
  const CLICK_AFTER_TOUCH_MS = 800;

  function press(name, stamp) {
    if (window.briveloKeyStamps) window.briveloKeyStamps.push({ key: KEY_NAMES[name], stamp, touch: true });
    window.briveloPress(name, stamp);
  }

  // The control an event's target is in (a button or the slider), or null.
  function controlOf(target) {
    return target instanceof Element ? target.closest('#tactil [data-key], #mover') : null;
  }

  // The slider: an increment (swipe up; Up or Right from the platform) and a decrement.
  function slide(step, stamp) {
    if (window.briveloAiming()) press(step > 0 ? RIGHT : LEFT, stamp);
    else press(step > 0 ? UP : DOWN, stamp);
  }
  const SLIDER_STEPS = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 };
  slider.addEventListener('keydown', (event) => {
    const step = SLIDER_STEPS[event.key];
    if (!step) return;  // any other key is the game's as everywhere in it
    event.preventDefault();
    event.stopPropagation();
    if (!event.repeat) slide(step, event.timeStamp);
  });
  slider.addEventListener('keyup', (event) => {
    if (SLIDER_STEPS[event.key]) event.stopPropagation();
  });

  // ---- Touches ------------------------------------------------------------------------------
  let finger = null;  // the touch followed: {id, x, y, stamp, control}
  let touchPressedAt = -Infinity;

  // What a finger that moved (dx, dy) did: 'tap', an arrow's name, or null (too little to tell).
  function gesture(dx, dy) {
    const ax = Math.abs(dx);
    const ay = Math.abs(dy);
    if (ax < TAP_SLOP_PX && ay < TAP_SLOP_PX) return 'tap';
    if (ax >= SWIPE_PX && ax >= SWIPE_AXIS_RATIO * ay) return dx > 0 ? RIGHT : LEFT;
    if (ay >= SWIPE_PX && ay >= SWIPE_AXIS_RATIO * ax) return dy > 0 ? DOWN : UP;
    return null;
  }

  document.addEventListener('touchstart', (event) => {
    if (finger) return;  // a second finger changes nothing
    if (event.target === field) return;  // the field's own: it opens the phone's keyboard
    const t = event.changedTouches[0];
    finger = { id: t.identifier, x: t.clientX, y: t.clientY, stamp: event.timeStamp, control: controlOf(event.target) };
  }, { passive: true });
  // No scrolling, zooming or swiping back while a finger is on the page.
  document.addEventListener('touchmove', (event) => event.preventDefault(), { passive: false });
  document.addEventListener('touchcancel', () => { finger = null; });
  document.addEventListener('touchend', (event) => {
    const t = finger && [...event.changedTouches].find((c) => c.identifier === finger.id);
    if (!t) return;
    const down = finger;
    finger = null;
    event.preventDefault();  // this handler answers the touch: no mouse events and no click after it
    touchPressedAt = performance.now();
    const what = gesture(t.clientX - down.x, t.clientY - down.y);
    if (what === 'tap') {
      // A tap counts from the moment the finger came down, as a key from the moment it went down.
      if (!down.control) press(SPACE, down.stamp);
      else if (down.control !== slider) press(down.control.dataset.key, down.stamp);
    } else if (what !== null) {
      press(what, event.timeStamp);
    }
  }, { passive: false });

  // ---- The name field: a phone's own keyboard -------------------------------------------------
  // It shows the name as the game holds it (the last game's name, offered, until touched). What
  // the keyboard changes in it (a key, a word completed, a correction) goes to the game as the
  // characters added and a Backspace for each one taken away; then the field shows the game's
  // name again, so that a refused character never stays in it. Enter (the keyboard's "done")
  // goes on to the game area as the key that ends the name. A hardware keyboard's keys reach the
  // game area's handler first, which types them and keeps them out of the field.
  const field = document.getElementById('nombre');
  const gameArea = document.getElementById('juego');
  let sent = '';  // the field's text as the game last had it
  let composing = false;  // a keyboard composing a word owns the field's text meanwhile
  // Said once a visit, behind the first name's prompt, where the screen is mainly touched.
  const FIELD_HINT = 'En la pantalla táctil, toca el campo Escribir el nombre para abrir el teclado.';
  let hinted = false;
  function showName() {
    if (composing) return;
    sent = window.briveloTypedName();
    if (field.value !== sent) field.value = sent;
  }
  // Called by game.js after the game speaks: every change of phase and every typed character do.
  window.briveloPhaseSpoke = () => {
    const typing = window.briveloWantsCharacters();
    if (field.hidden === typing) {
      // The focus leaves the field for the game area before the field hides (hiding drops it).
      if (!typing && document.activeElement === field) gameArea.focus();
      field.hidden = !typing;
      if (typing && !hinted && window.matchMedia('(pointer: coarse)').matches) {
        hinted = true;
        window.briveloSay(FIELD_HINT);
      }
    }
    if (typing) showName();
  };
  function sendChanges(stamp) {
    const now = [...field.value];
    const before = [...sent];
    let same = 0;
    while (same < now.length && same < before.length && now[same] === before[same]) same++;
    for (let k = before.length; k > same; k--) press('KEY_BACK', stamp);
    window.briveloType(now.slice(same).join(''), stamp);
    sent = field.value;
  }
  field.addEventListener('compositionstart', () => { composing = true; });
  field.addEventListener('compositionend', () => { composing = false; showName(); });
  field.addEventListener('input', (event) => sendChanges(event.timeStamp));

  // ---- Clicks: a screen reader's double tap, a mouse ------------------------------------------
  // On the controls, before game.js's click on the game area (which only starts the game).
  controls.addEventListener('click', (event) => {
    const control = controlOf(event.target);
    if (!control || control === slider) return;
    if (performance.now() - touchPressedAt < CLICK_AFTER_TOUCH_MS) return;
    press(control.dataset.key, event.timeStamp);
  });
})();
