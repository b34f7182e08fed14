#!/usr/bin/env python3
"""The game's command line, on the real executable and without any display: `--version`
prints the project's version on standard output and ends with status 0; anything else gets
one usage line on standard error, nothing on standard output, and status 2.

Usage: version_test.py EXECUTABLE EXPECTED_VERSION"""
import os
import subprocess
import sys

BAD_ARGUMENTS = [["--help"], ["-v"], ["--version", "extra"], ["--display", ":0"], ["jugar"]]


def run(exe, args):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    # Whatever happens, no speech daemon is started: the command line needs none.
    env["SPEECHD_CMD"] = "/bin/false"
    return subprocess.run([exe] + args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=30)


def main():
    exe, version = sys.argv[1], sys.argv[2]
    failures = []
    done = run(exe, ["--version"])
    if (done.returncode, done.stdout, done.stderr) != (0, b"brivelo %s\n" % version.encode(), b""):
        failures.append("--version: status %d, out %r, err %r"
                        % (done.returncode, done.stdout, done.stderr))
    for args in BAD_ARGUMENTS:
        done = run(exe, args)
        err = done.stderr.decode("utf-8", "replace")
        if (done.returncode != 2 or done.stdout or err.count("\n") != 1
                or "uso: brivelo [--version]" not in err):
            failures.append("%s: status %d, out %r, err %r"
                            % (args, done.returncode, done.stdout, err))
    for failure in failures:
        print("FAILED", failure)
    print("version_test: %s" % ("failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
