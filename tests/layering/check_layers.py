#!/usr/bin/env python3
"""Checks that every #include in src/ respects the game's layers.

The rules, the ports, the data files and the play flow must build without a window toolkit,
an audio library or a speech service, so that they run on a simulated clock in tests; and each
unit may only include the units beneath it. Prints each offending line and exits 1, else 0.
Usage: check_layers.py SRC_DIR
"""
import pathlib
import re
import sys

# Headers of the window toolkit, the audio libraries and the speech services.
OUTER_LIBRARY = re.compile(r'^(wx/|SDL|libspeechd|speech-dispatcher/|espeak|mpg123)')

# Which of the game's own units each unit may include (itself always allowed).
ALLOWED_UNITS = {
    'game': set(),
    'ports': {'game'},
    'paths': set(),
    'history': {'paths', 'game'},
    'achievements': {'history', 'paths', 'game'},
    'settings': {'paths'},
    'audio_engine': {'ports', 'paths'},
    'speech': {'ports', 'paths'},
    'play': {'ports', 'game', 'paths', 'history', 'achievements', 'settings'},
    # The browser edition's shell: the play flow and the engine's pure signal arithmetic, never
    # the desktop's engines (SDL, the speech service) nor the wx shell.
    'web': {'ports', 'game', 'paths', 'history', 'achievements', 'settings', 'play', 'audio_engine'},
}
# The only headers of a unit above that a lower unit may take: the audio engine's pure parts.
ONLY_HEADERS = {
    ('web', 'audio_engine'): {'audio_engine/mixer_policy.h', 'audio_engine/signal.h',
                              'audio_engine/sound_files.h'},
}
# The browser's own library: only its shell may use it.
BROWSER_LIBRARY = re.compile(r'^emscripten[/.]')
# Units that may use the outer libraries: the engines that wrap them, and the shell.
MAY_USE_OUTER = {'audio_engine', 'speech', 'shell'}  # never 'web'

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def problems(src: pathlib.Path):
    units = {p.name for p in src.iterdir() if p.is_dir()}
    for path in sorted(src.rglob('*')):
        if path.suffix not in {'.h', '.cc', '.cpp', '.hpp'}:
            continue
        unit = path.relative_to(src).parts[0]
        for number, line in enumerate(path.read_text(encoding='utf-8').splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            header = match.group(1)
            where = f'{path.relative_to(src.parent)}:{number}: {line.strip()}'
            if OUTER_LIBRARY.match(header) and unit not in MAY_USE_OUTER:
                yield f'{where}  ({unit} may not include a toolkit, audio or speech header)'
            target = header.split('/')[0] if '/' in header else None
            if unit in ALLOWED_UNITS and target in units and target != unit \
                    and target not in ALLOWED_UNITS[unit]:
                yield f'{where}  ({unit} may not include {target})'
            elif (unit, target) in ONLY_HEADERS and header not in ONLY_HEADERS[(unit, target)]:
                yield f'{where}  ({unit} may include only {sorted(ONLY_HEADERS[(unit, target)])} of {target})'
            if BROWSER_LIBRARY.match(header) and unit != 'web':
                yield f'{where}  ({unit} may not include the browser library)'


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else 'src').resolve()
    found = list(problems(src))
    for problem in found:
        print(problem)
    print(f'check_layers: {len(found)} include(s) break the layers' if found
          else 'check_layers: every include respects the layers')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
