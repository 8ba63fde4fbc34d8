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
  binutils
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
