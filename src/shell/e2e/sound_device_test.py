"""The game on a desktop whose sound server is not (yet) there, heard from outside.

none_at_start: SDL's PulseAudio driver and no server at all. The window opens, the menu speaks,
then the player hears once, after the introduction, that there is no sound output yet; the
menu answers keys. A private PulseAudio server is then started on the socket the game looks
for: the menu music must be heard there, from its beginning and at its level (0.25), within
3 s of the server's start.

half_started: a sound server that accepts every connection and never answers (a fake socket of
the test's own, as a server stuck before linking its streams). The game must answer keys all
the while (every press within 2 s; the median is logged against the 0.1 s aimed at), tell the
player there is no sound output yet, and close at once when asked.

Run as: sound_device_test.py none_at_start | half_started
"""
import os
import socket
import statistics
import sys
import threading
import time

import harness
import pulse_audio_test  # the recording helpers (numpy)
import screen_reader  # the daemon's protocol log and XTEST keys
from harness import check, log

NO_OUTPUT = "Todavía no hay salida de sonido; el sonido empezará en cuanto aparezca."
MENU_INTRO = r"^Menú principal\. Usa flecha arriba"
# A reply slower than this means the UI thread was held (a blocked opening takes ~30 s).
REPLY_BOUND_S = 2.0
# What the game aims at for a reply; measured and logged, not held (a loaded machine).
REPLY_AIM_S = 0.1
PRESSES = 8
MUSIC_BACK_LIMIT_S = 3.0


def pulse_client_env(root):
    """A libpulse client that looks only for the server at root/runtime/pulse/native and never
    starts one of its own."""
    config = os.path.join(root, "client.conf")
    os.makedirs(root, exist_ok=True)
    with open(config, "w") as f:
        f.write("autospawn = no\n")
    return {"SDL_AUDIODRIVER": "pulseaudio", "PULSE_CLIENTCONFIG": config,
            "PULSE_SERVER": "unix:%s/runtime/pulse/native" % root}


def said_texts(s):
    return [m["text"] for m in s.said()]


def check_notice_once_after_intro(s):
    intro, _ = s.wait_said(MENU_INTRO, what="the menu introduction")
    notice, _ = s.wait_said(lambda t: t == NO_OUTPUT, after=intro, what="the no-output notice")
    texts = said_texts(s)
    log("what the game said:")
    for i, t in enumerate(texts):
        log("  %2d %s" % (i, t))
    check(texts.count(NO_OUTPUT) == 1, "the no-output notice was said %d times"
          % texts.count(NO_OUTPUT))
    check(notice > intro, "the notice came before the introduction")
    return notice


def timed_presses(s, keyboard, log_reader, count):
    """Down and Up in turn; each press's reply time at the daemon (s), every one checked."""
    times = []
    for i in range(count):
        key = "Down" if i % 2 == 0 else "Up"
        sent_at = keyboard.tap(key)
        event = log_reader.wait_for(
            lambda e: e.is_game() and e.is_speech() and e.time >= sent_at,
            timeout=screen_reader.LOG_TIMEOUT_S, what="the reply to %s" % key, alive=s.game)
        times.append(event.time - sent_at)
        time.sleep(0.3)
    return times


def quit_from_menu(s, keyboard, log_reader):
    """Up to "Salir" from the first row, then Return; returns seconds from Return to the exit."""
    sent_at = keyboard.tap("Up")
    log_reader.wait_for(lambda e: e.is_game() and e.is_speech() and e.time >= sent_at
                        and e.text == "Salir", timeout=screen_reader.LOG_TIMEOUT_S,
                        what="Up to Salir", alive=s.game)
    asked = time.time()
    keyboard.tap("Return")
    status = s.wait_exit()
    took = time.time() - asked
    check(status == 0, "the game ended with status %s" % status)
    return took


def open_keyboard(s):
    s.xdotool("windowfocus", "--sync", s.window)
    return screen_reader.Keyboard(":%d" % s.display)


def protocol_log(s):
    return screen_reader.ProtocolLog(os.path.join(s.speechd_dir, "logs", "protocol.log"))


