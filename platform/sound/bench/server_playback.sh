#!/usr/bin/env bash
# Plays through a private sound server with a null sink as the default and
# records the sink's monitor: build/bench/server_playback prints the gaps, lost
# and repeated frames and the start delay of "Default Output", and the CPU of
# an idle device; then the player sits idle for a while and its CPU and the
# server's streams are shown. The server runs in its own runtime folder and
# D-Bus session, so nothing else on the machine sees it. Not part of the tests.
#
#   server_playback.sh pipewire|pulseaudio [SECONDS] [BUILD_DIR]
set -euo pipefail

server=${1:?usage: server_playback.sh pipewire|pulseaudio [SECONDS] [BUILD_DIR]}
seconds=${2:-60}
build=$(realpath "${3:-$(dirname "$0")/../../../build}")
rate_hz=48000
idle_seconds=10

case $server in
pipewire) packages=(pipewire pipewire-pulse wireplumber) ;;
pulseaudio) packages=(pulseaudio) ;;
*) echo "unknown server: $server" >&2; exit 2 ;;
esac
packages+=(pulseaudio-utils libasound2-plugins dbus)

# Inside the private D-Bus session: start the server, measure, stop it.
if [[ ${VYN_SERVER_SESSION:-} == 1 ]]; then
  work=$VYN_SERVER_WORK
  pids=()
  cleanup() {
    if ! kill -0 "${pids[0]}" 2>/dev/null; then
      echo "the server ended early; the end of its log:"
      tail -n 20 "$work"/*.log
    fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
  }
  trap cleanup EXIT

  # As a desktop's limits allow: the server's audio threads may run with
  # real-time priority, which it asks for itself (shown below).
  { ulimit -r 95 && ulimit -e 40; } 2>/dev/null || true

  if [[ $server == pulseaudio ]]; then
    # The null sink must not rewind: a rewind replaces audio its monitor has
    # already recorded, so the monitor would miss the start of every new
    # stream. The monitor is read in short periods, which also keeps the
    # sink's latency, and so how far it renders ahead, short.
    monitor_period_ms=5
    cat >"$work/server.pa" <<PA
load-module module-native-protocol-unix
load-module module-null-sink sink_name=vyn_sink rate=$rate_hz format=s16le channels=2 norewinds=1
set-default-sink vyn_sink
load-module module-suspend-on-idle timeout=1
PA
    pulseaudio -n -F "$work/server.pa" --daemonize=no --exit-idle-time=-1 \
      --log-target=file:"$work/server.log" &
    pids+=($!)
  else
    # A shorter period of the monitor would lower the graph's quantum, and
    # so change what is measured.
    monitor_period_ms=50
    pipewire >"$work/pipewire.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [[ -S $XDG_RUNTIME_DIR/pipewire-0 ]] && break; sleep 0.1; done
    wireplumber >"$work/wireplumber.log" 2>&1 &
    pids+=($!)
    pipewire-pulse >"$work/pipewire-pulse.log" 2>&1 &
    pids+=($!)
  fi
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  if [[ $server == pipewire ]]; then
    pactl load-module module-null-sink sink_name=vyn_sink rate=$rate_hz channels=2 >/dev/null
    pactl set-default-sink vyn_sink
    sleep 1
  fi
  pactl info | grep -E "^(Server Name|Server Version|Default Sink|Default Sample)"
  echo "Server threads with real-time priority: $(ps -L -o cls= -p "${pids[0]}" | grep -cE 'FF|RR')"

  mkdir -p "$XDG_CONFIG_HOME/alsa"
  cat >"$XDG_CONFIG_HOME/alsa/asoundrc" <<ALSA
pcm.!default { type pulse }
ctl.!default { type pulse }
pcm.vyn_monitor { type pulse device "vyn_sink.monitor" }
ALSA

  echo "--- $seconds s through Default Output ($server)"
  "$build/bench/server_playback" "$seconds" vyn_monitor "$rate_hz" "$idle_seconds" \
    "$monitor_period_ms"

  if [[ -x $build/bin/vynplay ]]; then
    echo "--- the player sitting idle for $idle_seconds s"
    QT_QPA_PLATFORM=offscreen "$build/bin/vynplay" >"$work/vynplay.log" 2>&1 &
    player=$!
    pids+=("$player")
    sleep 3
    # Time each thread ran (ns) and how often it was scheduled, from schedstat.
    run_times() {
      for task in /proc/"$player"/task/*; do
        echo "$(tr -c '[:alnum:]\n' _ <"$task/comm")/${task##*/} $(cat "$task/schedstat")"
      done
    }
    run_times >"$work/run.before"
    sleep "$idle_seconds"
    run_times >"$work/run.after"
    awk -v s="$idle_seconds" '
      NR == FNR { ran[$1] = $2; turns[$1] = $4; next }
      { share = ($2 - ran[$1]) / 1e9 / s * 100; total += share; name = $1; sub("/.*", "", name)
        printf "  %s: %.3f %% of a core, %.0f wake-ups/s\n", name, share, ($4 - turns[$1]) / s }
      END { printf "player: CPU %.3f %% of a core\n", total }' \
      "$work/run.before" "$work/run.after"
    echo "player: server streams (pactl list short sink-inputs):"
    pactl list short sink-inputs
    echo "player: sinks:"
    pactl list short sinks
  fi
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
[[ -x $build/bench/server_playback ]] || cmake --build "$build" --target server_playback

work=$(mktemp -d "${TMPDIR:-/tmp}/vyn-$server.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run" "$work/home" "$work/config"
VYN_SERVER_SESSION=1 VYN_SERVER_WORK=$work XDG_RUNTIME_DIR=$work/run HOME=$work/home \
  XDG_CONFIG_HOME=$work/config PULSE_SERVER=unix:$work/run/pulse/native \
  dbus-run-session -- bash "$(realpath "$0")" "$server" "$seconds" "$build"
