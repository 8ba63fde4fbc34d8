#!/usr/bin/env bash
# Installs what is missing, builds, and starts the player with an optional media file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
if [[ -x build/bin/vynplay ]]; then
  exec build/bin/vynplay "$@"
fi
echo "built build/bin/libvynout.so; the player vynplay is not part of this build yet"
