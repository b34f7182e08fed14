#!/bin/bash
# A private speech-dispatcher for tests: its own config, socket, pid file and logs under one
# folder, no sound card needed. Every message is "spoken" by a recording script that logs a start
# line (with the language the daemon speaks it in), waits a little (the speaking time), then logs
# an end line; a message cut off never gets its end line. The daemon's protocol log keeps the
# texts exactly as the client sent them. Its default language is English, as on many players'
# desktops: a client that wants Spanish must ask for it.
#
# Usage:
#   private_speechd.sh start DIR [SECONDS_PER_MESSAGE]   start (default 0.6 s per message) and
#                                                         wait until it accepts connections
#   private_speechd.sh stop DIR                           stop it (SIGTERM, then SIGKILL)
#   private_speechd.sh kill DIR                           kill it with SIGKILL, as in a crash
#   private_speechd.sh restart DIR                        start again on the same socket
#   private_speechd.sh env DIR                            print "export NAME=VALUE" lines that point
#                                                         a client at this daemon, autospawn off
#   private_speechd.sh said DIR [--json]                  what clients sent, in order, one line a
#                                                         message: STATE<TAB>TEXT (newlines as \n);
#                                                         --json adds each message's language
#   private_speechd.sh running DIR                        exit status 0 when the daemon runs
#
# STATE is completed, speaking (started, no end yet, nothing after it), cut_off (started, never
# ended, a later message started), waiting (not started, nothing after it started) or dropped
# (never started, a later one did: cancelled while waiting). The recording script of a message
# being spoken when the daemon is killed outlives it, so that message may still end "completed".
#
# From a bash end-to-end test:
#   dir=$(mktemp -d); private_speechd.sh start "$dir"; eval "$(private_speechd.sh env "$dir")"
#   ./game & ...; private_speechd.sh said "$dir"; private_speechd.sh stop "$dir"
#
# A daemon nobody stops ends by itself 10 minutes after its last client left.
# Exit status: 0 on success, 1 on failure (with a message on stderr), 2 on bad usage.
set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Starting a daemon on a loaded machine can take seconds; a hang is still reported.
START_TIMEOUT_S=30
STOP_TIMEOUT_S=20
# A daemon left behind by a crashed test ends by itself this long after its last client left.
IDLE_EXIT_S=600
# A unix socket path must fit in sockaddr_un.sun_path (108 bytes with the terminating zero).
MAX_SOCKET_PATH=107

die() { echo "private_speechd: $*" >&2; exit 1; }
usage() { awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "${BASH_SOURCE[0]}" >&2; exit 2; }

socket_of() { echo "$1/run/speechd.sock"; }
pid_of() { cat "$1/run/speechd.pid" 2>/dev/null; }

is_running() {
  local pid
  pid=$(pid_of "$1") || return 1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = "speech-dispatch" ]
}

write_recorder() {
  cat > "$1/recorder.sh" <<'SCRIPT'
#!/bin/bash
# recorder.sh LOG SECONDS LANGUAGE TEXT: one message being "spoken" in LANGUAGE.
log=$1; seconds=$2; language=$3; text=$4
# A text holding one of the lines of "held" beside the log speaks until a later message begins
# (up to two minutes), so a test can interrupt it however slowly a loaded machine gets there.
held="${log%/*}/held"
printf 'start %s %s %s\n' "$$" "$(printf '%s' "$text" | base64 -w0)" "$language" >> "$log"
if [ -s "$held" ] && printf '%s' "$text" | grep -qF -f "$held"; then
  # Short sleeps, so that nothing of it outlives the test once a later message has begun.
  lines=$(wc -l < "$log")
  for _ in $(seq 600); do
    sleep 0.2
    [ "$(wc -l < "$log")" -gt "$lines" ] && exit 0
  done
fi
sleep "$seconds"
printf 'end %s\n' "$$" >> "$log"
exit 0
SCRIPT
  chmod +x "$1/recorder.sh"
}

