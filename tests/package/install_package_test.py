#!/usr/bin/env python3
"""The Debian package as a player meets it. Builds it with scripts/package.sh, checks its
contents and lintian's verdict (no error, no warning), installs it with apt-get as root,
creates a normal user for the test, starts /usr/games/brivelo as that user under Xvfb with the
private speech daemon, hears the menu spoken and that the rounds will be kept in the player's
own folder (~/.local/share/brivelo, made private to the player), plays one practice shot to its
spoken end, leaves through "Salir", and checks that the run left no file under /usr (dpkg --verify, and nothing
under /usr newer than the start owned by the player or inside the game's own folders). The
package and the user are removed afterwards, even when the test fails or is stopped.

It changes the machine, so it takes a machine-wide lock and refuses to touch a brivelo that
was installed before it. Without root (and without password-less sudo) it is skipped.

Environment (set by CTest): BRIVELO_VERSION, BRIVELO_PACKAGE_BUILD_DIR, BRIVELO_SPEECHD_SCRIPT.
"""
import fcntl
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "src", "shell", "e2e"))
import harness  # noqa: E402
from harness import check, log  # noqa: E402

SKIP = 77  # CTest's SKIP_RETURN_CODE for this test
PACKAGE = "brivelo"
PLAYER = "brivelo-pkgtest"  # the test's own user, removed afterwards
LOCK_PATH = "/run/lock/brivelo-package-test.lock"
LOCK_WAIT_S = 1800
APT_LOCK_WAIT_S = 300
SOUND_COUNT = 14
# Paths the game's own package owns; nothing may appear or change in them while it runs.
GAME_PATHS = ("/usr/lib/brivelo", "/usr/games/brivelo", "/usr/share/doc/brivelo")
# Files the package must hold (besides the sounds), with their kind.
EXPECTED = {
    "./usr/lib/brivelo/brivelo": "-rwxr-xr-x",
    "./usr/lib/brivelo/brivelo-espeak": "-rwxr-xr-x",
    "./usr/games/brivelo": "lrwxrwxrwx",
    "./usr/share/applications/brivelo.desktop": "-rw-r--r--",
    "./usr/share/icons/hicolor/scalable/apps/brivelo.svg": "-rw-r--r--",
    "./usr/share/man/man6/brivelo.6.gz": "-rw-r--r--",
    "./usr/share/doc/brivelo/copyright": "-rw-r--r--",
    "./usr/share/doc/brivelo/changelog.gz": "-rw-r--r--",
}
# The driver: the second tap after 0.6 s of its 1.8 s charge, the third half a tick period
# (0.55 s) later, when the tick is back at the centre.
DRIVER_CHARGE_S = 0.6
DRIVER_HALF_PERIOD_S = 0.275
# What a player hears on the first start of an installed game, whose own folder is read-only.
PERSONAL_FOLDER_NOTICE = "Tus partidas se guardarán en tu carpeta personal."


def run(cmd, **kw):
    kw.setdefault("check", True)
    kw.setdefault("stdout", subprocess.PIPE)
    kw.setdefault("stderr", subprocess.STDOUT)
    kw.setdefault("text", True)
    return subprocess.run(cmd, **kw)


def become_root_or_skip():
    if os.geteuid() == 0:
        return
    if shutil.which("sudo") and subprocess.run(["sudo", "-n", "true"],
                                               stderr=subprocess.DEVNULL).returncode == 0:
        os.execvp("sudo", ["sudo", "-n", "-E", sys.executable] + sys.argv)
    print("SKIPPED: installing a package needs root, and this user has neither root nor "
          "password-less sudo")
    sys.exit(SKIP)


def take_machine_lock():
    """Only one run of this test on the machine at a time: it installs into /usr."""
    handle = open(LOCK_PATH, "w")
    deadline = time.time() + LOCK_WAIT_S
    while True:
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return handle
        except BlockingIOError:
            check(time.time() < deadline, "another package test held %s too long" % LOCK_PATH)
            time.sleep(2)


def installed():
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status}", PACKAGE],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return done.stdout.strip() == "install ok installed"


def build_package(out_dir):
    env = dict(os.environ, OUT_DIR=out_dir)
    if os.environ.get("BRIVELO_PACKAGE_BUILD_DIR"):
        env["BUILD_DIR"] = os.environ["BRIVELO_PACKAGE_BUILD_DIR"]
    done = run(["bash", os.path.join(REPO, "scripts", "package.sh")], env=env, check=False)
    check(done.returncode == 0, "scripts/package.sh failed:\n" + done.stdout[-4000:])
    deb = done.stdout.strip().splitlines()[-1]
    check(os.path.isfile(deb), "package.sh named no package: %r" % deb)
    return deb


