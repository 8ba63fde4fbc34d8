#!/usr/bin/env bash
# Plays through a private sound server with a null sink as the default and
# records the sink's monitor: build/bench/server_playback prints the gaps, lost
# and repeated frames and the start delay of "Default Output", and the CPU of
# an idle device; then the player sits idle for a while and its CPU and the
# server's streams are shown. With "close" in place of SECONDS, it plays a
# half-second item a few times, each on a device closed as soon as the item
# has ended, a second later, and with the server stopped (SIGSTOP) as it
# ends, and shows how much of it reached the monitor, when its last frame did
# and what each close took. With "faults",
# build/bench/server_faults plays library streams while the server is killed
# and started again, and stopped for 30 s, and prints what the device did,
# and opens and closes the device while the server is stopped.
# The server runs in its own runtime folder and D-Bus session, so nothing else
# on the machine sees it. Not part of the tests.
#
#   server_playback.sh pipewire|pulseaudio [SECONDS|close|faults] [BUILD_DIR]
set -euo pipefail

server=${1:?usage: server_playback.sh pipewire|pulseaudio [SECONDS|close|faults] [BUILD_DIR]}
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

# Inside the private D-Bus session. start_server starts the server and waits
# until it answers with our sink as its default; the process the clients talk
# to is the first line of server.pids.
start_server() {
  local work=$VYN_SERVER_WORK
  if [[ $server == pulseaudio ]]; then
    # The null sink must not rewind: a rewind replaces audio its monitor has
    # already recorded, so the monitor would miss the start of every new
    # stream.
    cat >"$work/server.pa" <<PA
load-module module-native-protocol-unix
load-module module-null-sink sink_name=vyn_sink rate=$rate_hz format=s16le channels=2 norewinds=1
set-default-sink vyn_sink
load-module module-suspend-on-idle timeout=1
PA
    # No pid file: one killed may linger as a zombie until this session ends.
    pulseaudio -n -F "$work/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
      --log-target=file:"$work/server.log" &
    echo $! >"$work/server.pids"
  else
    pipewire >>"$work/pipewire.log" 2>&1 &
    local graph=$!
    for _ in $(seq 100); do [[ -S $XDG_RUNTIME_DIR/pipewire-0 ]] && break; sleep 0.1; done
    wireplumber >>"$work/wireplumber.log" 2>&1 &
    local session=$!
    pipewire-pulse >>"$work/pipewire-pulse.log" 2>&1 &
    printf '%s\n' $! "$graph" "$session" >"$work/server.pids"
  fi
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  if [[ $server == pipewire ]]; then
    # The pulse server answers before its session manager has set the graph
    # up; a sink loaded meanwhile may fail ("Failure: Not supported"), so it
    # is tried again until it is there.
    for _ in $(seq 100); do
      pactl list short sinks 2>/dev/null | grep -q vyn_sink && break
      pactl load-module module-null-sink sink_name=vyn_sink rate=$rate_hz channels=2 \
        >/dev/null 2>&1 || sleep 0.1
    done
  fi
  for _ in $(seq 100); do
    [[ $(pactl get-default-sink 2>/dev/null) == vyn_sink ]] && break
    pactl set-default-sink vyn_sink 2>/dev/null || sleep 0.1
  done
  if [[ $(pactl get-default-sink 2>/dev/null) != vyn_sink ]]; then
    echo "the server did not take vyn_sink as its default" >&2
    return 1
  fi
  [[ $server == pulseaudio ]] || sleep 1
}

if [[ ${VYN_SERVER_SESSION:-} == 1 && ${2:-} == --server ]]; then
  # What server_faults asks of the server.
  pids=$(cat "$VYN_SERVER_WORK/server.pids")
  case $3 in
  start) start_server ;;
  stop) kill -STOP "${pids%%$'\n'*}" ;;
  cont) kill -CONT "${pids%%$'\n'*}" ;;
  kill)
    # shellcheck disable=SC2086
    kill -KILL $pids
    # Gone, or a zombie that no one has reaped yet.
    for pid in $pids; do while ps -o stat= -p "$pid" | grep -qv Z; do sleep 0.05; done; done
    ;;
  esac
  exit 0
