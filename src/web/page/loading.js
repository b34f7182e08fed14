// The page's loading of the sound bank: the manifest, then each sound in the order play needs it,
// each fetch tried again after a failure, then given up so that the game plays on without that
// sound. It knows how far the loading is, in words for the player. Runs on the page's main
// thread; game.js creates one loader and gives it the decoder and what to do with each sound.
'use strict';

window.briveloLoading = (function () {
  // The menu's music first (it plays from the first word), then the swings and the ball (a
  // round's first shot), the rest of a round's sounds, and the ambience loops last.
  const SOUND_ORDER = ['menu_music', 'swing_driver', 'ball_flight', 'ball_bounce', 'swing_wood3', 'swing_iron',
                       'swing_short_iron', 'swing_chip', 'swing_putt', 'water_splash', 'applause',
                       'wind_ambience', 'birds_ambience', 'rain_ambience'];
  // Each sound in the player's words, for the failure notes.
  const SOUND_WORDS = {
    menu_music: 'la música del menú', swing_driver: 'el golpe de driver', swing_wood3: 'el golpe de madera 3',
    swing_iron: 'el golpe de hierro', swing_short_iron: 'el golpe de hierro corto',
    swing_chip: 'el golpe de aproximación', swing_putt: 'el golpe de putt', ball_flight: 'el vuelo de la bola',
    ball_bounce: 'el bote de la bola', water_splash: 'la bola al agua', applause: 'el aplauso',
    wind_ambience: 'el viento', birds_ambience: 'los pájaros', rain_ambience: 'la lluvia',
  };
  // Waits before the second and third attempt of a fetch (ms): a dropped connection or a busy
  // server gets a moment; a file that is really missing costs the player under 2 s.
  const RETRY_WAITS_MS = [400, 1200];

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // The file's bytes, tried at once and again after each of waits (ms); throws the last failure.
  async function fetchBytes(url, waits) {
    let failure = null;
    for (let attempt = 0; attempt <= waits.length; attempt++) {
      if (attempt > 0) await sleep(waits[attempt - 1]);
      try {
        const response = await fetch(url, attempt > 0 ? { cache: 'reload' } : {});
        if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
        return await response.arrayBuffer();
      } catch (e) {
        failure = e;
      }
    }
    throw failure;
  }

  // A script of the site, run once it is in; tried as the sounds are.
  async function loadScript(src) {
    let failure = null;
    for (let attempt = 0; attempt <= RETRY_WAITS_MS.length; attempt++) {
      if (attempt > 0) await sleep(RETRY_WAITS_MS[attempt - 1]);
      try {
        await new Promise((resolve, reject) => {
          const script = document.createElement('script');
          script.src = src;
          script.onload = resolve;
          script.onerror = () => { script.remove(); reject(new Error(src + ': not loaded')); };
          document.head.appendChild(script);
        });
        return;
      } catch (e) {
        failure = e;
      }
    }
    throw failure;
  }

  // The desktop's own MP3s are decoded by libmpg123 compiled to WebAssembly (mpg123-decoder,
  // fetched the first time an MP3 needs it): the desktop's decoder, so the same frames, each
  // sample within one 16-bit step of the desktop's (the desktop asks libmpg123 for 16-bit
  // samples, this build gives floats). Each sample is rounded to its 16-bit value, as the
  // desktop's are. Returns what a decoded AudioBuffer offers.
  let mp3Ready = null;
  function mp3DecoderIn() {
    if (!mp3Ready) mp3Ready = loadScript('mpg123-decoder.min.js');  // given up once for every MP3
    return mp3Ready;
  }
  async function decodeMp3(bytes) {
    await mp3DecoderIn();
    const decoder = new window['mpg123-decoder'].MPEGDecoder();
    await decoder.ready;
    let decoded;
    try {
      decoded = decoder.decode(new Uint8Array(bytes));
    } finally {
      decoder.free();
    }
    const channels = decoded.channelData.map((data) => {
      const out = new Float32Array(decoded.samplesDecoded);
      for (let i = 0; i < out.length; i++) out[i] = Math.max(-32768, Math.min(32767, Math.round(data[i] * 32768))) / 32768;
      return out;
    });
    return { length: decoded.samplesDecoded, numberOfChannels: channels.length, sampleRate: decoded.sampleRate,
             getChannelData: (c) => channels[c] };
  }

  function list(words) {
    if (words.length < 2) return words.join('');
    return words.slice(0, -1).join(', ') + ' y ' + words[words.length - 1];
  }

  function rank(name) {
    const i = SOUND_ORDER.indexOf(name);
    return i < 0 ? SOUND_ORDER.length : i;
  }

  // decode(bytes): a promise of the decoded sound (FLAC); deliver(entry, decoded): hands it to the game;
  // failed(text): tells the player a failure, once per failure; finished(): all is tried.
  function createLoader({ decode, deliver, failed, finished }) {
    let total = null;      // sounds in the manifest, once it is in
    let manifestLost = false;
    let done = false;
    const arrived = new Set();
    const lost = [];
    // The manifest is small: it comes beside the game's code, so the count is known at once.
    const manifestIn = fetchBytes('sounds/manifest.json', RETRY_WAITS_MS)
      .then((bytes) => {
        const manifest = JSON.parse(new TextDecoder().decode(bytes));
        total = manifest.sounds.length;
        return manifest;
      })
      .catch((e) => {
        console.error('manifest', e);
        return null;
      });

    async function decodeAndDeliver(entry, bytes) {
      try {
        const decoded = await (entry.file.endsWith('.mp3') ? decodeMp3(bytes) : decode(bytes));
        // A decoder that gives other frames (one missing a codec, or trimming differently)
        // would break the loops' wraps and the game's timing: such a sound counts as lost.
        if (decoded.length !== entry.frames || decoded.sampleRate !== 44100) {
          throw new Error(`${entry.name}: ${decoded.length} frames at ${decoded.sampleRate} Hz, want ${entry.frames}`);
        }
        deliver(entry, decoded);
        arrived.add(entry.name);
      } catch (e) {
        console.error('sound', entry.name, e);
        lost.push(entry.name);
      }
    }

    async function run() {
      const manifest = await manifestIn;
      if (manifest === null) {
        manifestLost = true;
        done = true;
        failed('No se pudo cargar la lista de sonidos: el juego se juega sin sonidos, solo con la voz.');
        finished();
        return;
      }
      const entries = [...manifest.sounds].sort((a, b) => rank(a.name) - rank(b.name));
      // The decoder comes beside the first MP3, not after it.
      if (entries.some((entry) => entry.file.endsWith('.mp3'))) mp3DecoderIn().catch(() => {});
      // One file at a time, in order, so the first ones have the whole connection; a sound is
      // decoded while the next one downloads, and handed over in the same order. A file that
      // fails is tried again beside the others, so it holds none of them up.
      let decoding = Promise.resolve();
      const retries = [];
      for (const entry of entries) {
        const url = 'sounds/' + entry.file;
        try {
          const bytes = await fetchBytes(url, []);
          decoding = decoding.then(() => decodeAndDeliver(entry, bytes));
        } catch (e) {
          retries.push(sleep(RETRY_WAITS_MS[0]).then(() => fetchBytes(url, RETRY_WAITS_MS.slice(1))).then(
            (bytes) => { decoding = decoding.then(() => decodeAndDeliver(entry, bytes)); },
            (failure) => { console.error('sound', entry.name, failure); lost.push(entry.name); }));
        }
      }
      await Promise.all(retries);
      await decoding;
      done = true;
      if (lost.length > 0) {
        lost.sort((a, b) => rank(a) - rank(b));
        const words = list(lost.map((name) => SOUND_WORDS[name] || name));
        failed(lost.length === 1
          ? `No se pudo cargar un sonido, ${words}: el juego sigue sin él.`
          : `No se pudieron cargar ${lost.length} sonidos (${words}): el juego sigue sin ellos.`);
      }
      finished();
    }

    return {
      run,
      done: () => done,
      has: (name) => arrived.has(name),
      lost: (name) => lost.includes(name) || manifestLost,
      // How far the loading is, in the player's words.
      progress() {
        if (manifestLost) return 'No se pudo cargar la lista de sonidos: el juego sigue solo con la voz.';
        if (total === null) return 'Cargando los sonidos: aún no ha llegado ninguno.';
        if (done && lost.length === 0) return 'Todos los sonidos están cargados.';
        const count = `Sonidos cargados: ${arrived.size} de ${total}.`;
        if (!done) return count;
        return count + ' Los demás no se pudieron cargar.';
      },
    };
  }

  // The game's compiled code, fetched (the page's preload link has it on the way already),
  // tried again as the sounds are, and instantiated with the game's imports.
  async function loadGameCode(imports) {
    const bytes = await fetchBytes('brivelo.wasm', RETRY_WAITS_MS);
    return (await WebAssembly.instantiate(bytes, imports)).instance;
  }

  return { createLoader, loadGameCode };
})();