write_config() {
  local dir=$1 seconds=$2
  mkdir -p "$dir/conf/modules" "$dir/run" "$dir/logs" "$dir/xdg/cache" "$dir/xdg/config" "$dir/xdg/runtime"
  chmod 700 "$dir/xdg/runtime"
  write_recorder "$dir"
  cat > "$dir/conf/speechd.conf" <<CONF
LogLevel 5
CustomLogFile "protocol" "$dir/logs/protocol.log"
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "recorder" "sd_generic" "recorder.conf"
DefaultModule "recorder"
DefaultLanguage "en"
CONF
  # One script run per message: no length limit worth reaching, and the only place to split is
  # the unit separator (a control character no text has) instead of every full stop. Both
  # languages keep the texts in UTF-8 (any other is recoded to Latin-1 by the module).
  cat > "$dir/conf/modules/recorder.conf" <<CONF
GenericExecuteSynth "exec $dir/recorder.sh $dir/said.log $seconds '\$LANGUAGE' '\$DATA'"
GenericMaxChunkLength 1000000
GenericDelimiters "$(printf '\037')"
GenericLanguage "en" "en" "utf-8"
GenericLanguage "es" "es" "utf-8"
AddVoice "en" "MALE1" "recorder"
AddVoice "es" "MALE1" "recorder"
DefaultVoice "recorder"
CONF
  echo "$seconds" > "$dir/seconds_per_message"
}

accepts_connections() {
  python3 - "$1" <<'PY' 2>/dev/null
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(2)
s.connect(sys.argv[1])
PY
}

cmd_start() {
  local dir=$1 seconds=${2:-}
  [ -n "$seconds" ] || seconds=$(cat "$dir/seconds_per_message" 2>/dev/null || echo 0.6)
  mkdir -p "$dir" || die "cannot create $dir"
  dir=$(cd "$dir" && pwd)
  is_running "$dir" && die "already running in $dir"
  local sock; sock=$(socket_of "$dir")
  [ ${#sock} -le $MAX_SOCKET_PATH ] || die "socket path too long for a unix socket: $sock"
  command -v speech-dispatcher >/dev/null || die "speech-dispatcher is not installed"
  write_config "$dir" "$seconds"
  rm -f "$sock" "$dir/run/speechd.pid"
  # A restart appends to the same protocol log; mark it so connection numbers start afresh.
  [ -f "$dir/logs/protocol.log" ] && echo "### private_speechd restart" >> "$dir/logs/protocol.log"
  XDG_CACHE_HOME="$dir/xdg/cache" XDG_CONFIG_HOME="$dir/xdg/config" XDG_RUNTIME_DIR="$dir/xdg/runtime" \
    setsid speech-dispatcher -C "$dir/conf" -s -t "$IDLE_EXIT_S" -c unix_socket -S "$sock" \
      -P "$dir/run/speechd.pid" -L "$dir/logs" >> "$dir/logs/daemon.out" 2>&1 < /dev/null &
  local deadline=$((SECONDS + START_TIMEOUT_S))
  while [ $SECONDS -lt $deadline ]; do
    if [ -S "$sock" ] && is_running "$dir" && accepts_connections "$sock"; then
      return 0
    fi
    sleep 0.1
  done
  die "daemon did not start within ${START_TIMEOUT_S}s; see $dir/logs/daemon.out"
}

wait_gone() {
  local pid=$1 deadline=$((SECONDS + STOP_TIMEOUT_S))
  while kill -0 "$pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}

cmd_stop() {
  local dir=$1 pid
  is_running "$dir" || return 0
  pid=$(pid_of "$dir")
  kill -TERM "$pid" 2>/dev/null
  wait_gone "$pid" || { kill -KILL "$pid" 2>/dev/null; wait_gone "$pid" || die "daemon $pid will not die"; }
}

cmd_kill() {
  local dir=$1 pid
  is_running "$dir" || die "not running in $dir"
  pid=$(pid_of "$dir")
  kill -KILL "$pid"
  wait_gone "$pid" || die "daemon $pid will not die"
}

cmd_env() {
  local dir; dir=$(cd "$1" && pwd) || die "no such folder $1"
  echo "export SPEECHD_ADDRESS=unix_socket:$(socket_of "$dir")"
  # libspeechd runs SPEECHD_CMD to autospawn a daemon; /bin/false makes that fail at once.
  echo "export SPEECHD_CMD=/bin/false"
}

[ $# -ge 2 ] || usage
command=$1; dir=$2; shift 2
case $command in
  start) cmd_start "$dir" "$@" ;;
  stop) cmd_stop "$dir" ;;
  kill) cmd_kill "$dir" ;;
  restart) cmd_stop "$dir" && cmd_start "$dir" ;;
  env) cmd_env "$dir" ;;
  said) exec python3 "$HERE/speechd_said.py" "$dir" "$@" ;;
  running) is_running "$dir" ;;
  *) usage ;;
esac