fi

# Inside the private D-Bus session: start the server, measure, stop it.
if [[ ${VYN_SERVER_SESSION:-} == 1 ]]; then
  work=$VYN_SERVER_WORK
  cleanup() {
    local pids
    pids=$(cat "$work/server.pids" 2>/dev/null) || true
    if ! kill -0 "${pids%%$'\n'*}" 2>/dev/null; then
      echo "the server ended early; the end of its log:"
      tail -n 20 "$work"/*.log
    fi
    # shellcheck disable=SC2086
    for pid in $pids ${player:-}; do
      kill -CONT "$pid" 2>/dev/null || true
      kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
  }
  trap cleanup EXIT

  # As a desktop's limits allow: the server's audio threads may run with
  # real-time priority, which it asks for itself (shown below).
  { ulimit -r 95 && ulimit -e 40; } 2>/dev/null || true

  # The monitor is read in short periods with PulseAudio, which also keeps the
  # sink's latency, and so how far it renders ahead, short. With PipeWire a
  # shorter period of the monitor would lower the graph's quantum, and so
  # change what is measured.
  if [[ $server == pulseaudio ]]; then monitor_period_ms=5; else monitor_period_ms=50; fi
  start_server
  pactl info | grep -E "^(Server Name|Server Version|Default Sink|Default Sample)"
  echo "Server threads with real-time priority: $(ps -L -o cls= -p "$(head -n 1 "$work/server.pids")" | grep -cE 'FF|RR')"

  mkdir -p "$XDG_CONFIG_HOME/alsa"
  cat >"$XDG_CONFIG_HOME/alsa/asoundrc" <<ALSA
pcm.!default { type pulse }
ctl.!default { type pulse }
pcm.vyn_monitor { type pulse device "vyn_sink.monitor" }
ALSA

  if [[ $seconds == faults ]]; then
    me=$(realpath "$0")
    "$build/bench/server_faults" vyn_monitor "$rate_hz" "$build/bin/vqwav.so" "$work" \
      "bash $me $server --server stop" "bash $me $server --server cont" \
      "bash $me $server --server kill" "bash $me $server --server start"
    exit 0
  fi

  if [[ $seconds == close ]]; then
    echo "--- a half-second item, the device closed at its end ($server)"
    me=$(realpath "$0")
    "$build/bench/server_playback" close vyn_monitor "$rate_hz" "$idle_seconds" \
      "$monitor_period_ms" "bash $me $server --server stop" "bash $me $server --server cont"
    exit 0
  fi

  echo "--- $seconds s through Default Output ($server)"
  "$build/bench/server_playback" "$seconds" vyn_monitor "$rate_hz" "$idle_seconds" \
    "$monitor_period_ms"

  if [[ -x $build/bin/vynplay ]]; then
    echo "--- the player sitting idle for $idle_seconds s"
    QT_QPA_PLATFORM=offscreen "$build/bin/vynplay" >"$work/vynplay.log" 2>&1 &
    player=$!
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
[[ -x $build/bench/server_playback && -x $build/bench/server_faults ]] ||
  cmake --build "$build" --target server_playback server_faults

work=$(mktemp -d "${TMPDIR:-/tmp}/vyn-$server.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run" "$work/home" "$work/config"
VYN_SERVER_SESSION=1 VYN_SERVER_WORK=$work XDG_RUNTIME_DIR=$work/run HOME=$work/home \
  XDG_CONFIG_HOME=$work/config PULSE_SERVER=unix:$work/run/pulse/native \
  dbus-run-session -- bash "$(realpath "$0")" "$server" "$seconds" "$build"
