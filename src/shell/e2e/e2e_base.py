"""What every end-to-end module shares: the failure a check raises, the log, the generous
timeouts of a busy machine, where the build's game and the private speech daemon's script are,
stopping a child process, and turning a test's outcome into CTest's exit status.

Environment (set by CTest): BRIVELO_BIN_DIR, BRIVELO_SPEECHD_SCRIPT.
"""
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", "..", ".."))

# Generous bounds: the machine may be busy compiling.
START_TIMEOUT_S = 60
SPEECH_TIMEOUT_S = 30
EXIT_TIMEOUT_S = 30


class E2EFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise E2EFailure(message)


def log(*parts):
    print("[e2e %s]" % time.strftime("%H:%M:%S"), *parts, flush=True)


def bin_dir():
    path = os.environ.get("BRIVELO_BIN_DIR") or os.path.join(REPO, "build", "bin")
    check(os.path.isfile(os.path.join(path, "brivelo")), "no game executable in %s" % path)
    return path


def speechd_script():
    return os.environ.get("BRIVELO_SPEECHD_SCRIPT") or os.path.join(
        REPO, "src", "speech", "testing", "private_speechd.sh")


def stop_process(proc):
    """Ends a child if it still runs: asked first (SIGTERM), killed after 10 s."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(10)


def _terminate_on_signals():
    """SIGTERM (CTest's timeout) and SIGINT unwind through the clean-up code."""
    def handler(signum, _frame):
        raise SystemExit("killed by signal %d" % signum)
    signal.signal(signal.SIGTERM, handler)
    signal.signal(signal.SIGINT, handler)


def run(test):
    """Runs test() and turns the outcome into an exit status for CTest."""
    try:
        test()
    except E2EFailure as e:
        log("FAILED:", e)
        sys.exit(1)
    log("passed")
