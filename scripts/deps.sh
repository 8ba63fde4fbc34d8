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
  dpkg-dev file desktop-file-utils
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
  # apt-get update takes no time-out for the lock of its package lists: it
  # is tried again while that lock is held, up to the same time. Any other
  # failure (no network, a broken source) ends the script at once.
  # Its messages in English, which the test for the lock reads.
  give_up=$((SECONDS + lock_wait_seconds))
  until update_log=$(LC_ALL=C apt-get update -qq 2>&1); do
    if ! grep -q 'Could not get lock' <<<"$update_log"; then
      printf '%s\n' "$update_log" >&2
      echo "deps.sh: apt-get update failed (see above); nothing was installed" >&2
      exit 1
    fi
    if ((SECONDS >= give_up)); then
      printf '%s\n' "$update_log" >&2
      echo "deps.sh: the package lists stayed locked for ${lock_wait_seconds} s; nothing was installed" >&2
      exit 1
    fi
    sleep 5
  done
  # Warnings (an index that could not be fetched, say) explain a failed install.
  [[ -z $update_log ]] || printf '%s\n' "$update_log" >&2
  if ! apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout="$lock_wait_seconds" \
    "${missing[@]}"; then
    echo "deps.sh: apt-get install failed (see above): ${missing[*]}" >&2
    exit 1
  fi
fi
