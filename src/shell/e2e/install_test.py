#!/usr/bin/env python3
"""The installed game: `cmake --install BUILD --prefix P` gives P/brivelo/ with the executable
and sounds/ beside it, no run path into the build tree; moved elsewhere and started through a
symbolic link from another folder, it still finds its sounds, speaks its menu and quits with
status 0."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check, log  # noqa: E402

SOUND_COUNT = 14


def install_into(game_dir):
    build = os.environ.get("BRIVELO_BUILD_DIR") or os.path.dirname(harness.bin_dir())
    prefix = game_dir + "-prefix"
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    installed = os.path.join(prefix, "brivelo")
    check(os.access(os.path.join(installed, "brivelo"), os.X_OK), "no installed executable")
    sounds = sorted(os.listdir(os.path.join(installed, "sounds")))
    check(len(sounds) == SOUND_COUNT and all(s.endswith(".mp3") for s in sounds),
          "installed sounds: %s" % sounds)
    dynamic = subprocess.run(["readelf", "-d", os.path.join(installed, "brivelo")],
                             stdout=subprocess.PIPE, text=True, check=True).stdout
    check("RPATH" not in dynamic and "RUNPATH" not in dynamic,
          "the installed game carries a run path:\n" + dynamic)
    # Moved away from where it was installed, which is then removed.
    shutil.rmtree(game_dir)
    shutil.move(installed, game_dir)
    shutil.rmtree(prefix)


def test():
    with harness.Session("install", prepare_game=install_into) as s:
        link = os.path.join(s.tmp, "start-brivelo")
        os.symlink(os.path.join(s.game_dir, "brivelo"), link)
        s.start_game(executable=link)
        s.open_window()
        s.wait_said(r"^Menú principal\. Usa flecha arriba.*Jugar una ronda nueva$",
                    what="menu introduction")
        harness.time.sleep(harness.INPUT_GATE_S + 0.3)
        mark = s.mark()
        s.key("Up")
        s.wait_said(r"^Salir$", after=mark)
        s.key("Return")
        status = s.wait_exit()
        check(status == 0, "the installed game ended with status %s" % status)
        check(not os.path.exists(os.path.join(s.tmp, "history.json")),
              "a data file was written into the working directory")
        log("installed game ran from %s" % s.game_dir)


if __name__ == "__main__":
    harness.run(test)
