#!/usr/bin/env python3
"""The two set-up commands install what they say and nothing more.

- The play list holds what building and playing need; the test list what only the tests, the
  package check and the benchmarks need. No package is in both, and no sound server, screen
  reader, speech service or test tool is in the play list.
- scripts/play.sh installs only the play list and builds without tests and benchmarks;
  scripts/test.sh installs both lists and builds with them (run with stand-ins for the installer,
  the build and ctest, so nothing is installed or built).
- scripts/install-deps.sh asks apt for exactly the missing packages of the named lists, with
  --no-remove, and never for a removal (run with stand-ins for dpkg-query, apt-get and sudo).
- The game configures with GoogleTest and Google Benchmark hidden, as on a player's machine.
Usage: setup_commands_test.py REPO_ROOT
"""
import os
import pathlib
import shutil
import stat
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(sys.argv[1]).resolve()
SCRIPTS = ROOT / 'scripts'

# Packages that would change how a player's desktop sounds or speaks, or that only tests use.
NEVER_FOR_PLAYING = {
    'pulseaudio', 'pulseaudio-utils', 'pipewire', 'pipewire-pulse', 'wireplumber', 'pipewire-bin',
    'orca', 'speech-dispatcher', 'speech-dispatcher-espeak-ng', 'at-spi2-core', 'dbus-x11',
    'xvfb', 'xdotool', 'imagemagick', 'matchbox-window-manager', 'valgrind', 'clang', 'lintian',
    'libgtest-dev', 'libgmock-dev', 'libbenchmark-dev', 'chromium', 'emscripten',
}
failures = []


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what)
    if not ok:
        failures.append(what)


def read_list(name):
    lines = (SCRIPTS / f'packages-{name}.txt').read_text().splitlines()
    return [l.split('#')[0].strip() for l in lines if l.split('#')[0].strip()]


