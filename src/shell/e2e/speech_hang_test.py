"""The game with a speech service that takes connections and never answers, heard from outside.

at_start: the address the game looks for holds a socket of the test's own that accepts every
connection and reads every command but never replies (a hung or half-started daemon). The
window must appear and the espeak-ng helper must speak the menu within 2 s of the start; a key
is answered by espeak-ng too. The address is then given to the private speech-dispatcher: the
game must go back to it at a following key.

mid_game: the private speech-dispatcher speaks the menu, then is stopped (SIGSTOP: it keeps its
socket and reads nothing). The next key's text must be heard from espeak-ng within 2 s of the
press; once the daemon runs again (SIGCONT) a following key is spoken by it again.

The espeak-ng helper plays through ALSA's default device, a file here (harness.
capture_fallback_voice); the daemon's protocol log tells what reached it.

Run as: speech_hang_test.py at_start | mid_game
"""
import os
import signal
import socket
import sys
import threading
import time

import harness
from harness import check, log

# What the player must get while the service is hung: the window and a voice, and the voice
# for each key (the game waits about one second for a reply before it gives up on the service).
HEARD_WITHIN_S = 2.0
# After the service answers again, the keys that may still go to espeak-ng (the game asks the
# hung service again every 2 s) before one reaches it.
BACK_WITHIN_KEYS = 40
POLL_S = 0.02


class SilentService:
    """A unix socket that accepts every connection and reads every byte, and never answers."""

    def __init__(self, path):
        self.path = path
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(64)
        self.connections = 0
        self.bytes_read = 0
        self.clients = []
        self.stopped = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stopped:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            self.connections += 1
            self.clients.append(client)
            threading.Thread(target=self._read, args=(client,), daemon=True).start()

    def _read(self, client):
        try:
            while True:
                data = client.recv(4096)
                if not data:
                    return
                self.bytes_read += len(data)
        except OSError:
            return

    def close(self):
        self.stopped = True
        self.listener.close()
        for c in self.clients:
            c.close()
        os.unlink(self.path)


def press(s, key, capture=None):
    """A real key press in the game's window, given the X focus first (the window may have
    appeared a moment ago); returns when it was sent (time_ns) and, with capture, how the
    espeak-ng capture looked just before (harness.fallback_mark)."""
    mark = harness.fallback_mark(capture) if capture else None
    sent_ns = time.time_ns()
    s.key_focused(s.window, key)
    return sent_ns, mark


def wait_fallback(s, capture, since, what):
    """Seconds from since (time_ns, fallback_mark) until espeak-ng's sound is written after it
    (generous bound: the check against HEARD_WITHIN_S is made by the caller)."""
    since_ns, mark = since
    deadline = time.time() + harness.SPEECH_TIMEOUT_S
    while not harness.fallback_played_since(capture, mark):
        check(s.game.poll() is None, "the game ended (status %s):\n%s"
              % (s.game.poll(), s.stderr_text()))
        check(time.time() < deadline, "espeak-ng never spoke %s" % what)
        time.sleep(POLL_S)
    return (time.time_ns() - since_ns) / 1e9


def press_until_the_service_speaks(s, after):
    """Down and Up in turn, 0.4 s apart, until the daemon receives one of their texts."""
    for i in range(BACK_WITHIN_KEYS):
        press(s, "Down" if i % 2 == 0 else "Up")
        time.sleep(0.4)
        said = s.said()[after:]
        if said:
            log("the service speaks again after %d keys: %r" % (i + 1, said[0]["text"]))
            return said[0]["text"]
    raise harness.E2EFailure("the service was not spoken to again within %d keys"
                             % BACK_WITHIN_KEYS)


def test_at_start():
    with harness.Session("speech-hung-start") as s:
        capture = harness.capture_fallback_voice(s)
        silent = SilentService(os.path.join(s.tmp, "hung.sock"))
        # The address the game uses is a link: first to the silent socket, later to the daemon.
        address = os.path.join(s.tmp, "service.sock")
        os.symlink(silent.path, address)
        s.extra_env["SPEECHD_ADDRESS"] = "unix_socket:" + address
        started_ns = time.time_ns()
        s.start_game()
        s.open_window()
        window_s = (time.time_ns() - started_ns) / 1e9
        voice_s = wait_fallback(s, capture, (started_ns, None), "the menu")
        log("window after %.2f s, espeak-ng's voice after %.2f s (silent service: %d connections,"
            " %d bytes read)" % (window_s, voice_s, silent.connections, silent.bytes_read))
        check(silent.connections >= 1 and silent.bytes_read > 0,
              "the game never tried the silent service")
        check(window_s < HEARD_WITHIN_S, "the window took %.2f s" % window_s)
        check(voice_s < HEARD_WITHIN_S, "espeak-ng's voice took %.2f s" % voice_s)

        time.sleep(harness.INPUT_GATE_S + 0.5)
        pressed = press(s, "Down", capture)
        key_s = wait_fallback(s, capture, pressed, "the answer to Down")
        log("Down answered by espeak-ng after %.2f s" % key_s)
        check(key_s < HEARD_WITHIN_S, "the answer to Down took %.2f s" % key_s)

        # The service answers from now on.
        os.symlink(os.path.join(s.speechd_dir, "run", "speechd.sock"), address + ".new")
        os.replace(address + ".new", address)
        silent.close()
        press_until_the_service_speaks(s, 0)
        s.check_spoken_in_spanish()


def test_mid_game():
    with harness.Session("speech-hung-mid-game") as s:
        capture = harness.capture_fallback_voice(s)
        s.boot_to_menu()
        with open(os.path.join(s.speechd_dir, "run", "speechd.pid")) as f:
            daemon = int(f.read())
        mark = s.mark()
        os.kill(daemon, signal.SIGSTOP)
        try:
            pressed = press(s, "Down", capture)
            key_s = wait_fallback(s, capture, pressed, "the answer to Down")
            log("daemon stopped: Down answered by espeak-ng after %.2f s" % key_s)
            check(key_s < HEARD_WITHIN_S, "the answer to Down took %.2f s" % key_s)
            pressed = press(s, "Up", capture)
            key_s = wait_fallback(s, capture, pressed, "the answer to Up")
            log("still stopped: Up answered by espeak-ng after %.2f s" % key_s)
            check(key_s < HEARD_WITHIN_S, "the answer to Up took %.2f s" % key_s)
        finally:
            os.kill(daemon, signal.SIGCONT)
        press_until_the_service_speaks(s, mark)
        s.check_spoken_in_spanish()


CASES = {"at_start": test_at_start, "mid_game": test_mid_game}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        sys.exit("usage: speech_hang_test.py %s" % " | ".join(CASES))
    CASES[sys.argv[1]]()
    log("ok")
