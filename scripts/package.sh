#!/usr/bin/env bash
# Builds the Debian package brivelo_<version>_<arch>.deb: a Release tree of its own (BUILD_DIR,
# default build-package/) with Debian's hardening flags, only the game and its package files,
# then `cpack -G DEB`. The package is copied to OUT_DIR (default: the repository's root); its
# path is the last line printed. Install it with: apt install ./brivelo_<version>_<arch>.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh" play test
build="${BUILD_DIR:-$root/build-package}"
out="${OUT_DIR:-$root}"

# Debian's own compiler and linker flags (stack protector, fortify, relro, bindnow), without
# debug information: the packaged game is stripped anyway. CMake does not read CPPFLAGS.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
debflags() { dpkg-buildflags --get "$1" | sed -E 's/(^| )-g( |$)/ /'; }
cppflags="$(dpkg-buildflags --get CPPFLAGS)"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRIVELO_GUI=ON -DBRIVELO_BENCH=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DCMAKE_C_FLAGS="$(debflags CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(debflags CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
# The tests are not needed to package the game; cpack installs what these two targets made.
cmake --build "$build" -j "$(nproc)" --target brivelo brivelo_package_files

rm -f "$build"/brivelo_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/brivelo_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { echo "package: cpack made no package" >&2; exit 1; }
mkdir -p "$out"
cp "${debs[0]}" "$out/"
echo "$out/$(basename "${debs[0]}")"
