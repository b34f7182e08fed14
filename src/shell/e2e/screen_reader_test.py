#!/usr/bin/env python3
"""Reading the speech daemon's protocol log (screen_reader.ProtocolLog) on hand-written logs:
clients told apart by name, the time of each message, texts as the client sent them."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import base64  # noqa: E402

from screen_reader import ProtocolLog, heard, log_time  # noqa: E402


def entry(when, fd, data, direction="DATA"):
    raw = data.encode("utf-8")
    return (b"[" + when.encode() + b"] speechd:     " + str(fd).encode() + b":" +
            direction.encode() + b":|" + raw + b"| (" + str(len(raw)).encode() + b")\n")


def local(year, month, day, hour, minute, second, micro):
    return time.mktime((year, month, day, hour, minute, second, 0, 0, -1)) + micro / 1e6


class LogTimeTest(unittest.TestCase):
    def test_reads_the_daemons_timestamps(self):
        cases = [
            # The microseconds are not zero-padded: 5409 is 0.005409 s.
            ("Tue Dec 15 09:19:38 2026 : 5409", local(2026, 12, 15, 9, 19, 38, 5409)),
            ("Tue Dec 15 09:19:38 2026 : 987654", local(2026, 12, 15, 9, 19, 38, 987654)),
            ("Mon Jan  5 23:59:59 2026 : 0", local(2026, 1, 5, 23, 59, 59, 0)),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertAlmostEqual(log_time(text), want, places=6)

    def test_rejects_what_is_not_a_timestamp(self):
        with self.assertRaises(AssertionError):
            log_time("09:19:38")


class ProtocolLogTest(unittest.TestCase):
    def read(self, data):
        with tempfile.NamedTemporaryFile(delete=False) as f:
            f.write(data)
        self.addCleanup(os.unlink, f.name)
        return ProtocolLog(f.name).events()

    def test_tells_clients_apart_and_times_each_message(self):
        log = b"".join([
            entry("Tue Dec 15 09:00:00 2026 : 100", 17, "SET self CLIENT_NAME unknown:Orca:default\r\n"),
            entry("Tue Dec 15 09:00:00 2026 : 200", 17, "SET self CLIENT_NAME unknown:Orca:default\r\n",
                  "REPLY"),
            entry("Tue Dec 15 09:00:01 2026 : 1000", 17, "SPEAK\r\n"),
            entry("Tue Dec 15 09:00:01 2026 : 2000", 17, "<speak>Screen reader on.</speak>\r\n"),
            entry("Tue Dec 15 09:00:01 2026 : 3000", 17, ".\r\n"),
            entry("Tue Dec 15 09:00:02 2026 : 0", 18, 'SET SELF CLIENT_NAME "root:brivelo:main"\r\n'),
            entry("Tue Dec 15 09:00:02 2026 : 10", 18, "CANCEL SELF\r\n"),
            entry("Tue Dec 15 09:00:02 2026 : 20", 18, "speak\r\n"),
            # Two lines, one starting with a dot (escaped by doubling), the "|" inside a text.
            entry("Tue Dec 15 09:00:02 2026 : 30", 18, "Menú principal | uno\r\n..dos\r\n"),
            entry("Tue Dec 15 09:00:02 2026 : 500000", 18, ".\r\n"),
            entry("Tue Dec 15 09:00:03 2026 : 0", 17, "CHAR i\r\n"),
            entry("Tue Dec 15 09:00:03 2026 : 10", 17, "KEY space\r\n"),
        ])
        events = [e for e in self.read(log) if e.kind != "set"]
        self.assertEqual([(e.client, e.kind, e.text) for e in events], [
            ("unknown:Orca:default", "speak", "<speak>Screen reader on.</speak>"),
            ("root:brivelo:main", "cancel", "SELF"),
            ("root:brivelo:main", "speak", "Menú principal | uno\n.dos"),
            ("unknown:Orca:default", "char", "i"),
            ("unknown:Orca:default", "key", "space"),
        ])
        self.assertTrue(events[0].is_orca() and not events[0].is_game())
        self.assertTrue(events[2].is_game() and not events[2].is_orca())
        self.assertEqual(events[0].spoken_text(), "Screen reader on.")
        # A message counts from its final dot.
        self.assertAlmostEqual(events[2].time, local(2026, 12, 15, 9, 0, 2, 500000), places=6)
        self.assertEqual([e.is_speech() for e in events], [True, False, True, True, True])

    def test_a_reused_connection_number_takes_the_new_clients_name(self):
        log = b"".join([
            entry("Tue Dec 15 09:00:00 2026 : 0", 17, "SET self CLIENT_NAME root:brivelo:main\r\n"),
            entry("Tue Dec 15 09:00:00 2026 : 1", 17, "SPEAK\r\nHola\r\n.\r\n"),
            b"### private_speechd restart\n",
            entry("Tue Dec 15 09:00:05 2026 : 0", 17, "SPEAK\r\nsin nombre\r\n.\r\n"),
            entry("Tue Dec 15 09:00:06 2026 : 0", 17, "SET self CLIENT_NAME unknown:Orca:default\r\n"),
            entry("Tue Dec 15 09:00:06 2026 : 1", 17, "SPEAK\r\nHello\r\n.\r\n"),
        ])
        spoken = [(e.client, e.text) for e in self.read(log) if e.kind == "speak"]
        self.assertEqual(spoken, [("root:brivelo:main", "Hola"), ("?", "sin nombre"),
                                  ("unknown:Orca:default", "Hello")])

    def test_an_entry_still_being_written_is_left_for_later(self):
        whole = entry("Tue Dec 15 09:00:00 2026 : 0", 17, "SPEAK\r\nHola\r\n.\r\n")
        self.assertEqual(self.read(whole[:-6]), [])
        self.assertEqual([e.text for e in self.read(whole)], ["Hola"])


class CoarseSecondTest(unittest.TestCase):
    """The daemon's stamps take their seconds from the coarse clock: in the first milliseconds
    of a second they can name the previous one. A line the log did not hold at a look is read
    as written after that look."""

    def setUp(self):
        f = tempfile.NamedTemporaryFile(delete=False)
        f.close()
        self.path = f.name
        self.addCleanup(os.unlink, f.name)
        self.now = 0.0
        self.log = ProtocolLog(self.path, clock=lambda: self.now)
        self.append(entry("Tue Dec 15 09:00:00 2026 : 0", 18,
                          "SET self CLIENT_NAME root:brivelo:main\r\n"))

    def append(self, data):
        with open(self.path, "ab") as f:
            f.write(data)

    def speak(self, stamp, text):
        self.append(entry(stamp, 18, "SPEAK\r\n%s\r\n.\r\n" % text))

    def test_a_line_stamped_a_second_early_is_read_as_written(self):
        base = local(2026, 12, 15, 9, 0, 1, 0)
        cases = [
            # (look at the log before the line, its stamp, the time read)
            # Stamped 1 s early in a second's first milliseconds: read 1 s later.
            (base + 0.95, "Tue Dec 15 09:00:01 2026 : 1200", base + 1.0012),
            (base + 0.30, "Tue Dec 15 09:00:01 2026 : 19000", base + 1.019),
            # Not in a second's first milliseconds: the stamp stands.
            (base + 0.95, "Tue Dec 15 09:00:01 2026 : 800000", base + 0.8),
            # Written just after the look: the stamp stands.
            (base + 0.05, "Tue Dec 15 09:00:01 2026 : 1200", base + 0.0012),
            # The look was long before: nothing tells the stamp is early.
            (base - 2.0, "Tue Dec 15 09:00:01 2026 : 1200", base + 0.0012),
        ]
        for look, stamp, want in cases:
            with self.subTest(look=look - base, stamp=stamp):
                self.setUp()
                self.now = look
                self.log.mark()
                self.speak(stamp, "Salir")
                self.now = look + 5
                spoken = [e for e in self.log.events() if e.kind == "speak"]
                self.assertEqual([e.text for e in spoken], ["Salir"])
                self.assertAlmostEqual(spoken[0].time, want, places=4)

    def test_lines_read_before_a_look_keep_their_stamps(self):
        base = local(2026, 12, 15, 9, 0, 1, 0)
        self.speak("Tue Dec 15 09:00:01 2026 : 1200", "Hola")
        self.now = base + 0.9
        self.log.mark()  # the line was already there
        self.speak("Tue Dec 15 09:00:02 2026 : 3000", "Adiós")
        self.now = base + 3
        times = [e.time for e in self.log.events() if e.kind == "speak"]
        self.assertAlmostEqual(times[0], base + 0.0012, places=4)
        self.assertAlmostEqual(times[1], base + 1.003, places=4)

    def test_each_poll_of_a_wait_is_a_look(self):
        base = local(2026, 12, 15, 9, 0, 1, 0)
        self.now = base + 0.9
        self.log.events()
        self.speak("Tue Dec 15 09:00:01 2026 : 2500", "Salir")
        self.now = base + 1.2
        event = self.log.wait_for(lambda e: e.kind == "speak" and e.time >= base + 0.95,
                                  timeout=5, what="Salir")
        self.assertAlmostEqual(event.time, base + 1.0025, places=4)


class HeardTest(unittest.TestCase):
    """How far each message was spoken, Orca's SSML matched by its words to what the recording
    script spoke."""

    ORCA = "SET self CLIENT_NAME unknown:Orca:default\r\n"

    def events(self, *texts):
        data = entry("Tue Dec 15 09:00:00 2026 : 0", 17, self.ORCA)
        for i, text in enumerate(texts):
            data += entry("Tue Dec 15 09:00:01 2026 : %d" % i, 17, "SPEAK\r\n%s\r\n.\r\n" % text)
        with tempfile.NamedTemporaryFile(delete=False) as f:
            f.write(data)
        self.addCleanup(os.unlink, f.name)
        return ProtocolLog(f.name).events()

    @staticmethod
    def runs(*spoken):
        """said.log lines: (words, ended) in the order the script started them."""
        lines = []
        for pid, (words, ended) in enumerate(spoken, start=100):
            lines.append(b"start %d %s es" % (pid, base64.b64encode(words.encode("utf-8"))))
            if ended:
                lines.append(b"end %d" % pid)
        return b"\n".join(lines) + b"\n"

    def test_ssml_is_matched_by_its_words(self):
        events = self.events(
            '<speak><mark name="0:5"/>Golpe <mark name="6:9"/>con Driver, 231 metros.</speak>',
            '<speak>\u00a1Logro desbloqueado! Pies &amp; manos</speak>',
            "<speak>Hoyo 1 completado en 3 golpes: Birdie.</speak>",
            "<speak>Hoyo 2, par 3.</speak>")
        said = self.runs(("Golpe con Driver, 231 metros.", True),
                         ("\u00a1Logro desbloqueado! Pies & manos", False),
                         ("Hoyo 1 completado en 3 golpes: Birdie.", True))
        got = [(e.spoken_text(), state) for e, state in heard(events, said)]
        self.assertEqual(got, [("Golpe con Driver, 231 metros.", "completed"),
                               ("\u00a1Logro desbloqueado! Pies & manos", "cut_off"),
                               ("Hoyo 1 completado en 3 golpes: Birdie.", "completed"),
                               ("Hoyo 2, par 3.", "waiting")])

    def test_a_message_passed_over_is_dropped(self):
        events = self.events("<speak>uno</speak>", "<speak>dos</speak>", "<speak>tres</speak>")
        said = self.runs(("uno", False), ("tres", False))
        self.assertEqual([state for _, state in heard(events, said)],
                         ["cut_off", "dropped", "speaking"])


if __name__ == "__main__":
    unittest.main()
