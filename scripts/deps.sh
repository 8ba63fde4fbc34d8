#!/usr/bin/env bash
# Installs what the build, the tests, the benchmarks and the player need
# (Debian 12, as root).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev qt6-base-dev
  clang libclang-rt-14-dev
  sox libsox-fmt-all
  libsndfile1-dev sndfile-programs valgrind
  libsamplerate0-dev
  binutils
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Another apt run (an automatic upgrade, say) holds the package manager's
# lock for a while: the install waits for it instead of failing at once.
lock_wait_seconds=300
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  echo "(should another program hold the package manager's lock, waiting up to ${lock_wait_seconds} s for it)"
  export DEBIAN_FRONTEND=noninteractive
  # apt-get update takes no time-out for the lock of its package lists: it is
  # tried again until the same time has passed.
  give_up=$((SECONDS + lock_wait_seconds))
  until apt-get update -qq; do
    ((SECONDS < give_up)) || exit 1
    sleep 5
  done
  apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout="$lock_wait_seconds" \
    "${missing[@]}"
fi
