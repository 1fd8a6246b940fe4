#!/usr/bin/env bash
# Start-up benchmark: process start to the default topic laid out (`quillon --screenshot`) on
# lcl.chm and on the sample book, against a floor measured in the same run: the same toolkit
# start that opens the book with CHMLib (enumerate, read the sitemap), shows an empty window of
# the same size and exits (bench/startup_floor). Runs are interleaved in a random order each
# round; medians of wall time and of CPU time (user and system: less moved by other loads on a
# shared machine) and their ratios are printed. Target: at most 1.5x.
#
#     bench/startup.sh [BUILD_DIR] [ROUNDS]      (default build-release, 9 rounds)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-release}"
rounds="${2:-9}"
quillon="$build/src/quillon"
floor="$build/bench/startup_floor"
timed="$build/bench/run_timed"
lcl=/usr/share/doc/lazarus/2.2.6/lcl.chm
sample="$build/samples/quillon-guide.chm"
for f in "$quillon" "$floor" "$timed" "$lcl" "$sample"; do
    [ -e "$f" ] || { echo "startup.sh: missing $f (build with -DQUILLON_BUILD_BENCH=ON)" >&2; exit 2; }
done
# The same platform for both: a display when there is one, else offscreen drawing.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
fi
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The program writes its association at start: keep it away from the user's folders.
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"

declare -A times cpu
run() { # name command...
    local name="$1"; shift
    local wall used rss
    rm -f "$scratch/t"
    "$timed" "$scratch/t" "$@" >/dev/null 2>&1 || { echo "startup.sh: $name failed: $*" >&2; exit 1; }
    read -r wall used rss < "$scratch/t"
    times[$name]+="$wall "
    cpu[$name]+="$used "
}
cases=(quillon-lcl floor-lcl quillon-sample floor-sample)
# One warm-up of each, not counted: the first run reads the files from disk.
"$quillon" --screenshot "$scratch/w.png" "$lcl" >/dev/null 2>&1
"$floor" "$scratch/w.png" "$lcl" >/dev/null 2>&1
for ((r = 0; r < rounds; r++)); do
    for c in $(printf '%s\n' "${cases[@]}" | shuf); do
        case "$c" in
            quillon-lcl) run "$c" "$quillon" --screenshot "$scratch/q.png" "$lcl" ;;
            floor-lcl) run "$c" "$floor" "$scratch/f.png" "$lcl" ;;
            quillon-sample) run "$c" "$quillon" --screenshot "$scratch/q.png" "$sample" ;;
            floor-sample) run "$c" "$floor" "$scratch/f.png" "$sample" ;;
        esac
    done
done
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
echo "medians of $rounds runs each, process start to exit (ms), wall and CPU:"
for book in lcl sample; do
    q=$(echo "${times[quillon-$book]}" | median)
    f=$(echo "${times[floor-$book]}" | median)
    qc=$(echo "${cpu[quillon-$book]}" | median)
    fc=$(echo "${cpu[floor-$book]}" | median)
    awk -v b="$book" -v q="$q" -v f="$f" -v qc="$qc" -v fc="$fc" 'BEGIN {
        printf "  %-7s wall: quillon %7.1f  floor %7.1f  ratio %.2fx\n", b, q / 1000, f / 1000, q / f
        printf "  %-7s cpu:  quillon %7.1f  floor %7.1f  ratio %.2fx\n", b, qc / 1000, fc / 1000, qc / fc }'
done
echo "load: $(uptime)"
