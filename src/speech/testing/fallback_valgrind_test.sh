#!/bin/bash
# The game's process never runs libespeak-ng's code: the fallback's tests (speech_fallback_test,
# which speak the Spanish plurals that make libespeak-ng 1.51 read uninitialised memory) run
# under valgrind, which follows only the test's own process, not the synthesiser's helper. The
# process must load no libespeak-ng and valgrind must find no error in it. As a control, the
# helper itself under valgrind does load the library (so the check would see it).
#
# Usage: fallback_valgrind_test.sh FALLBACK_TEST_BINARY HELPER_BINARY
set -u
test_binary=$1
helper=$2
work=$(mktemp -d /tmp/brivelo-valgrind-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v valgrind >/dev/null || fail "valgrind is not installed"

# 1. The game's side: speaking through the fallback, killing its helper, in valgrind.
valgrind -v --error-exitcode=99 --log-file="$work/game.log" "$test_binary" \
  --gtest_filter='SpeechFallbackTest.SpanishPlurals*:SpeechFallbackTest.ASynthesiserThatDies*' \
  > "$work/test.out" 2>&1
status=$?
cat "$work/test.out"
[ $status -eq 0 ] || fail "the tests under valgrind ended with status $status (99: valgrind found errors); see below
$(grep -A12 '^==[0-9]*== [A-Z][a-z]' "$work/game.log" | head -60)"
grep -q "ERROR SUMMARY: 0 errors" "$work/game.log" || fail "valgrind reported errors in the game's process"
grep -q "Reading syms from .*libspeechd" "$work/game.log" || fail "valgrind's list of loaded libraries was not found"
if grep -q "libespeak-ng" "$work/game.log"; then
  fail "libespeak-ng was loaded in the game's process: $(grep libespeak-ng "$work/game.log" | head -3)"
fi
echo "game's process: $(grep -o 'ERROR SUMMARY: [0-9]* errors' "$work/game.log"), libespeak-ng not loaded"

# 2. Control: the helper speaking "veces" under valgrind loads the library (and, on 1.51,
# valgrind finds its uninitialised reads; reported, not required).
mkdir -p "$work/home"
printf 'pcm.!default { type null }\n' > "$work/home/.asoundrc"
text="Repetí las veces"
bytes=$(printf '%s' "$text" | wc -c)
mkfifo "$work/in"
HOME="$work/home" PULSE_SERVER=unix:/nonexistent timeout 300 \
  valgrind -v --log-file="$work/helper.log" "$helper" < "$work/in" > "$work/helper.out" 2>&1 &
helper_run=$!
exec 3> "$work/in"
printf 'say 1 %d\n%s' "$bytes" "$text" >&3
# Its input stays open until the text has been spoken (valgrind is slow), then closes: it ends.
for _ in $(seq 600); do grep -q "^ended 1" "$work/helper.out" && break; sleep 0.2; done
exec 3>&-
wait $helper_run
grep -q "^ended 1" "$work/helper.out" || fail "the helper under valgrind did not speak: $(cat "$work/helper.out")"
grep -q "Reading syms from .*libespeak-ng" "$work/helper.log" || fail "the control found no libespeak-ng in the helper"
echo "control, the helper's process: libespeak-ng loaded, $(grep -o 'ERROR SUMMARY: [0-9]* errors' "$work/helper.log" | tail -1)"
echo PASS
