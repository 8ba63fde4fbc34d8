#!/usr/bin/env bash
# Prints the instructions per stereo frame of each decoder's decode loop (the
# plug-in's qv_open, then qv_decode in 64 KiB requests to the end, through a
# file service over a real file), and of the mixer's one stream resampled
# from 44.1 to 48 kHz with volume and pan, beside the best peer's figure and
# the ratio of the two. Counted by callgrind on the build scripts/build.sh
# makes (run that first), collecting only the loop. memcpy is kept off the
# "rep movsb" path, which callgrind would count as one instruction per byte.
#
# The peers' figures are whole-process counts of sndfile-convert -pcm16 and
# sox -D ... -t raw -e signed -b 16 on files of the same signal, and of ALSA's
# linear rate plug-in for the mixer. With --peers, sox and sndfile-convert
# (where installed) are counted again here on these files, and the better of
# them is used.
#   instructions_per_frame.sh [--peers] [SECONDS]   (default 60 s of audio)
set -euo pipefail
cd "$(dirname "$0")/../.."

measure_peers=0
if [[ ${1:-} == --peers ]]; then measure_peers=1; shift; fi
seconds=${1:-60}
bin=build/bin
for needed in valgrind sox; do
  command -v "$needed" >/dev/null || { echo "$needed is needed" >&2; exit 1; }
done
for built in "$bin/vyn_decode_loop" "$bin/vqwav.so" "$bin/vqaif.so" build/bench/mix_loop; do
  [[ -x $built || -f $built ]] || { echo "$built is missing: run scripts/build.sh" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=4294967295

# Instructions counted in the functions matching $1 (the whole process when
# empty) of the command that follows; its output goes to $work/stdout.
count() {
  local out=$work/callgrind.out options=()
  [[ -n $1 ]] && options=(--toggle-collect="$1")
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out" "${options[@]}" "$@" >"$work/stdout" 2>/dev/null
  awk '/^(summary|totals):/ { print $2; exit }' "$out"
}

# The signal: a tone, a sweep and pink noise, 44.1 kHz stereo, in double precision.
signal=$work/signal.wav
sox -D -n -r 44100 -c 2 -e floating-point -b 64 "$signal" \
  synth "$seconds" pinknoise synth "$seconds" sine mix 440 synth "$seconds" sine mix 20-20000 \
  gain -n -3

# label | file extension | sox output options | peer's figure (best of the table)
formats=(
  "PCM 16|wav|-e signed -b 16|34.2"
  "PCM 24|wav|-e signed -b 24|46.2"
  "PCM 32|wav|-e signed -b 32|20.2"
  "float 32|wav|-e floating-point -b 32|58.6"
  "float 64|wav|-e floating-point -b 64|30.5"
  "IMA ADPCM|wav|-e ima-adpcm|118.7"
  "MS ADPCM|wav|-e ms-adpcm|122.7"
  "A-law|wav|-e a-law|36.2"
  "µ-law|wav|-e u-law|36.2"
  "AIFF 16|aiff|-e signed -b 16|36.2"
  "AIFF 24|aiff|-e signed -b 24|46.2"
)

# The best whole-process count per frame of the installed peers on a file.
peer_figure() {
  local file=$1 frames=$2 best="" ir per
  if command -v sox >/dev/null; then
    ir=$(count "" sox -D "$file" -t raw -e signed -b 16 "$work/peer.raw")
    best=$(awk -v ir="$ir" -v f="$frames" 'BEGIN { printf "%.1f", ir / f }')
  fi
  if command -v sndfile-convert >/dev/null; then
    ir=$(count "" sndfile-convert -pcm16 "$file" "$work/peer.wav")
    per=$(awk -v ir="$ir" -v f="$frames" 'BEGIN { printf "%.1f", ir / f }')
    best=$(awk -v a="$best" -v b="$per" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }')
  fi
  echo "$best"
}

printf '%-12s %14s %10s %7s\n' format "this project" "best peer" ratio
row() {
  awk -v name="$1" -v ours="$2" -v peer="$3" \
    'BEGIN { printf "%-12s %14.1f %10.1f %7.2f\n", name, ours, peer, ours / peer }'
}
for entry in "${formats[@]}"; do
  IFS='|' read -r label extension options peer <<<"$entry"
  file=$work/media.$extension
  # shellcheck disable=SC2086
  sox -D "$signal" $options "$file"
  plugin=$bin/vqwav.so
  [[ $extension == aiff ]] && plugin=$bin/vqaif.so
  ir=$(count '*decode_loop*' "$bin/vyn_decode_loop" "$plugin" "$file")
  frames=$(cat "$work/stdout")
  if ((measure_peers)); then
    measured=$(peer_figure "$file" "$frames")
    [[ -n $measured ]] && peer=$measured
  fi
  row "$label" "$(awk -v ir="$ir" -v f="$frames" 'BEGIN { print ir / f }')" "$peer"
done

periods=$((seconds * 100))
ir=$(count '*mix_periods*' build/bench/mix_loop "$periods")
row "mixer" "$(awk -v ir="$ir" -v f="$(cat "$work/stdout")" 'BEGIN { print ir / f }')" 68.6