def check_contents(deb, version):
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    check(os.path.basename(deb) == "%s_%s_%s.deb" % (PACKAGE, version, arch),
          "package file name: %s" % os.path.basename(deb))
    fields = {f: run(["dpkg-deb", "-f", deb, f]).stdout.strip()
              for f in ("Package", "Version", "Section", "Depends", "Recommends")}
    check(fields["Package"] == PACKAGE and fields["Version"] == version,
          "package %r version %r" % (fields["Package"], fields["Version"]))
    check(fields["Section"] == "games", "section %r" % fields["Section"])
    depends = [d.split()[0] for d in fields["Depends"].split(", ")]
    for needed in ("espeak-ng-data", "libsdl2-mixer-2.0-0", "libspeechd2", "libwxgtk3.2-1",
                   "libc6"):
        check(needed in depends, "Depends lacks %s: %s" % (needed, fields["Depends"]))
    check(fields["Recommends"] == "speech-dispatcher", "Recommends: %r" % fields["Recommends"])

    listing = {}
    for line in run(["dpkg-deb", "-c", deb]).stdout.splitlines():
        parts = line.split()
        listing[parts[5]] = (parts[0], parts[7] if len(parts) > 7 else None)
    for path, mode in EXPECTED.items():
        check(path in listing and listing[path][0] == mode,
              "%s missing or not %s: %s" % (path, mode, listing.get(path)))
    check(listing["./usr/games/brivelo"][1] == "../lib/brivelo/brivelo",
          "the link points at %s" % listing["./usr/games/brivelo"][1])
    sounds = [p for p in listing if p.startswith("./usr/lib/brivelo/sounds/")
              and p.endswith(".mp3") and listing[p][0] == "-rw-r--r--"]
    check(len(sounds) == SOUND_COUNT, "%d sounds in the package" % len(sounds))
    strays = [p for p in listing if not p.endswith("/") and p not in EXPECTED
              and p not in sounds]
    check(not strays, "unexpected files in the package: %s" % strays)


def check_desktop_entry(path):
    done = run(["desktop-file-validate", path], check=False)
    check(done.returncode == 0 and not done.stdout.strip(),
          "desktop-file-validate:\n" + done.stdout)
    with open(path, encoding="utf-8") as f:
        entry = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    check("Game" in entry.get("Categories", "").split(";"), "not in the Game category")
    check(entry.get("Terminal") == "false" and entry.get("Exec") == "brivelo",
          "Terminal %r, Exec %r" % (entry.get("Terminal"), entry.get("Exec")))
    for key in ("Name", "Name[es]", "Comment", "Comment[es]", "Icon"):
        check(entry.get(key), "no %s in the desktop entry" % key)


def run_lintian(deb):
    done = run(["lintian", "--fail-on", "error,warning", "--display-info", deb], check=False)
    log("lintian:\n" + (done.stdout.strip() or "(nothing to report)"))
    tags = [l for l in done.stdout.splitlines() if re.match(r"^[EW]: ", l)]
    check(done.returncode == 0 and not tags, "lintian found errors or warnings:\n" +
          "\n".join(tags or [done.stdout]))


def apt_get(*args):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    return run(["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=%d" % APT_LOCK_WAIT_S]
               + list(args), env=env, check=False)


def remove_player():
    harness.remove_user(PLAYER, remove_home=True)


