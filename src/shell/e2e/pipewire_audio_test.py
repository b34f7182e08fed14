"""The desktop's sound path on PipeWire, Debian 12's desktop sound, heard at the sound server: a
private stack (pipewire, wireplumber, pipewire-pulse, a null sink at 44.1 kHz) as a desktop
without systemd runs it, and the real game under Xvfb with SDL's own choice of driver (through
pipewire-pulse) or, with the argument "native", SDL's PipeWire driver. The speech service speaks
through pipewire-pulse with espeak-ng, English by default as on many desktops. A recording of the
sink's monitor must hold

- the menu music, matched sample by sample against the decoded file at its level (0.25),
- speech while the menu speaks, in the Spanish voice (the module's log names each voice),
- the flag beacon on the first tee, its pulses 2.2 s apart;

through pipewire-pulse, the queue it keeps of the game's sound must be short (pw-dump);

then the three daemons are killed with SIGKILL and started again, and within 3 s of the server's
return the recording holds the ambience and the beacon again, while the game plays on. SDL's
PipeWire driver never reports a lost server: the game must notice by itself that its device
stopped taking sound.

Usage: pipewire_audio_test.py [default|native]
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pulse_audio_test as heard  # noqa: E402  (the recording's checks; needs numpy)
import harness  # noqa: E402
from harness import check, log  # noqa: E402

DRIVERS = {"default": None, "native": "pipewire"}
VOICE_TIMEOUT_S = 20
# The longest queue of the game's sound that pipewire-pulse may keep, ms (its defaults: 16 ms).
MAX_PULSE_QUEUE_MS = 7.0


def check_spanish_voice(server):
    """The speech service's espeak-ng module spoke the menu in its Spanish voice, and only in
    it, although the service's own default language is English."""
    deadline = time.time() + VOICE_TIMEOUT_S
    while not server.voices() and time.time() < deadline:
        time.sleep(0.2)
    voices = server.voices()
    log("voices the speech service's synthesiser was set to: %s" % voices)
    check(voices, "the speech service's synthesiser never spoke")
    check(set(voices) == {"es"}, "spoken in other voices than Spanish: %s" % voices)


def check_driver(server, mode):
    """The game's stream reached the graph the way the mode says: through pipewire-pulse for
    SDL's own choice, natively for SDL's PipeWire driver."""
    streams = server.streams("brivelo")
    log("the game's streams in the graph, by API: %s" % streams)
    want = "pipewire" if mode == "native" else "pipewire-pulse"
    check(streams == [want], "the game's streams are %s, not one through %s" % (streams, want))
    if mode == "default":
        check_pulse_queue(server)


def check_pulse_queue(server):
    """pipewire-pulse keeps a short queue of the game's sound: the target length it settled on
    for the stream (its own defaults make it 16 ms whatever the game asks) leaves room for key
    to ear within 12 ms."""
    _, node = server.stream_nodes("brivelo")[0]
    queued_ms = 1000.0 * int(node.get("pulse.attr.tlength", 0)) / (4 * server.RATE)
    num, _, denom = node.get("node.latency", "0/1").partition("/")
    cycle = int(num) * server.RATE // int(denom or 1)
    log("pipewire-pulse keeps %.1f ms of the game's sound (minreq %s bytes) and asks the graph "
        "for %d frames" % (queued_ms, node.get("pulse.attr.minreq"), cycle))
    check(0 < queued_ms <= MAX_PULSE_QUEUE_MS,
          "pipewire-pulse keeps %.1f ms of the game's sound queued, more than %.1f ms"
          % (queued_ms, MAX_PULSE_QUEUE_MS))


def test(mode):
    check(mode in DRIVERS, "unknown mode %r (default or native)" % mode)
    with harness.Session("pipewire-" + mode, with_speech=False) as s:
        server = harness.PrivatePipeWire(os.path.join(s.tmp, "pw"))
        try:
            server.start()
            speech_env = server.start_speechd()
            first = os.path.join(s.tmp, "first.raw")
            server.record(first)
            s.extra_env.update(server.env())
            s.extra_env.update(speech_env)
            s.extra_env["SDL_AUDIODRIVER"] = DRIVERS[mode]
            s.start_game()
            s.open_window()
            heard.check_menu(s, first)
            check_driver(server, mode)
            check_spanish_voice(server)
            heard.check_round_start(s, first)
            heard.check_recovery(s, server)
            # For the record: the way back (SDL's own choice may take another driver while
            # pipewire-pulse is not up yet) and how often the device was lost and reopened.
            log("after the restart the game's streams are %s; its notes: %s" % (
                server.streams("brivelo"),
                [l for l in s.stderr_text().splitlines() if "salida de sonido" in l]))
        finally:
            server.close()


if __name__ == "__main__":
    harness.run(lambda: test(sys.argv[1] if len(sys.argv) > 1 else "default"))
