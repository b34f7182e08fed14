#!/bin/bash
# The private daemon's command line, used the way a bash end-to-end test uses it: start, point a
# client at it, read back what was said, kill, restart, stop. The client is spd-say.
set -euo pipefail

script="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/private_speechd.sh"
dir=$(mktemp -d /tmp/brivelo-speechd-cli-XXXXXX)
trap 'bash "$script" stop "$dir" || true; rm -rf "$dir"' EXIT

fail() { echo "FAIL: $*" >&2; echo "said:" >&2; bash "$script" said "$dir" >&2 || true; exit 1; }

# Polls (the machine may be loaded) until `said` prints exactly the expected lines.
expect_said() {
  local want=$1 got=""
  for _ in $(seq 300); do
    got=$(bash "$script" said "$dir")
    [ "$got" = "$want" ] && return 0
    sleep 0.2
  done
  fail "expected:
$want
got:
$got"
}

bash "$script" start "$dir" 1
bash "$script" running "$dir" || fail "not running after start"
eval "$(bash "$script" env "$dir")"
[ "$SPEECHD_ADDRESS" = "unix_socket:$dir/run/speechd.sock" ] || fail "address $SPEECHD_ADDRESS"

spd-say -l es -P message "¡Uno! ¿dos?"
spd-say -l en -P message "Tres | cuatro"
expect_said $'completed\t¡Uno! ¿dos?\ncompleted\tTres | cuatro'

json=$(bash "$script" said "$dir" --json)
[ "$json" = '[{"text": "¡Uno! ¿dos?", "state": "completed", "language": "es"}, {"text": "Tres | cuatro", "state": "completed", "language": "en"}]' ] \
  || fail "json $json"

bash "$script" kill "$dir"
! bash "$script" running "$dir" || fail "still running after kill"
if spd-say -P message "Nadie escucha" 2>/dev/null; then fail "spoke with the daemon dead"; fi

bash "$script" restart "$dir"
spd-say -P message "Cinco"
expect_said $'completed\t¡Uno! ¿dos?\ncompleted\tTres | cuatro\ncompleted\tCinco'

bash "$script" stop "$dir"
! bash "$script" running "$dir" || fail "still running after stop"
echo "PASS"
