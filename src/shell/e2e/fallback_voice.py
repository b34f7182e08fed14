"""The espeak-ng fallback voice, heard through ALSA's file plugin: the game's espeak-ng helper
plays into ALSA's default device, which a private HOME's .asoundrc points at a file, so a test
can tell when the helper played a text (the game speaks through it when the speech service
hangs or is missing)."""
import os

FALLBACK_ASOUNDRC = """pcm.!default {
  type file
  slave.pcm "null"
  file "%s"
  format "raw"
}
"""


def capture_fallback_voice(session):
    """Sends what the espeak-ng helper plays (ALSA's default device, in a private HOME) into a
    file, and returns its path. Each message opens the device anew and the file starts again,
    so a text was played after a moment when the file is written after it."""
    home = os.path.join(session.tmp, "home")
    os.makedirs(home, exist_ok=True)
    capture = os.path.join(session.tmp, "espeak.raw")
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write(FALLBACK_ASOUNDRC % capture)
    session.extra_env.update({"HOME": home, "PULSE_SERVER": "unix:/nonexistent"})
    return capture


def fallback_mark(capture):
    """What the espeak-ng helper's capture is now (None before its first text), to tell a later
    text from it. File times come from the kernel's coarse clock, up to a tick behind
    time.time_ns(), so a text played within milliseconds of a moment can look older than that
    moment: compare the file with itself instead."""
    try:
        st = os.stat(capture)
    except FileNotFoundError:
        return None
    return (st.st_ino, st.st_size, st.st_mtime_ns, st.st_ctime_ns)


def fallback_played_since(capture, mark):
    """Whether the espeak-ng helper has played sound into capture since fallback_mark gave mark."""
    now = fallback_mark(capture)
    return now is not None and now[1] > 0 and now != mark

