"""The desktop's sound path, heard at the sound server: the real game plays through SDL's
PulseAudio driver into a private server's null sink, and the speech service's espeak-ng module
speaks into the same sink. A recording of the sink's monitor must hold

- the menu music, matched sample by sample against the decoded file at its level (0.25),
- speech when the menu speaks (what is left once the music is taken away),
- the flag beacon on the first tee, its pulses 2.2 s apart;

then the sound server is killed and started again, and within 3 s of its return the recording
holds the ambience (its loops from their beginning, sample by sample: the birds at 0.22, the
wind at the hole's level, the rain when it rains) and the beacon again, while the game plays on.

The server legitimately moves the game's sound in the recording: it plays silence while a
client is late on a busy machine and now and then drops a few frames, and the recorder may
connect before or after the game's first sound. So every sound is found where it is heard
sample by sample, and followed from there, never placed by the recording's start.
"""
import os
import subprocess
import sys
import time

try:
    import numpy as np
except ImportError:  # an interpreter of its own without the system's numpy: use the system's
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

import harness
from harness import check, log

RATE = 44100
MUSIC_LEVEL = 0.25
BIRDS_LEVEL = 0.22
RAIN_LEVEL = 0.2
BEACON_INTERVAL_S = 2.2  # the first tee of the first course
RECOVERY_LIMIT_S = 3.0


def tag_delay(path):
    """The encoder delay in frames written in an MP3's LAME tag (None without one)."""
    with open(path, "rb") as f:
        head = f.read(4096)
    at = max(head.find(b"Info"), head.find(b"Xing"))
    if at < 0 or head[at + 120:at + 124] != b"LAME":
        return None
    field = head[at + 141:at + 144]
    return (field[0] << 4) | (field[1] >> 4)


def decoded(name):
    """A sound of the game's bank as float stereo frames, decoded by lame and trimmed at its
    start as the game's decoder trims it (by the delay in the LAME tag; lame itself skips
    only the standard 576 + 529 frames)."""
    source = os.path.join(harness.bin_dir(), "sounds", name + ".mp3")
    raw = subprocess.run(["lame", "--quiet", "--decode", "-t", source, "-"],
                         stdout=subprocess.PIPE, check=True).stdout
    frames = np.frombuffer(raw, dtype="<i2").reshape(-1, 2).astype(np.float64) / 32768.0
    delay = tag_delay(source)
    return frames[max(delay - 576, 0):] if delay is not None else frames


