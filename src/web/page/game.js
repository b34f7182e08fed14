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

  function audio() {
    if (ctx) return ctx;
    // Safari: a "playback" session is not muted by the phone's ring/silent switch.
    if (navigator.audioSession) navigator.audioSession.type = 'playback';
    ctx = new (window.AudioContext || window.webkitAudioContext)({ sampleRate: RATE, latencyHint: 'interactive' });
    master = ctx.createGain();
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
      const source = audio().createBufferSource();
      source.buffer = bufferFrom(pcm);
      source.connect(master);
      source.start();
      oneShots.add(source);
      source.onended = () => { oneShots.delete(source); source.disconnect(); };
      soundLog.push({ kind: kind === 1 ? 'tone' : 'oneshot', at: ctx.currentTime, frames: pcm.length / 2,
                      now: performance.now() });
    },
    loopKnown(name) { return loopBuffers.has(name); },
    loopStart(channel, name, pcm, gainValue) {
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
      soundLog.push({ kind: 'loop', name, at: ctx.currentTime, gain: gainValue, now: performance.now() });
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
    masterGain(value) { audio(); master.gain.value = value; },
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

  // ---- Labels -------------------------------------------------------------------------------
  const statusCells = new Map();
  const CAPTIONS = { hole: 'Hoyo', par: 'Par', strokes: 'Golpes', distance: 'Distancia', club: 'Palo',
                     lie: 'Posición', wind: 'Viento', aim: 'Puntería', score: 'Total', phase: 'Fase' };
  const labels = {
    status(key, value) {
      let cell = statusCells.get(key);
      if (!cell) {
        const caption = document.createElement('span');
        caption.textContent = (CAPTIONS[key] || key) + ':';
        cell = document.createElement('span');
        document.getElementById('estado').append(caption, cell);
        statusCells.set(key, cell);
      }
      cell.textContent = value;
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
  // The desktop's key codes (wxWidgets'), so the game's key map is the same.
  const CODES = {
    Backspace: 8, Enter: 13, Escape: 27, Space: 32, NumpadEnter: 370,
    ArrowLeft: 314, ArrowUp: 315, ArrowRight: 316, ArrowDown: 317,
    Home: 313, End: 312, PageUp: 366, PageDown: 367,
    F1: 340, F2: 341, F5: 344, F6: 345, F7: 346, F8: 347, F9: 348, F10: 349,
    ShiftLeft: 306, ShiftRight: 306, ControlLeft: 308, ControlRight: 308, AltLeft: 307, AltRight: 307,
    CapsLock: 311, NumLock: 364, ScrollLock: 365, MetaLeft: 393, MetaRight: 394,
    Digit0: 48, Numpad0: 324,
  };
  // Second keys for the ones the browser or the screen reader keeps (told by F2 on the web).
  // F1 and F2 need Fn on a Mac: 1 and 2 of the number row too.
  const SECOND_KEYS = { Digit1: 340, Digit2: 341, Digit5: 344, Digit6: 345, Digit7: 346, Digit8: 347 };

  function keyCode(event) {
    if (event.key === '-' || event.code === 'NumpadSubtract') return 348;  // as F9
    if (event.key === '+' || event.code === 'NumpadAdd') return 349;       // as F10
    if (event.code in SECOND_KEYS) return SECOND_KEYS[event.code];
    if (event.code === 'Numpad0' && event.key === 'Insert') return 384;
    if (event.code in CODES) return CODES[event.code];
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
  let loaded = false;
  let startWanted = false;

  function start() {
    if (started || closed) return;
    startWanted = true;
    audio().resume();
    if (!loaded) return;  // started as soon as the sounds are in
    started = true;
    document.getElementById('inicio').hidden = true;
    document.getElementById('partida').hidden = false;
    root.setAttribute('aria-describedby', 'menu');
    window.briveloStartedAt = performance.now();
    Module._web_start(seed);
  }

  root.addEventListener('keydown', (event) => {
    if (event.key === 'Tab' || event.ctrlKey || event.metaKey) return;  // the browser's own
    if (!started) {
      if (event.key === 'Enter') { event.preventDefault(); start(); }
      return;
    }
    if (closed) return;
    const code = keyCode(event);
    if (code === 0) return;
    event.preventDefault();
    if (window.briveloKeyTimes) window.briveloKeyTimes.push({ code, at: performance.now(), ctx: ctx.currentTime });
    if (code === 86 /* V */ && !event.repeat) { toggleVoice(); return; }
    // The key's own time, on the clock the game reads (both are the page's performance clock).
    Module._web_key_down(code, rawCode(event), event.timeStamp);
  });
  // A click on the game area starts it: a mouse, or a screen reader that turns Enter into a click
  // (JAWS's virtual cursor).
  root.addEventListener('click', () => { if (!started) start(); });
  // One press of a key from the on-screen controls (touch.js): code as keyCode() gives it,
  // stamp the press's own time on the page's clock. Before the start any press starts.
  window.briveloPress = (code, stamp) => {
    if (!started) { start(); return; }
    if (closed) return;
    if (code === 86 /* V */) { toggleVoice(); return; }
    const raw = rawCode({ code: 'Toque' + code });
    Module._web_key_down(code, raw, stamp);
    Module._web_key_up(code, raw);
  };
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
  // The bank: the desktop's decoded samples in lossless files; their lengths and checksums are
  // in the manifest, so a decoder that trimmed or padded them would show.
  const bank = new Map();
  // The 16-bit value a decoded sample came from. Browsers turn 16-bit samples into floats by
  // 1/32768, or by 1/32767 for positive ones (Chromium): whichever gives the float back exactly.
  function pcmValue(v) {
    const a = Math.round(v * 32768);
    if (v <= 0 || Math.fround(a / 32768) === v) return Math.max(-32768, a);
    return Math.min(32767, Math.round(v * 32767));
  }
  async function loadBank() {
    const manifest = await (await fetch('sounds/manifest.json')).json();
    await Promise.all(manifest.sounds.map(async (entry) => {
      const data = await (await fetch('sounds/' + entry.file)).arrayBuffer();
      const buffer = await decoder().decodeAudioData(data);
      bank.set(entry.name, buffer);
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
    }));
    loaded = true;
    window.briveloLoadedAt = performance.now();
    if (startWanted) start();
  }

  window.Module = {
    brivelo: Object.assign({}, sound, speech, labels, storage),
    onRuntimeInitialized() { loadBank(); },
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