def test_none_at_start():
    with harness.Session("no-sound-device") as s:
        root = os.path.join(s.tmp, "pulse")
        s.extra_env.update(pulse_client_env(root))
        pulse = harness.PrivatePulse(root)
        keyboard = None
        try:
            s.start_game()
            s.open_window()
            check_notice_once_after_intro(s)
            time.sleep(harness.INPUT_GATE_S)
            keyboard = open_keyboard(s)
            replies = timed_presses(s, keyboard, protocol_log(s), 2)
            log("menu replies without a sound device: %s s" % ", ".join("%.3f" % t for t in replies))
            check(max(replies) < REPLY_BOUND_S, "a key waited %.2f s" % max(replies))
            check("todavía no hay salida de sonido" in s.stderr_text(),
                  "the missing output is not on stderr")

            began = pulse.start()
            path = os.path.join(s.tmp, "music.raw")
            recording_began = pulse.record(path)
            pulse_audio_test.wait_for_frames(path, MUSIC_BACK_LIMIT_S + 2)
            rec = pulse_audio_test.recording(path)
            music = pulse_audio_test.decoded("menu_music")
            rate = pulse_audio_test.RATE
            first = pulse_audio_test.first_sound(rec)
            anchor = pulse_audio_test.anchor_clip(
                rec, music, range(first, len(rec) - rate // 4, rate // 10), "menu music")
            check(anchor is not None, "the menu music is not heard sample by sample")
            frame, position = anchor
            _, level, _ = pulse_audio_test.locate_clip(rec, music, frame)
            began_at = frame - position  # the recording's frame of the music's first frame
            heard_at = recording_began + began_at / rate
            log("the menu music began %.2f s after the sound server started, at %.4f; the "
                "recording's first sound at %.3f s, the music's beginning at %.3f s"
                % (heard_at - began, level, first / rate, began_at / rate))
            check(abs(level - pulse_audio_test.MUSIC_LEVEL) < 0.01,
                  "the menu music is at %.3f, not %.2f" % (level, pulse_audio_test.MUSIC_LEVEL))
            # lame's decoder and the game's may trim the file's start a few ms apart.
            check(abs(began_at - first) < 0.1 * rate,
                  "the first sound heard is not the menu music from its beginning")
            check(heard_at - began <= MUSIC_BACK_LIMIT_S,
                  "the music began %.2f s after the server" % (heard_at - began))
            check(said_texts(s).count(NO_OUTPUT) == 1, "the notice was said again")
            check("ya hay salida de sonido" in s.stderr_text(), "the new output is not on stderr")
            log("closing took %.2f s" % quit_from_menu(s, keyboard, protocol_log(s)))
        finally:
            if keyboard is not None:
                keyboard.close()
            pulse.close()


class SilentServer:
    """A listening socket that accepts every client and never says a word."""

    def __init__(self, path):
        os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(path)
        self.sock.listen(16)
        self.clients = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                client, _ = self.sock.accept()
            except OSError:
                return
            self.clients.append(client)

    def close(self):
        self.sock.close()
        for c in self.clients:
            c.close()


def test_half_started():
    with harness.Session("half-started-sound") as s:
        root = os.path.join(s.tmp, "pulse")
        env = pulse_client_env(root)
        s.extra_env.update(env)
        server = SilentServer(env["PULSE_SERVER"][len("unix:"):])
        keyboard = None
        try:
            s.start_game()
            s.open_window()
            check_notice_once_after_intro(s)
            check(server.clients, "the game never reached the sound server")
            keyboard = open_keyboard(s)
            replies = timed_presses(s, keyboard, protocol_log(s), PRESSES)
            log("replies while the sound server never answers: %s s; median %.3f s (aim %.1f s), "
                "longest %.3f s" % (", ".join("%.3f" % t for t in replies),
                                    statistics.median(replies), REPLY_AIM_S, max(replies)))
            check(max(replies) < REPLY_BOUND_S,
                  "a key waited %.2f s: the UI thread was held" % max(replies))
            took = quit_from_menu(s, keyboard, protocol_log(s))
            log("closing with the opening still waiting took %.2f s" % took)
        finally:
            if keyboard is not None:
                keyboard.close()
            server.close()


def main():
    which = sys.argv[1] if len(sys.argv) > 1 else "none_at_start"
    harness.run({"none_at_start": test_none_at_start, "half_started": test_half_started}[which])


if __name__ == "__main__":
    main()
