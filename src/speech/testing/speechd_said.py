#!/usr/bin/env python3
"""What clients asked a private speech-dispatcher (private_speechd.sh) to say, and how far each
message got.

Usage: speechd_said.py DIR [--json]

Texts come from the daemon's protocol log, exactly as the client sent them (SSIP dot-escaping
undone), in the order the daemon received them. Each is matched with the runs of the recording
script (DIR/said.log) to tell completed, speaking, cut_off, waiting or dropped; see
private_speechd.sh. Prints one line per message, STATE<TAB>TEXT with backslash, newline, carriage
return and tab escaped, or with --json a list of {"text": ..., "state": ..., "language": ...},
where language is the one the daemon spoke the message in ("es"; null when it never began, or in
a log written before the recording script noted it).
"""
import base64
import json
import re
import sys

RESTART_MARK = b"### private_speechd restart\n"
ENTRY_HEAD = re.compile(rb"^\[[^\]\n]*\] speechd:\s+(\d+):(DATA|REPLY):\|", re.M)


def protocol_entries(log):
    """Yields ("data", fd, bytes) for what clients sent and ("restart",) at each restart mark."""
    pos = 0
    while True:
        head = ENTRY_HEAD.search(log, pos)
        mark = log.find(RESTART_MARK, pos)
        if mark != -1 and (head is None or mark < head.start()):
            yield ("restart",)
            pos = mark + len(RESTART_MARK)
            continue
        if head is None:
            return
        start = head.end()
        if head.group(2) != b"DATA":
            pos = start
            continue
        end = data_end(log, start)
        if end is None:  # an entry still being written
            return
        yield ("data", int(head.group(1)), log[start:end])
        pos = end


def data_end(log, start):
    """A DATA entry ends with "| (N)" where N is its length in bytes; the text may hold "|"."""
    probe = start
    while True:
        bar = log.find(b"| (", probe)
        if bar == -1:
            return None
        close = log.find(b")", bar)
        digits = log[bar + 3:close] if close != -1 else b""
        if digits.isdigit() and int(digits) == bar - start:
            return bar
        probe = bar + 1


def sent_messages(log):
    """Texts of every SPEAK, in the order the daemon received their final dot."""
    messages = []
    streams = {}  # fd -> [pending bytes, lines of the message being received or None]
    for entry in protocol_entries(log):
        if entry[0] == "restart":
            streams = {}
            continue
        _, fd, data = entry
        state = streams.setdefault(fd, [b"", None])
        state[0] += data
        while b"\r\n" in state[0]:
            line, state[0] = state[0].split(b"\r\n", 1)
            if state[1] is None:
                if line.strip().lower() == b"speak":
                    state[1] = []
            elif line == b".":
                messages.append(b"\r\n".join(state[1]))
                state[1] = None
            else:
                state[1].append(line[1:] if line.startswith(b"..") else line)
    return messages


def decode(raw):
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:  # the generic module recodes to Latin-1 for unknown languages
        return raw.decode("latin-1")


def script_runs(said_log):
    """[[text, ended, language]] in the order the recording script started."""
    runs = []
    open_runs = {}
    for line in said_log.splitlines():
        parts = line.split(b" ")
        if parts[0] == b"start" and len(parts) >= 2:
            text = decode(base64.b64decode(parts[2])) if len(parts) > 2 else ""
            language = parts[3].decode("ascii", "replace") if len(parts) > 3 else None
            open_runs[parts[1]] = len(runs)
            runs.append([text, False, language])
        elif parts[0] == b"end" and len(parts) >= 2 and parts[1] in open_runs:
            runs[open_runs.pop(parts[1])][1] = True
    return runs


def squeeze(text):
    return re.sub(r"\s+", "", text)


def match(messages, runs):
    """States of messages given the script runs; a long message may have been run in pieces."""
    states = []
    r = 0
    for raw in messages:
        want = squeeze(decode(raw))
        got = ""
        first = r
        while r < len(runs) and want != got:
            piece = squeeze(runs[r][0])
            if not piece or not want.startswith(got + piece):
                break
            got += piece
            r += 1
        if want == got and r > first:
            states.append(("ran", first, r))
        else:
            r = first
            states.append(("never", r, r))
    result = []
    for raw, (kind, first, last) in zip(messages, states):
        later = last < len(runs)
        language = runs[first][2] if kind == "ran" else None
        if kind == "ran":
            if all(runs[i][1] for i in range(first, last)):
                state = "completed"
            else:
                state = "cut_off" if later else "speaking"
        else:
            state = "dropped" if later else "waiting"
        result.append({"text": decode(raw), "state": state, "language": language})
    return result


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def escape(text):
    return (text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")
            .replace("\t", "\\t"))


def main(argv):
    if len(argv) < 2 or argv[1].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 2
    folder = argv[1]
    said = match(sent_messages(read(folder + "/logs/protocol.log")),
                 script_runs(read(folder + "/said.log")))
    if "--json" in argv[2:]:
        json.dump(said, sys.stdout, ensure_ascii=False)
        print()
    else:
        for message in said:
            print(message["state"] + "\t" + escape(message["text"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
