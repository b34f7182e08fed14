#!/usr/bin/env bash
# Installs the Debian packages of the named lists that are not installed yet; it never removes one.
#   bash scripts/install-deps.sh play        scripts/packages-play.txt: building and playing
#   bash scripts/install-deps.sh play test   both, as the tests, the package and benchmarks need
#   bash scripts/install-deps.sh play web    scripts/packages-web.txt too: building the browser edition
#   bash scripts/install-deps.sh --print play   only prints the missing packages, installs nothing
# Works as root or as a user with sudo; does nothing (and needs no network) when all are there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
usage() { echo "usage: install-deps.sh [--print] play|test|web ..." >&2; exit 2; }

print_only=false
lists=()
for arg in "$@"; do
  case "$arg" in
    --print) print_only=true ;;
    play|test|web) lists+=("$here/packages-$arg.txt") ;;
    *) usage ;;
  esac
done
[[ ${#lists[@]} -gt 0 ]] || usage

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "${lists[@]}" | grep -v '^$')

missing=()
for pkg in "${wanted[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
if $print_only; then
  [[ ${#missing[@]} -eq 0 ]] || printf '%s\n' "${missing[@]}"
  exit 0
fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ "$(id -u)" -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
"${apt[@]}" update -qq
# --no-remove: apt stops instead of taking a package off the machine to make room.
"${apt[@]}" install -y -qq --no-install-recommends --no-remove "${missing[@]}"
