"""A normal user on the machine: a session whose game runs as that user, as a desktop's player
(as root the game gets only the player's own ids), and removing such a user again. The users are
machine-wide: tests that create one run under flock /tmp/brivelo-machine-wide.lock."""
import os
import pwd
import subprocess

from session import Session


def remove_user(name, remove_home=False):
    """Ends every process of the user `name` and removes the user, if there is one."""
    try:
        pwd.getpwnam(name)
    except KeyError:
        return
    subprocess.run(["pkill", "-KILL", "-u", name], stderr=subprocess.DEVNULL)
    subprocess.run(["userdel"] + (["--remove"] if remove_home else []) + [name],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class PlayerSession(Session):
    """A session whose game runs as `player` (a pwd entry), as a desktop's normal user: as root
    the game gets only the player's own ids, and the speech daemon's socket is opened to them."""

    def __init__(self, name, player, **kwargs):
        super().__init__(name, **kwargs)
        self.player = player

    def open_speech_to_player(self):
        for path in (self.tmp, self.speechd_dir, os.path.join(self.speechd_dir, "run")):
            os.chmod(path, 0o755)
        os.chmod(os.path.join(self.speechd_dir, "run", "speechd.sock"), 0o666)

    def game_env(self):
        env = super().game_env()
        env.update(USER=self.player.pw_name, LOGNAME=self.player.pw_name)
        return env

    def _game_user(self):
        if os.geteuid() != 0:
            return {}
        return dict(user=self.player.pw_uid, group=self.player.pw_gid, extra_groups=[])