def recording(path):
    with open(path, "rb") as f:
        data = f.read()
    data = data[:len(data) // 4 * 4]
    return np.frombuffer(data, dtype="<i2").reshape(-1, 2).astype(np.float64) / 32768.0


def correlate(signal, template):
    """For every offset, the template's amplitude in the signal there (least squares)."""
    n = len(signal) + len(template)
    size = 1 << (n - 1).bit_length()
    spectrum = np.fft.rfft(signal, size) * np.conj(np.fft.rfft(template, size))
    corr = np.fft.irfft(spectrum, size)[:len(signal) - len(template) + 1]
    return corr / np.dot(template, template)


def beacon_template():
    n = int(RATE * 0.15)
    freqs = np.linspace(1000.0, 920.0, n)
    phase = 2 * np.pi * np.cumsum(freqs) / RATE
    return np.sin(phase) * np.exp(-3.0 * np.arange(n) / n)


def beacon_candidates(signal):
    """Start times (s) where the beacon's chirp is heard centred in both ears at 40 % of its
    level or more (a voice over it, or the server's fill-ins for a late client inside the
    150 ms pulse, take some of it away). Birds' calls and speech can pass this too: the
    beacon is told by its tempo (beacon_chain)."""
    template = beacon_template()
    expected = 0.13 * np.cos(np.pi / 4)  # centred: the pan law's gain on each side
    n = len(template)
    left = correlate(signal[:, 0], template) / expected
    right = correlate(signal[:, 1], template) / expected
    hit = (left > 0.4) & (left < 1.3) & (right > 0.4) & (right < 1.3) & (np.abs(left - right) < 0.1)
    starts = []
    i = 0
    while i < len(hit):
        if hit[i]:
            peak = i + int(np.argmax(left[i:i + n] * hit[i:i + n]))
            starts.append(peak / RATE)
            i = peak + n
        else:
            i += 1
    return starts


def beacon_chain(candidates):
    """The longest run of candidates BEACON_INTERVAL_S apart, each gap within the few tens of
    ms that a late client costs on a loaded machine."""
    best = []
    for first in candidates:
        chain = [first]
        while True:
            following = [c for c in candidates if abs(c - chain[-1] - BEACON_INTERVAL_S) < 0.15]
            if not following:
                break
            chain.append(following[0])
        if len(chain) > len(best):
            best = chain
    return best


def wait_for_frames(path, seconds):
    deadline = time.time() + seconds + 30
    while not os.path.exists(path) or os.path.getsize(path) < seconds * RATE * 4:
        check(time.time() < deadline, "the recorder wrote too little into %s" % path)
        time.sleep(0.1)


def test():
    with harness.Session("pulse", with_speech=False) as s:
        pulse = harness.PrivatePulse(os.path.join(s.tmp, "pulse"))
        try:
            pulse.start()
            speech_env = pulse.start_speechd()
            first = os.path.join(s.tmp, "first.raw")
            pulse.record(first)
            s.extra_env.update(pulse.env())
            s.extra_env.update(speech_env)
            s.extra_env["SDL_AUDIODRIVER"] = "pulseaudio"
            s.start_game()
            s.open_window()
            check_menu(s, first)
            check_round_start(s, first)
            check_recovery(s, pulse)
        finally:
            pulse.close()


def locate_clip(rec, clip, frame, seconds=0.25):
    """Where in a looping clip the `seconds` of the recording from `frame` are (left channels),
    searched over the whole clip: (clip position, amplitude, residual rms). A residual below
    EXACT means the recording holds the clip there sample by sample."""
    n = int(seconds * RATE)
    w = rec[frame:frame + n, 0]
    if len(w) < n or np.dot(w, w) < 1e-12:
        return 0, 0.0, float("inf")
    loop = np.concatenate([clip[:, 0], clip[:n, 0]])
    amplitude = correlate(loop, w) * np.dot(w, w)  # <loop window, w> at every clip position
    energy = np.concatenate([[0.0], np.cumsum(loop ** 2)])
    e = energy[n:n + len(amplitude)] - energy[:len(amplitude)]
    explained = np.where(e > 1e-9, amplitude ** 2 / np.maximum(e, 1e-9), 0.0)
    position = int(np.argmax(explained))
    level = amplitude[position] / e[position] if e[position] > 1e-9 else 0.0
    residual = float(np.sqrt(((w - level * loop[position:position + n]) ** 2).mean()))
    return position, level, residual


def anchor_clip(rec, clip, frames, what):
    """The first of the recording's frames at which the clip is heard sample by sample (a
    quarter of a second of it, found anywhere in the clip): (frame, clip position). The
    recording's start says nothing of where the clip is: the recorder may connect before or
    after the game's first sound, and the server inserts silence for a late client."""
    for frame in frames:
        position, level, residual = locate_clip(rec, clip, frame)
        if residual < EXACT and abs(level) > 0.05:
            log("%s: at %.3f s the recording holds %.3f s into it, amplitude %.4f"
                % (what, frame / RATE, position / RATE, level))
            return frame, position
    return None


def follow_clip(rec, clip, start, position=0, window_s=0.02, search_s=0.3):
    """Follows a looping clip through the whole recording, window by window (left channel),
    from frame `start`, where it is at `position` (an exact match), forwards and backwards:
    [(time s, amplitude, residual rms, clip position)] in time order, each window matched at
    its best place near the clip position expected from the nearest exact match on the way.
    What the sound server legitimately does to the stream moves that place: it plays silence
    while a client is late on a loaded machine (later in the recording the clip falls
    behind, by up to a few hundred ms at once) and now and then drops a few frames (the clip
    is a little ahead). A window holding such a gap, or a voice over the clip, is left with
    a residual."""
    n = int(window_s * RATE)
    length = len(clip)
    loop = np.concatenate([clip[:, 0]] * 3)
    small = int(0.05 * RATE)  # frames the server may drop between two exact matches
    out = {}
    for direction in (1, -1):
        anchor_frame, anchor_pos = start, position
        frames = range(start, len(rec) - n, n) if direction > 0 else range(start - n, -1, -n)
        for frame in frames:
            w = rec[frame:frame + n, 0]
            expected = anchor_pos + (frame - anchor_frame)
            wide = int((search_s + 0.05 * abs(frame - anchor_frame) / RATE) * RATE)
            # Forwards the clip may be behind the expected place by a gap, backwards ahead.
            lo = expected - (wide if direction > 0 else small)
            hi = expected + (small if direction > 0 else wide)
            if hi <= 0 or np.dot(w, w) < 1e-12:  # before the clip began, or silence
                out[frame] = (frame / RATE, 0.0, float(np.sqrt((w ** 2).mean())), None)
                continue
            lo = max(lo, 0)
            base = lo % length
            segment = loop[base:base + (hi - lo) + n]
            corr = correlate(segment, w) * np.dot(w, w)
            energy = np.concatenate([[0.0], np.cumsum(segment ** 2)])
            e = energy[n:n + len(corr)] - energy[:len(corr)]
            explained = np.where(e > 1e-9, corr ** 2 / np.maximum(e, 1e-9), 0.0)
            o = int(np.argmax(explained))
            amplitude = corr[o] / e[o] if e[o] > 1e-9 else 0.0
            residual = float(np.sqrt(((w - amplitude * segment[o:o + n]) ** 2).mean()))
            if residual < EXACT and abs(amplitude) > 0.05:
                anchor_frame, anchor_pos = frame, lo + o
            out[frame] = (frame / RATE, amplitude, residual, lo + o)
    return [out[f] for f in sorted(out)]


# A window matched sample by sample: what is left is below the 16-bit rounding of two mixes.
EXACT = 0.0005
# A voice over the music leaves this much at the least.
VOICE = 0.01


def first_sound(rec):
    loud = np.nonzero(np.abs(rec[:, 0]) + np.abs(rec[:, 1]) > 0)[0]
    check(len(loud) > 0, "the recording is silent")
    return int(loud[0])


def check_menu(s, path):
    # The menu's introduction takes about eight seconds; then the music plays alone.
    wait_for_frames(path, 24)
    rec = recording(path)
    music = decoded("menu_music")
    # The music is found where it plays alone, after the introduction, and followed from there
    # through the whole recording.
    first = first_sound(rec)
    anchor = anchor_clip(rec, music, range(first + 15 * RATE, len(rec) - RATE // 4, RATE // 2),
                         "menu music")
    check(anchor is not None,
          "the menu music is not heard sample by sample after the introduction")
    frame, position = anchor
    windows = follow_clip(rec, music, frame, position)
    # When the music began, from the earliest exact match (the clip does not loop that soon).
    exact = [w for w in windows if w[2] < EXACT and abs(w[1]) > 0.05]
    t0 = exact[0][0] - exact[0][3] / RATE
    after = [w for w in windows if w[0] >= t0 + 15.0]
    level = np.median([w[1] for w in after if w[2] < EXACT] or [0.0])
    exact_after = np.mean([w[2] < EXACT for w in after])
    log("menu music from %.2f s (first sound at %.2f s); from 15 s on the music alone at %.4f, "
        "%.0f %% of 20 ms windows sample-exact (the rest hold the server's fill-ins for a late "
        "client)" % (t0, first / RATE, level, 100 * exact_after))
    if t0 - first / RATE > LATE_MUSIC_S:
        check_voice_before_late_music(s, rec, first, t0)
    else:
        during = [w for w in windows if t0 + 1.5 <= w[0] < t0 + 5.5]
        voice = np.median([w[2] for w in during])
        exact_during = np.mean([w[2] < EXACT for w in during])
        log("with the introduction the residual is %.4f (%.0f %% of windows sample-exact)"
            % (voice, 100 * exact_during))
        check(voice > VOICE and exact_during < exact_after / 2,
              "no voice heard over the music while the menu speaks")
    check(exact_after >= 0.25 and abs(level - MUSIC_LEVEL) < 0.005,
          "the menu music alone does not match the file at its level")


# The music may begin seconds after the game's first sound, when the game took its output device
# for stalled and opened it again: SDL's PipeWire driver can stop after its first two buffers at
# the start, and the game opens again a device that has taken no frame for a second once it has
# had time to settle. The introduction has then begun alone.
LATE_MUSIC_S = 2.0
# How much of the introduction must be heard before such a late music (it lasts about 8 s).
VOICE_ALONE_S = 1.0


def check_voice_before_late_music(s, rec, first, t0):
    check("se perdió la salida de sonido" in s.stderr_text(),
          "the menu music began %.2f s after the first sound, and the game never lost its device"
          % (t0 - first / RATE))
    window = RATE // 50
    start, end = first + RATE // 10, int(t0 * RATE) - RATE // 20
    levels = [np.sqrt(np.mean(rec[i:i + window] ** 2)) for i in range(start, end - window, window)]
    voiced = sum(level > VOICE for level in levels) * window / RATE
    log("the device was opened again at the start; before the music %.2f s of voice alone"
        % voiced)
    check(voiced >= VOICE_ALONE_S,
          "no voice heard while the menu speaks (before the music, which began at %.2f s)" % t0)


def check_beacon(rec, what):
    """The beacon's pulses in the recording: a chain of at least three, their median gap
    BEACON_INTERVAL_S within 30 ms (each fill-in of the server for a late client delays what
    follows, so on a busy machine the gaps run a little long). Returns the chain's start
    times."""
    candidates = beacon_candidates(rec)
    chain = beacon_chain(candidates)
    log("beacon %s: pulses at %s s (candidates %s)" % (
        what, ", ".join("%.3f" % p for p in chain), ", ".join("%.3f" % c for c in candidates)))
    check(len(chain) >= 3, "no three beacon pulses %.1f s apart %s" % (BEACON_INTERVAL_S, what))
    check(abs(np.median(np.diff(chain)) - BEACON_INTERVAL_S) < 0.03,
          "beacon pulses %s not %.1f s apart: %s" % (what, BEACON_INTERVAL_S, np.diff(chain)))
    return chain


def check_round_start(s, path):
    before = os.path.getsize(path) // 4
    # Return on the menu's first row: a round on the first course; the beacon starts at once.
    s.key("Return")
    wait_for_frames(path, before / RATE + 9)
    check_beacon(recording(path)[before:], "on the first tee")


def ambience_start(rec, window_s=0.1, step_s=0.05):
    """Where the ambience loops began in a recording (frame), from the first window that holds
    them sample by sample: the wind (a dense noise, found anywhere in its clip), with the
    birds and the rain at the same place in theirs (they start in the same buffer), their
    levels fitted together and nothing else left over; the birds at theirs (windows where
    they call), the rain at its level or absent (a dry round), the wind at the level of a
    hole's wind (0.12 to 0.5 of the file). Short windows: a fill-in of the server for a late client
    shifts the dense noise and spoils any window it falls in. None if no window does."""
    wind = decoded("wind_ambience")
    others = [decoded("birds_ambience"), decoded("rain_ambience")]
    n = int(window_s * RATE)
    for frame in range(0, len(rec) - n, int(step_s * RATE)):
        position, _, _ = locate_clip(rec, wind, frame, seconds=window_s)
        columns = [clip[position:position + n, 0] for clip in [wind] + others]
        if any(len(c) < n for c in columns):
            continue
        w = rec[frame:frame + n, 0]
        levels, _, _, _ = np.linalg.lstsq(np.stack(columns, axis=1), w, rcond=None)
        residual = float(np.sqrt(((w - np.stack(columns, axis=1) @ levels) ** 2).mean()))
        birds_call = np.sqrt((columns[1] ** 2).mean()) > 0.01
        if (residual < EXACT and birds_call and abs(levels[1] - BIRDS_LEVEL) < 0.005
                and 0.11 < levels[0] < 0.52
                and min(abs(levels[2]), abs(levels[2] - RAIN_LEVEL)) < 0.005):
            log("ambience after the restart: at %.3f s the loops are %.3f s in, wind %.3f, "
                "birds %.3f, rain %.3f, residual %.5f" % (frame / RATE, position / RATE,
                                                          *levels, residual))
            return frame - position
    return None


def check_recovery(s, pulse):
    pulse.kill()
    killed = time.time()
    time.sleep(1.0)
    back = pulse.start()
    second = os.path.join(s.tmp, "second.raw")
    pulse.record(second)
    log("sound server killed, back after %.2f s" % (back - killed))
    wait_for_frames(second, 10)
    # The recorder connects a little after it is started: its first frame was captured as
    # long before now as the file holds (to within one poll of the file).
    rec = recording(second)
    began = time.time() - len(rec) / RATE
    check(s.game.poll() is None, "the game ended when the sound server went away")
    start = first_sound(rec)
    log("the recorder's first frame %.2f s after the server was back, first sound %.3f s later"
        % (began - back, start / RATE))
    # The loops start again from their beginnings, all in the same buffer, at their levels.
    began_loops = ambience_start(rec[:7 * RATE])
    check(began_loops is not None,
          "the ambience did not come back from its beginning at its level")
    # The restarted server passes no client's sound for a while (about 2 s on a busy machine,
    # the recorder's as much as the game's): times count from the recorder's first frame,
    # the first moment the server is known to play.
    ambience_s = began_loops / RATE
    pulses = check_beacon(rec, "after the sound server came back")
    beacon_s = pulses[0]
    log("after the sound server's return (it played again %.2f s after it accepted clients): "
        "ambience at %.2f s, beacon at %.2f s" % (began - back, ambience_s, beacon_s))
    check(ambience_s <= RECOVERY_LIMIT_S, "ambience back only after %.2f s" % ambience_s)
    check(beacon_s <= RECOVERY_LIMIT_S, "beacon back only after %.2f s" % beacon_s)
    check("la salida de sonido volvió" in s.stderr_text(), "the return is not on stderr")


if __name__ == "__main__":
    harness.run(test)