class PlayerSession(harness.PlayerSession):
    """The installed game, run as the test's normal user with the user's own home and data
    folders; nothing is copied from the build."""

    def __init__(self, player):
        super().__init__("package", player, audio_file="/dev/null")

    def __enter__(self):
        try:
            self._start_xvfb()
            self._start_speechd()
            self.open_speech_to_player()
        except BaseException:
            self.close(failed=True)
            raise
        return self

    def game_env(self):
        env = super().game_env()
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "SUDO_USER",
                     "SUDO_UID", "SUDO_GID", "SUDO_COMMAND", "MAIL"):
            env.pop(name, None)
        runtime = os.path.join(self.tmp, "player-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        os.chown(runtime, self.player.pw_uid, self.player.pw_gid)
        env.update(HOME=self.player.pw_dir, XDG_RUNTIME_DIR=runtime,
                   PATH="/usr/local/bin:/usr/bin:/bin:/usr/games")
        return env

    def start_game(self, executable=None, cwd=None):
        return super().start_game(executable or "/usr/games/brivelo", cwd or self.player.pw_dir)


def play_as(player):
    with PlayerSession(player) as s:
        s.boot_to_menu()
        log("the installed game spoke its menu as %s" % player.pw_name)
        # /usr/lib/brivelo cannot be written: the player is told where the rounds will be kept,
        # and hears it to the end before the first key.
        notice, _ = s.wait_said("^%s$" % re.escape(PERSONAL_FOLDER_NOTICE),
                                what="where the rounds are kept")
        deadline = time.time() + harness.SPEECH_TIMEOUT_S
        while s.said()[notice]["state"] != "completed":
            check(time.time() < deadline, "the notice was not spoken to its end: %s"
                  % s.said()[notice]["state"])
            time.sleep(0.1)
        mark = s.mark()
        s.key("Down")
        s.wait_said(r"^Modo práctica$", after=mark)
        mark = s.mark()
        s.key("Return")
        s.wait_said(r"^Modo práctica\. Golpea la bola", after=mark, what="practice introduction")
        mark = s.mark()
        s.swing_keys(DRIVER_CHARGE_S, DRIVER_HALF_PERIOD_S)
        _, shot = s.wait_said(r"^\d+ metros con Driver(, (ligeramente|muy) desviado)?\.$",
                              after=mark, what="the practice shot's result")
        log("practice shot: %s" % shot)
        mark = s.mark()
        s.key("Escape")
        s.wait_said(r"^Menú principal\.", after=mark, what="back in the menu")
        harness.time.sleep(0.3)
        mark = s.mark()
        s.key("Up")
        s.wait_said(r"^Salir$", after=mark)
        s.key("Return")
        status = s.wait_exit()
        check(status == 0, "the installed game ended with status %s:\n%s"
              % (status, s.stderr_text()[-2000:]))
    data = os.path.join(player.pw_dir, ".local", "share", "brivelo")
    info = os.stat(data)
    check(info.st_uid == player.pw_uid and (info.st_mode & 0o777) == 0o700,
          "the player's data folder %s: owner %d, mode %o" % (data, info.st_uid, info.st_mode))


def changed_under_usr(stamp, player):
    """Files under /usr newer than stamp that the player's game wrote, or that lie in the
    game's own folders. Other changes (another program on the machine) are only logged."""
    found = run(["find", "/usr", "-xdev", "-newer", stamp, "-printf", "%U %p\n"],
                check=False).stdout.splitlines()
    bad, other = [], []
    for line in found:
        uid, _, path = line.partition(" ")
        if uid == str(player.pw_uid) or any(path == p or path.startswith(p + "/")
                                            for p in GAME_PATHS):
            bad.append(path)
        else:
            other.append(path)
    if other:
        log("changed under /usr meanwhile by others (not the game): %s" % other[:20])
    return bad


def test():
    become_root_or_skip()
    harness._terminate_on_signals()
    version = os.environ.get("BRIVELO_VERSION")
    check(bool(version), "BRIVELO_VERSION is not set")
    lock = take_machine_lock()
    check(not installed(), "brivelo is already installed on this machine; the test will not "
          "replace a player's copy (remove it with: apt-get remove brivelo)")
    work = tempfile.mkdtemp(prefix="brivelo-package-")
    os.chmod(work, 0o755)  # apt's download user reads the package from here
    we_installed = False
    try:
        deb = build_package(work)
        log("built %s (%d bytes)" % (deb, os.path.getsize(deb)))
        check_contents(deb, version)
        unpacked = os.path.join(work, "unpacked")
        run(["dpkg-deb", "-x", deb, unpacked])
        check_desktop_entry(os.path.join(unpacked, "usr/share/applications/brivelo.desktop"))
        run_lintian(deb)

        we_installed = True
        done = apt_get("install", os.path.abspath(deb))
        check(done.returncode == 0 and installed(), "apt-get install failed:\n" + done.stdout)
        done = run(["/usr/games/brivelo", "--version"], check=False)
        check(done.stdout == "brivelo %s\n" % version, "installed --version: %r" % done.stdout)
        check(os.path.realpath("/usr/games/brivelo") == "/usr/lib/brivelo/brivelo",
              "the link resolves to %s" % os.path.realpath("/usr/games/brivelo"))

        remove_player()
        run(["useradd", "--create-home", "--user-group", "--shell", "/bin/sh", PLAYER])
        player = pwd.getpwnam(PLAYER)
        stamp = os.path.join(work, "stamp")
        open(stamp, "w").close()
        time.sleep(1.1)  # anything written later has a newer time, even on coarse clocks

        play_as(player)

        verify = run(["dpkg", "--verify", PACKAGE], check=False)
        check(verify.returncode == 0 and not verify.stdout.strip(),
              "the game's installed files changed:\n" + verify.stdout)
        bad = changed_under_usr(stamp, player)
        check(not bad, "the game wrote under /usr: %s" % bad)
        game_files = sorted(os.listdir("/usr/lib/brivelo"))
        check(game_files == ["brivelo", "brivelo-espeak", "sounds"], "/usr/lib/brivelo holds %s" % game_files)
        log("no file under /usr changed while the player played")
    finally:
        remove_player()
        if we_installed and installed():
            done = apt_get("purge", PACKAGE)
            if done.returncode != 0:
                log("could not remove the package:\n" + done.stdout)
        shutil.rmtree(work, ignore_errors=True)
        lock.close()
    check(not installed(), "the package is still installed after the test")


if __name__ == "__main__":
    harness.run(test)
