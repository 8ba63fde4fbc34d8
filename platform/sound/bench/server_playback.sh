#!/usr/bin/env bash
# Plays through a private sound server with a sink of its own as the default
# (PipeWire's null sink; for PulseAudio a pipe sink, see below) and records
# the sink's monitor: build/bench/server_playback prints the gaps, lost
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
  # real-time priority, which it asks for itself.
  { ulimit -r 95 && ulimit -e 40; } 2>/dev/null || echo "no real-time priority for the server" >&2

  if [[ $server == pulseaudio ]]; then
    # A pipe sink renders on the clock as a card does; its output is thrown
    # away. The server's null sink is no stand-in here: its monitor misses the
    # start of every new stream (aplay's too), which the sink itself renders.
    # Through this monitor the start delay reads a few ms either side of 0.
    mkfifo "$work/sink.fifo"
    cat >"$work/server.pa" <<PA
load-module module-native-protocol-unix
load-module module-pipe-sink sink_name=vyn_sink file=$work/sink.fifo rate=$rate_hz format=s16le channels=2 use_system_clock_for_timing=yes
set-default-sink vyn_sink
load-module module-suspend-on-idle timeout=1
PA
    pulseaudio -n -F "$work/server.pa" --daemonize=no --exit-idle-time=-1 \
      --log-target=file:"$work/server.log" &
    pids+=($!)
    cat "$work/sink.fifo" >/dev/null &
    pids+=($!)
  else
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

  mkdir -p "$XDG_CONFIG_HOME/alsa"
  cat >"$XDG_CONFIG_HOME/alsa/asoundrc" <<ALSA
pcm.!default { type pulse }
ctl.!default { type pulse }
pcm.vyn_monitor { type pulse device "vyn_sink.monitor" }
ALSA

  echo "--- $seconds s through Default Output ($server)"
  "$build/bench/server_playback" "$seconds" vyn_monitor "$rate_hz" "$idle_seconds"

  if [[ -x $build/bin/vynplay ]]; then
    echo "--- the player sitting idle for $idle_seconds s"
    QT_QPA_PLATFORM=offscreen "$build/bin/vynplay" >"$work/vynplay.log" 2>&1 &
    player=$!
    pids+=("$player")
    sleep 3
    # CPU ticks (user + system) of the whole player, then of each thread.
    cpu_ticks() { sed 's/.*) //' "$1" | awk '{print $12 + $13}'; }
    ticks() {
      echo "player $(cpu_ticks "/proc/$player/stat")"
      for task in /proc/"$player"/task/*; do
        echo "$(tr -c '[:alnum:]\n' _ <"$task/comm")/${task##*/} $(cpu_ticks "$task/stat")"
      done
    }
    ticks >"$work/ticks.before"
    sleep "$idle_seconds"
    ticks >"$work/ticks.after"
    awk -v hz="$(getconf CLK_TCK)" -v s="$idle_seconds" '
      NR == FNR { before[$1] = $2; next }
      { share = ($2 - before[$1]) / hz / s * 100 }
      $1 == "player" { printf "player: CPU %.3f %% of a core\n", share; next }
      { sub("/.*", "", $1); printf "  %s: %.3f %%\n", $1, share }' \
      "$work/ticks.before" "$work/ticks.after"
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
  dbus-run-session -- "$0" "$server" "$seconds" "$build"