def write_exe(path, text):
    path.write_text('#!/usr/bin/env bash\n' + text)
    path.chmod(path.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def run(cmd, env, cwd=None):
    return subprocess.run(cmd, env=env, cwd=cwd, capture_output=True, text=True, timeout=300)


def calls(log):
    return [l.split('\t') for l in log.read_text().splitlines()] if log.exists() else []


play, test = read_list('play'), read_list('test')
check(len(play) == len(set(play)) and len(test) == len(set(test)), 'no package listed twice')
check(not set(play) & set(test), f'no package in both lists: {sorted(set(play) & set(test))}')
check(not set(play) & NEVER_FOR_PLAYING,
      f'the play list holds no sound server, screen reader, speech service or test tool: '
      f'{sorted(set(play) & NEVER_FOR_PLAYING)}')
check({'libwxgtk3.2-dev', 'libsdl2-mixer-dev', 'libspeechd-dev', 'libespeak-ng-dev'} <= set(play),
      'the play list holds the game\'s libraries')
check({'libgtest-dev', 'pulseaudio', 'orca', 'speech-dispatcher'} <= set(test),
      'the test list holds the test tools')

with tempfile.TemporaryDirectory() as tmp:
    tmp = pathlib.Path(tmp)
    log = tmp / 'calls.log'
    stubs = tmp / 'stubs'
    stubs.mkdir()
    env = dict(os.environ, PATH=f'{stubs}:{os.environ["PATH"]}', CALL_LOG=str(log))
    record = 'printf "%s" "$(basename "$0")" >> "$CALL_LOG"; printf "\\t%s" "$@" >> "$CALL_LOG"; echo >> "$CALL_LOG"\n'

    # ---- play.sh and test.sh: which lists, which build options ----
    copy = tmp / 'repo'
    shutil.copytree(SCRIPTS, copy / 'scripts')
    write_exe(copy / 'scripts' / 'install-deps.sh', record)
    write_exe(copy / 'scripts' / 'build.sh', record)
    write_exe(stubs / 'ctest', record)
    build = tmp / 'build'
    (build / 'bin').mkdir(parents=True)
    write_exe(build / 'bin' / 'brivelo', record)
    r = run(['bash', str(copy / 'scripts' / 'play.sh')], dict(env, BUILD_DIR=str(build)))
    got = calls(log)
    check(r.returncode == 0, f'play.sh runs with stand-ins ({r.stderr.strip()})')
    installs = [c[1:] for c in got if c[0] == 'install-deps.sh']
    builds = [c[1:] for c in got if c[0] == 'build.sh']
    check(installs == [['play']], f'play.sh installs only the play list: {installs}')
    check(len(builds) == 1 and '-DBRIVELO_TESTS=OFF' in builds[0] and '-DBRIVELO_BENCH=OFF' in builds[0],
          f'play.sh builds without tests and benchmarks: {builds}')
    check(got and got[-1][0] == 'brivelo', 'play.sh starts the game last')

    log.unlink()
    r = run(['bash', str(copy / 'scripts' / 'test.sh')], env)
    got = calls(log)
    check(r.returncode == 0, f'test.sh runs with stand-ins ({r.stderr.strip()})')
    installs = [c[1:] for c in got if c[0] == 'install-deps.sh']
    builds = [c[1:] for c in got if c[0] == 'build.sh']
    check(installs == [['play', 'test']], f'test.sh installs both lists: {installs}')
    check(len(builds) == 2 and all('-DBRIVELO_TESTS=ON' in b for b in builds),
          f'test.sh builds both trees with the tests: {builds}')
    check(sum(c[0] == 'ctest' for c in got) == 2, 'test.sh runs ctest on both trees')

    # ---- install-deps.sh: exactly the missing packages, never a removal ----
    # Stand-ins: dpkg-query says every package is missing except the first of each list.
    present = {play[0], test[0]}
    write_exe(stubs / 'dpkg-query', 'case "${@: -1}" in ' + '|'.join(sorted(present)) +
              ') printf "install ok installed";; *) exit 1;; esac\n')
    write_exe(stubs / 'apt-get', record)
    write_exe(stubs / 'sudo', 'exec "$@"\n')
    deps = SCRIPTS / 'install-deps.sh'
    for lists, wanted in ((['play'], play), (['play', 'test'], play + test)):
        missing = [p for p in wanted if p not in present]
        r = run(['bash', str(deps), '--print'] + lists, env)
        check(r.returncode == 0 and r.stdout.split() == missing,
              f'install-deps --print {" ".join(lists)} names exactly the missing packages')
        if log.exists():
            log.unlink()
        r = run(['bash', str(deps)] + lists, env)
        got = [c for c in calls(log) if c[0] == 'apt-get']
        check(r.returncode == 0 and [c[1] for c in got] == ['update', 'install'],
              f'install-deps {" ".join(lists)} updates and installs: {got}')
        install = got[-1][1:] if got else []
        check('--no-remove' in install and [a for a in install if not a.startswith('-')][1:] == missing,
              f'install-deps {" ".join(lists)} installs exactly the missing packages with --no-remove')
        check(not any(c[1] in ('remove', 'purge', 'autoremove') for c in got), 'nothing is removed')
    r = run(['bash', str(deps)], env)
    check(r.returncode == 2 and 'usage' in r.stderr, 'install-deps without a list is refused')

    # ---- The game configures without the test-only packages ----
    # CMAKE_DISABLE_FIND_PACKAGE_* makes a find_package of GoogleTest or Google Benchmark fail as
    # it would where they are not installed.
    cfg = tmp / 'play-build'
    r = run(['cmake', '-S', str(ROOT), '-B', str(cfg), '-DBRIVELO_TESTS=OFF', '-DBRIVELO_BENCH=OFF',
             '-G', 'Unix Makefiles', '-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON', '-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON'],
            dict(os.environ))
    check(r.returncode == 0, 'the game configures without GoogleTest and Google Benchmark'
          + ('' if r.returncode == 0 else f':\n{r.stdout[-2000:]}{r.stderr[-2000:]}'))
    if r.returncode == 0:
        # What the default build makes: the targets the Makefile generator puts under a
        # folder's "all" ("src/shell/all: src/shell/CMakeFiles/brivelo.dir/all").
        in_all = set()
        for line in (cfg / 'CMakeFiles' / 'Makefile2').read_text().splitlines():
            left, _, right = line.partition(': ')
            if (left == 'all' or left.endswith('/all')) and '.dir' not in left \
                    and right.endswith('.dir/all'):
                in_all.add(right.rsplit('/', 2)[-2].removesuffix('.dir'))
        check('brivelo' in in_all, 'the play build makes the game')
        extra = sorted(n for n in in_all if n.endswith(('_test', '_bench')))
        check(not extra, f'the play build makes no test or benchmark program: {extra}')

print('FAILED: ' + '; '.join(failures) if failures else 'all checks passed')
sys.exit(1 if failures else 0)
