#!/usr/bin/env bash
# Prints the instructions per stereo frame of each decoder's decode loop (the
# plug-in's qv_open, then qv_decode in 64 KiB requests to the end, through a
# file service over a real file), and of the mixer's one stream resampled
# from 44.1 to 48 kHz with volume and pan beside the figure of ALSA's linear
# rate plug-in. Counted by callgrind on the build scripts/build.sh makes (run
# that first), collecting only the loop: a figure for decisions on this
# project's own code. What users compare (whole processes against
# sndfile-convert and sox, decoding alone against a read loop on libsndfile)
# is vyn_decoder_bench's table. memcpy and memset are kept off the "rep movsb"
# and "rep stosb" paths, which callgrind counts as one instruction per byte.
#   instructions_per_frame.sh [SECONDS]   (default 60 s of audio)
set -euo pipefail
cd "$(dirname "$0")/../.."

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
export GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=4294967295:glibc.cpu.x86_rep_stosb_threshold=4294967295

# Instructions counted in the functions matching $1 of the command that
# follows; its output goes to $work/stdout.
count() {
  local out=$work/callgrind.out
  local collect=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$collect" "$@" \
    >"$work/stdout" 2>/dev/null
  awk '/^(summary|totals):/ { print $2; exit }' "$out"
}

# The signal: a tone, a sweep and pink noise, 44.1 kHz stereo, in double precision.
signal=$work/signal.wav
sox -D -n -r 44100 -c 2 -e floating-point -b 64 "$signal" \
  synth "$seconds" pinknoise synth "$seconds" sine mix 440 synth "$seconds" sine mix 20-20000 \
  gain -n -3

# label | file extension | sox output options
formats=(
  "PCM 8|wav|-e unsigned -b 8"
  "PCM 16|wav|-e signed -b 16"
  "PCM 24|wav|-e signed -b 24"
  "PCM 32|wav|-e signed -b 32"
  "float 32|wav|-e floating-point -b 32"
  "float 64|wav|-e floating-point -b 64"
  "IMA ADPCM|wav|-e ima-adpcm"
  "MS ADPCM|wav|-e ms-adpcm"
  "A-law|wav|-e a-law"
  "µ-law|wav|-e u-law"
  "AIFF 8|aiff|-e signed -b 8"
  "AIFF 16|aiff|-e signed -b 16"
  "AIFF 24|aiff|-e signed -b 24"
  "AIFF 32|aiff|-e signed -b 32"
)

printf '%-12s %14s\n' format "decode loop"
for entry in "${formats[@]}"; do
  IFS='|' read -r label extension options <<<"$entry"
  file=$work/media.$extension
  # shellcheck disable=SC2086
  sox -D "$signal" $options "$file"
  plugin=$bin/vqwav.so
  [[ $extension == aiff ]] && plugin=$bin/vqaif.so
  ir=$(count '*decode_with_plugin*' "$bin/vyn_decode_loop" "$plugin" "$file")
  awk -v name="$label" -v ir="$ir" -v f="$(cat "$work/stdout")" \
    'BEGIN { printf "%-12s %14.1f\n", name, ir / f }'
done

periods=$((seconds * 100))
ir=$(count '*mix_periods*' build/bench/mix_loop "$periods")
echo
printf '%-12s %14s %10s %7s\n' "" "this project" "ALSA rate" ratio
awk -v ours="$ir" -v f="$(cat "$work/stdout")" -v peer=68.6 \
  'BEGIN { printf "%-12s %14.1f %10.1f %7.2f\n", "mixer", ours / f, peer, ours / f / peer }'
