#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package of
# everything that `cmake --install` installs: build/vyn_<version>_<arch>.deb,
# installed under /usr. Install it with `apt install ./build/vyn_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
# Prints the package's path.
cpack --config build/CPackConfig.cmake -B build | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p'
