// The page around the game: the start screen, the keys, the live regions and the browser's voice,
// the audio context, and the page's storage. The game itself (brivelo.js and brivelo.wasm) calls
// Module.brivelo for sound, speech, labels and storage, and the page calls the game's exported
// functions for keys, focus and start.
'use strict';

(function () {
  const RATE = 44100;
  const params = new URLSearchParams(location.search);
  const seed = Number(params.get('semilla') || 0);
  const STORAGE_PREFIX = 'brivelo/';
  const VOICE_KEY = 'brivelo.voz';  // "lector" (the player's screen reader) or "navegador"

  const root = document.getElementById('juego');
  const urgent = document.getElementById('dicho-urgente');
  const queued = document.getElementById('dicho-cola');
  // The checks in a real browser set this before the page runs (?pruebas=1 does the same by
  // hand): only then does the page keep what it played and the decoded bank for them to read.
  const forChecks = window.briveloChecks === true || params.has('pruebas');

  // ---- Sound --------------------------------------------------------------------------------
  // One audio context at the desktop's rate, so that the game's samples reach the output as the
  // desktop mixes them; the master gain is the desktop's mix volume, the analyser a tap for checks.
  let ctx = null;
  let master = null;
  let tap = null;
  const loops = new Map();       // channel -> {source, gain}
  const loopBuffers = new Map(); // loop name -> AudioBuffer of its mixer samples
  const soundLog = [];           // what was played: {kind, at (context time), frames, name}
  const oneShots = new Set();
  let masterLevel = 1;           // the mix's level, kept for a context made later

  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  let audioBroken = !AudioContextClass || !window.OfflineAudioContext;  // the game plays by voice alone
  function audio() {
    if (ctx) return ctx;
    // Safari: a "playback" session is not muted by the phone's ring/silent switch.
    if (navigator.audioSession) navigator.audioSession.type = 'playback';
    ctx = new AudioContextClass({ sampleRate: RATE, latencyHint: 'interactive' });
    master = ctx.createGain();
    master.gain.value = masterLevel;
    tap = ctx.createAnalyser();
    tap.fftSize = 2048;
    master.connect(tap);
    tap.connect(ctx.destination);
    return ctx;
  }

  // The bank is decoded before the player presses Enter, by a context that never sounds: the
  // one that plays is made only by that key press, so nothing can sound before it.
  let offline = null;
  function decoder() {
    if (!offline) offline = new OfflineAudioContext(2, 1, RATE);
    return offline;
  }

  function bufferFrom(pcm) {
    const frames = pcm.length / 2;
    const buffer = audio().createBuffer(2, Math.max(frames, 1), RATE);
    const left = buffer.getChannelData(0);
    const right = buffer.getChannelData(1);
    for (let i = 0; i < frames; i++) {
      left[i] = pcm[2 * i] / 32768;
      right[i] = pcm[2 * i + 1] / 32768;
    }
    return buffer;
  }

  function stopLoop(channel) {
    const loop = loops.get(channel);
    if (!loop) return;
    try { loop.source.stop(); } catch (e) { /* never started */ }
    loop.source.disconnect();
    loops.delete(channel);
  }

  const sound = {
    playPcm(pcm, kind) {
      if (!ctx) return;
      const source = audio().createBufferSource();
      source.buffer = bufferFrom(pcm);
      source.connect(master);
      source.start();
      oneShots.add(source);
      source.onended = () => { oneShots.delete(source); source.disconnect(); };
      if (forChecks) {
        soundLog.push({ kind: kind === 1 ? 'tone' : 'oneshot', at: ctx.currentTime, frames: pcm.length / 2,
                        now: performance.now() });
      }
    },
    loopKnown(name) { return loopBuffers.has(name); },
    loopStart(channel, name, pcm, gainValue) {
      if (!ctx) return;
      stopLoop(channel);
      if (pcm) loopBuffers.set(name, bufferFrom(pcm));
      const source = audio().createBufferSource();
      source.buffer = loopBuffers.get(name);
      source.loop = true;  // a buffer loops sample-exactly: the wrap joins the last frame to the first
      const gain = ctx.createGain();
      gain.gain.value = gainValue;
      source.connect(gain);
      gain.connect(master);
      source.start();
      loops.set(channel, { source, gain, name });
      if (forChecks) soundLog.push({ kind: 'loop', name, at: ctx.currentTime, gain: gainValue, now: performance.now() });
    },
    loopLevel(channel, gainValue) {
      const loop = loops.get(channel);
      if (loop) loop.gain.gain.value = gainValue;
    },
    loopStop(channel) { stopLoop(channel); },
    stopAll() {
      for (const channel of [...loops.keys()]) stopLoop(channel);
      for (const source of oneShots) { try { source.stop(); } catch (e) { /* ended */ } }
      oneShots.clear();
    },
    masterGain(value) {
      masterLevel = value;
      if (master) master.gain.value = value;
    },
  };

  // ---- Speech -------------------------------------------------------------------------------
  // (a) the player's screen reader, through two live regions that exist, empty, from the start:
  // interrupting texts in the assertive one, queued texts in the polite one. Each text is a new
  // paragraph, so the same text twice is announced twice. (b) the browser's own voice.
  let useBrowserVoice = false;
  let voiceRate = 0;
  let voiceVolume = 0;
  try { useBrowserVoice = localStorage.getItem(VOICE_KEY) === 'navegador'; } catch (e) { /* no storage */ }

  function announce(text, interrupt) {
    const region = interrupt ? urgent : queued;
    if (interrupt) queued.replaceChildren();
    const line = document.createElement('p');
    line.textContent = text;
    if (interrupt) region.replaceChildren(line);
    else {
      region.appendChild(line);
      while (region.childElementCount > 8) region.firstElementChild.remove();
    }
  }

  function spanishVoice() {
    if (!('speechSynthesis' in window)) return null;
    const voices = speechSynthesis.getVoices();
    return voices.find((v) => v.lang && v.lang.toLowerCase().startsWith('es')) || null;
  }

  // Browsers stop an utterance after about 15 s: long texts go as one utterance per sentence.
  function sentences(text) {
    const parts = text.match(/[^.!?…]+[.!?…]+["»)]*\s*|[^.!?…]+$/g) || [text];
    return parts.map((p) => p.trim()).filter((p) => p.length > 0);
  }

  function sayAloud(text, interrupt) {
    const voice = spanishVoice();
    if (!voice) return false;
    if (interrupt) speechSynthesis.cancel();
    for (const part of sentences(text)) {
      const utterance = new SpeechSynthesisUtterance(part);
      utterance.voice = voice;
      utterance.lang = voice.lang;
      utterance.rate = Math.pow(2, voiceRate / 100);
      utterance.volume = Math.min(1, Math.max(0, (voiceVolume + 100) / 200));
      speechSynthesis.speak(utterance);
    }
    return true;
  }

  const speech = {
    speak(text, interrupt) {
      // Every change of phase speaks: touch.js then looks whether a name is being typed, once
      // the game's call that spoke has returned.
      if (window.briveloPhaseSpoke) queueMicrotask(window.briveloPhaseSpoke);
      if (useBrowserVoice && sayAloud(text, interrupt)) {
        if (window.briveloTrace) window.briveloTrace.push({ text, interrupt, voice: 'navegador' });
        return;
      }
      announce(text, interrupt);
    },
    voiceSettings(rate, volume) { voiceRate = rate; voiceVolume = volume; },
    usesScreenReader() { return !useBrowserVoice; },
  };

  function toggleVoice() {
    if (!useBrowserVoice) {
      if (!spanishVoice()) {
        announce('El navegador no tiene voz en español: sigue hablando tu lector de pantalla.', true);
        return;
      }
      useBrowserVoice = true;
      speech.speak('Voz del navegador.', true);
    } else {
      if ('speechSynthesis' in window) speechSynthesis.cancel();
      useBrowserVoice = false;
      speech.speak('Voz de tu lector de pantalla.', true);
    }
    try { localStorage.setItem(VOICE_KEY, useBrowserVoice ? 'navegador' : 'lector'); } catch (e) { /* kept for this visit */ }
  }

  // ---- The game's tables ------------------------------------------------------------------------
  // The status fields with the desktop window's captions, in its order, and the game's key codes
  // by name (play_flow.h): read from the game once its code is in.
  let gameTables = null;
  function tables() {
    if (!gameTables) gameTables = JSON.parse(UTF8ToString(Module._web_page_tables()));
    return gameTables;
  }
  function gameKey(name) {
    const code = tables().keys[name];
    if (code === undefined) throw new Error('the game has no key code ' + name);
    return code;
  }

  // ---- Labels -------------------------------------------------------------------------------
  // Each status field as the desktop's window shows it: its caption and ':', then its value.
  const statusCells = new Map();
  function addStatusCell(key, caption, value) {
    const label = document.createElement('span');
    label.textContent = caption + ':';
    const cell = document.createElement('span');
    cell.textContent = value;
    document.getElementById('estado').append(label, cell);
    statusCells.set(key, cell);
    return cell;
  }
  function showStatusFields() {
    for (const field of tables().status) addStatusCell(field.key, field.caption, tables().empty);
  }
  const labels = {
    status(key, value) {
      // A field the table lacks still shows, under its bare key (a fault the checks catch).
      (statusCells.get(key) || addStatusCell(key, key, '')).textContent = value;
    },
    menuLabel(text) { document.getElementById('menu').textContent = text; },
    // "Salir": as the desktop's window closes after the key that asked for it, the game's last
    // store runs once the key's handler has returned.
    close() {
      closed = true;
      setTimeout(() => {
        Module._web_close();
        announce('Fin del juego. Puedes cerrar la pestaña.', true);
      }, 0);
    },
  };

  // ---- Storage ------------------------------------------------------------------------------
  // The three data files as texts in the page's storage, under their own names.
  const storage = {
    storageGet(name) {
      try { return localStorage.getItem(STORAGE_PREFIX + name); } catch (e) { return null; }
    },
    // False when the storage refuses the text (full, or not allowed): it keeps what it held.
    storageSet(name, text) {
      try { localStorage.setItem(STORAGE_PREFIX + name, text); return true; } catch (e) { return false; }
    },
    // Puts back what storageGet gave before a store that the game then could not complete.
    storageRestore(name, text) {
      try {
        if (text === null) localStorage.removeItem(STORAGE_PREFIX + name);
        else localStorage.setItem(STORAGE_PREFIX + name, text);
      } catch (e) { /* refused: the storage keeps the newer text */ }
    },
    storageWritable() {
      try {
        const probe = STORAGE_PREFIX + 'prueba';
        localStorage.setItem(probe, '1');
        localStorage.removeItem(probe);
        return true;
      } catch (e) { return false; }
    },
  };

  // ---- Keys ---------------------------------------------------------------------------------
  // The browser's keys as the game's key codes (the desktop's, wxWidgets'), by their names in the
  // game's table, so the game's key map is the same.
  const KEY_NAMES = {
    Backspace: 'KEY_BACK', Enter: 'KEY_RETURN', Escape: 'KEY_ESCAPE', Space: 'KEY_SPACE',
    NumpadEnter: 'KEY_NUMPAD_ENTER',
    ArrowLeft: 'KEY_LEFT', ArrowUp: 'KEY_UP', ArrowRight: 'KEY_RIGHT', ArrowDown: 'KEY_DOWN',
    Home: 'KEY_HOME', End: 'KEY_END', PageUp: 'KEY_PAGEUP', PageDown: 'KEY_PAGEDOWN',
    F1: 'KEY_F1', F2: 'KEY_F2', F5: 'KEY_F5', F6: 'KEY_F6', F7: 'KEY_F7', F8: 'KEY_F8', F9: 'KEY_F9',
    F10: 'KEY_F10',
    ShiftLeft: 'KEY_SHIFT', ShiftRight: 'KEY_SHIFT', ControlLeft: 'KEY_CONTROL', ControlRight: 'KEY_CONTROL',
    AltLeft: 'KEY_ALT', AltRight: 'KEY_ALT', CapsLock: 'KEY_CAPITAL', NumLock: 'KEY_NUMLOCK',
    ScrollLock: 'KEY_SCROLL', MetaLeft: 'KEY_WINDOWS_LEFT', MetaRight: 'KEY_WINDOWS_RIGHT',
    Digit0: 'KEY_0', Numpad0: 'KEY_NUMPAD0',
  };
  // Second keys for the ones the browser or the screen reader keeps (told by F2 on the web).
  // F1 and F2 need Fn on a Mac: 1 and 2 of the number row too.
  const SECOND_KEYS = { Digit1: 'KEY_F1', Digit2: 'KEY_F2', Digit5: 'KEY_F5', Digit6: 'KEY_F6',
                        Digit7: 'KEY_F7', Digit8: 'KEY_F8' };

  function keyCode(event) {
    if (event.key === '-' || event.code === 'NumpadSubtract') return gameKey('KEY_F9');
    if (event.key === '+' || event.code === 'NumpadAdd') return gameKey('KEY_F10');
    if (event.code in SECOND_KEYS) return gameKey(SECOND_KEYS[event.code]);
    if (event.code === 'Numpad0' && event.key === 'Insert') return gameKey('KEY_NUMPAD_INSERT');
    if (event.code in KEY_NAMES) return gameKey(KEY_NAMES[event.code]);
    if (/^Key[A-Z]$/.test(event.code)) return event.code.charCodeAt(3);
    if (event.key && event.key.length === 1) return event.key.toUpperCase().charCodeAt(0);
    return 0;
  }
  // The same physical key on press and release, whatever NumLock does in between.
  function rawCode(event) {
    let hash = 2166136261;
    for (const c of event.code || event.key) hash = Math.imul(hash ^ c.charCodeAt(0), 16777619) >>> 0;
    return (hash >>> 0) || 1;
  }

  let started = false;
  let closed = false;
  let runtimeReady = false;  // the game's code is in: the menu can start
  let startWanted = false;
  let toldWaiting = false;
  let fatal = window.briveloTooOld || null;  // why the game cannot run at all, once known

  // ---- Notices ----------------------------------------------------------------------------------
  // A failure is told in the page's visible text and through a live region: the assertive one
  // before the game starts (and queued again after the menu's introduction), the polite one
  // once the game speaks, so that it does not cut off the game's words.
  const notices = document.getElementById('avisos');
  const afterStart = [];
  function notify(text) {
    const line = document.createElement('p');
    line.textContent = text;
    notices.appendChild(line);
    notices.hidden = false;
    // Said once the page is read, so that a screen reader is listening to the live region.
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', () => announce(text, !started), { once: true });
    } else {
      announce(text, !started);
    }
    if (!started) afterStart.push(text);
  }
  // The game cannot run (its code did not arrive): told now and at every Enter.
  function fatalFailure(text) {
    if (fatal) return;
    fatal = text;
    notify(text);
  }
  const GAME_LOST = 'No se pudo cargar el juego: comprueba la conexión y recarga la página. ' +
                    'Sin él no se puede jugar.';
  let toldError = false;
  function pageError(error) {
    console.error(error);
    if (fatal || toldError) return;
    toldError = true;
    notify('Algo falló en la página. Si el juego deja de responder, recarga la página: ' +
           'lo que ya se guardó se conserva.');
  }
  window.addEventListener('error', (event) => pageError(event.error || event.message));
  window.addEventListener('unhandledrejection', (event) => pageError(event.reason));
  window.briveloScriptLost = () => fatalFailure(GAME_LOST);
  // The game's script runs before the page's load event (it is the page's own script): a
  // script that answered with an error, or with something else, never added its functions.
  window.addEventListener('load', () => { if (!('_web_start' in window.Module)) fatalFailure(GAME_LOST); });
  if (audioBroken) notify('Este navegador no da sonido a las páginas: el juego se juega solo con la voz.');

  // An audio output that never starts (no device, or one that never answers) is told once, and
  // the game goes on by voice. How long a working output takes at most to start (ms).
  const AUDIO_START_MS = 3000;
  function startAudio() {
    if (audioBroken || ctx) return;
    try {
      audio();
    } catch (e) {
      console.error(e);
      audioBroken = true;
      notify('El sonido no se pudo abrir en este navegador: el juego sigue solo con la voz.');
      return;
    }
    ctx.resume().catch((e) => console.error(e));
    setTimeout(() => {
      if (ctx.state !== 'running') {
        notify('La salida de sonido no arranca: el juego sigue solo con la voz. ' +
               'Revisa los altavoces o los auriculares.');
      }
    }, AUDIO_START_MS);
  }

  function start() {
    if (fatal) { announce(fatal, true); return; }
    if (started || closed) return;
    startWanted = true;
    startAudio();
    if (!runtimeReady) {  // started as soon as the game's code is in
      if (!toldWaiting) announce('Cargando el juego y sus sonidos: el menú llega enseguida.', true);
      toldWaiting = true;
      return;
    }
    started = true;
    document.getElementById('inicio').hidden = true;
    document.getElementById('partida').hidden = false;
    root.setAttribute('aria-describedby', 'menu');
    window.briveloStartedAt = performance.now();
    showStatusFields();
    Module._web_start(seed);
    for (const text of afterStart.splice(0)) announce(text, false);
    if (!audioBroken && !loader.done()) {
      toldLoading = true;
      announce(loader.progress() + ' ' + PROGRESS_KEY_NOTE, false);
    }
  }

  root.addEventListener('keydown', (event) => {
    if (event.key === 'Tab' || event.ctrlKey || event.metaKey) return;  // the browser's own
    if (!started) {
      if (event.key === 'Enter') { event.preventDefault(); start(); }
      if (event.code === 'KeyL') { event.preventDefault(); tellProgress(); }
      return;
    }
    if (closed) return;
    // While a name is typed, a key with a character types it (V, L, - and + too).
    const typed = [...(event.key || '')].length === 1 && Module._web_wants_characters() === 1;
    const code = typed ? event.key.toUpperCase().charCodeAt(0) : keyCode(event);
    if (code === 0) return;
    event.preventDefault();
    if (window.briveloKeyTimes) window.briveloKeyTimes.push({ code, at: performance.now(), ctx: ctx && ctx.currentTime });
    if (!typed && code === 86 /* V */ && !event.repeat) { toggleVoice(); return; }
    if (!typed && code === 76 /* L */ && !event.repeat) { tellProgress(); return; }
    // The key's own time, on the clock the game reads (both are the page's performance clock).
    Module._web_key_down(code, rawCode(event), event.timeStamp);
    if (typed) Module._web_char(event.key.codePointAt(0));
  });
  // A click on the game area starts it: a mouse, or a screen reader that turns Enter into a click
  // (JAWS's virtual cursor).
  root.addEventListener('click', () => { if (!started) start(); });
  // One press of a key from the on-screen controls (touch.js): name the game's KEY_* name of the
  // key, or "voz" for the page's voice switch; stamp the press's own time on the page's clock.
  // Before the start any press starts.
  window.briveloPress = (name, stamp) => {
    if (!started) { start(); return; }
    if (closed) return;
    if (name === 'voz') { toggleVoice(); return; }
    const code = gameKey(name);
    const raw = rawCode({ code: 'Toque' + name });
    Module._web_key_down(code, raw, stamp);
    Module._web_key_up(code, raw);
  };
  // Characters typed outside a key press (touch.js's name field, filled by a phone's own
  // keyboard): each one as a key with its character, as a keyboard's key types it.
  window.briveloType = (text, stamp) => {
    if (!started || closed) return;
    for (const character of text) {
      const code = character.toUpperCase().charCodeAt(0);
      const raw = rawCode({ code: 'Campo' + character });
      Module._web_key_down(code, raw, stamp);
      Module._web_char(character.codePointAt(0));
      Module._web_key_up(code, raw);
    }
  };
  // Whether a name is being typed (touch.js shows its field meanwhile).
  window.briveloWantsCharacters = () => started && !closed && Module._web_wants_characters() === 1;
  // A text of the page's own, queued behind the game's, in the voice the game speaks with.
  window.briveloSay = (text) => speech.speak(text, false);
  // The name as the game holds it: what the field must show.
  window.briveloTypedName = () => UTF8ToString(Module._web_typed_name());
  // Whether the current phase moves with Left and Right (the aim) rather than Up and Down.
  window.briveloAiming = () => started && !closed && Module._web_aiming() === 1;
  root.addEventListener('keyup', (event) => {
    if (!started || closed) return;
    const code = keyCode(event);
    if (code !== 0) Module._web_key_up(code, rawCode(event));
  });
  root.addEventListener('blur', () => { if (started) Module._web_focus_lost(); });
  window.addEventListener('blur', () => { if (started) Module._web_focus_lost(); });
  window.addEventListener('pagehide', () => { if (started && !closed) Module._web_close(); });

  // ---- Loading --------------------------------------------------------------------------------
  // The game's code first (the page's preload link fetches brivelo.wasm beside brivelo.js), then
  // the bank: the desktop's decoded samples in lossless files, in the order play needs them,
  // each handed to the game as it arrives. The manifest holds their lengths and checksums, so a
  // decoder that trimmed or padded them would show.
  const PROGRESS_KEY_NOTE = 'L dice cuánto falta.';
  let toldLoading = false;
  const bank = new Map();  // the decoded sounds, for the checks only
  // The 16-bit value a decoded sample came from. Browsers turn 16-bit samples into floats by
  // 1/32768, or by 1/32767 for positive ones (Chromium): whichever gives the float back exactly.
  function pcmValue(v) {
    const a = Math.round(v * 32768);
    if (v <= 0 || Math.fround(a / 32768) === v) return Math.max(-32768, a);
    return Math.min(32767, Math.round(v * 32767));
  }
  function deliverSound(entry, buffer) {
    if (forChecks) bank.set(entry.name, buffer);
    const frames = buffer.length;
    const pointer = Module._web_clip_buffer(frames);
    const samples = HEAPF32.subarray(pointer >> 2, (pointer >> 2) + 2 * frames);
    const left = buffer.getChannelData(0);
    const right = buffer.numberOfChannels > 1 ? buffer.getChannelData(1) : left;
    for (let i = 0; i < frames; i++) {
      samples[2 * i] = pcmValue(left[i]) / 32768;
      samples[2 * i + 1] = pcmValue(right[i]) / 32768;
    }
    const name = allocateUTF8(entry.name);
    Module._web_clip_ready(name, pointer, frames);
    _free(name);
  }
  const ALL_IN = 'Todos los sonidos están cargados.';
  const loader = window.briveloLoading.createLoader({
    decode: (bytes) => decoder().decodeAudioData(bytes),
    deliver: deliverSound,
    failed: notify,
    finished() {
      window.briveloLoadedAt = performance.now();
      if (toldLoading && started && !closed && loader.progress() === ALL_IN) announce(ALL_IN, false);
    },
  });
  // The game asked for a sound that is not in (yet): while it may still come, the player hears
  // how far the loading is, once until one more sound has come.
  let toldMissing = null;
  function soundMissing(name) {
    if (loader.lost(name) || loader.done() || toldMissing === loader.progress()) return;
    toldMissing = loader.progress();
    announce('Ese sonido aún no ha llegado. ' + toldMissing, false);
  }
  function tellProgress() {
    announce(fatal || (audioBroken ? 'Sin sonido en este navegador: el juego se juega solo con la voz.'
                                   : loader.progress()), true);
  }

  window.Module = {
    brivelo: Object.assign({ soundMissing }, sound, speech, labels, storage),
    onRuntimeInitialized() {
      runtimeReady = true;
      if (audioBroken) window.briveloLoadedAt = performance.now();
      else loader.run();
      if (startWanted) start();
    },
    onAbort() { fatalFailure(GAME_LOST); },
    instantiateWasm(imports, receive) {
      window.briveloLoading.loadGameCode(imports).then((instance) => receive(instance), (e) => {
        console.error('game code', e);
        fatalFailure(GAME_LOST);
      });
      return {};
    },
  };
  // For the checks in a real browser: what was played, the tap, the decoded bank.
  window.brivelo = {
    soundLog, bank,
    tap: () => tap,
    master: () => (master ? master.gain.value : null),
    context: () => ctx,
    loops: () => [...loops.values()].map((l) => ({ name: l.name, gain: l.gain.gain.value,
      whole: l.source.loop && l.source.loopStart === 0 && l.source.loopEnd === 0 })),
  };
  root.focus();
})();
