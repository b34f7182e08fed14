"""End-to-end harness for the real game executable: the one module the tests import. It gathers
the names of the modules that own each concern:

- e2e_base: failures and checks, the log, timeouts, the build's paths, child processes, run(),
- session: one test's private world (Xvfb, a private speech daemon, a copy of bin/, the game,
  its keys and what it said),
- sound_servers: private PulseAudio and PipeWire servers with a recordable null sink,
- fallback_voice: the espeak-ng fallback voice captured through ALSA's file plugin,
- player_user: a normal user of the machine for the game to run as,
- screenshots: pictures of the game's windows and the text lines found in them,
- golfer: the scripted golfer that plays holes by ear (its play in tests/golfer/golfer.json).
"""
import time  # noqa: F401  (tests use harness.time)

from e2e_base import (EXIT_TIMEOUT_S, REPO, SPEECH_TIMEOUT_S, START_TIMEOUT_S,  # noqa: F401
                      E2EFailure, _terminate_on_signals, bin_dir, check, log, run,
                      speechd_script, stop_process)
from fallback_voice import (FALLBACK_ASOUNDRC, capture_fallback_voice,  # noqa: F401
                            fallback_mark, fallback_played_since)
from golfer import AIM_STEP_DEG, CLUBS, WIND_KMH, Golfer, Status, start_round  # noqa: F401
from player_user import PlayerSession, remove_user  # noqa: F401
from screenshots import (convert_binary, dark_rows, import_binary, read_gray,  # noqa: F401
                         text_columns, text_lines)
from session import INPUT_GATE_S, SECONDS_PER_MESSAGE, Session  # noqa: F401
from sound_servers import PrivatePipeWire, PrivatePulse  # noqa: F401
