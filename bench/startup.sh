#!/usr/bin/env bash
# Start-up benchmark: process start to the default topic laid out (`quillon --screenshot`) on
# lcl.chm and on the sample book, against a floor measured in the same run: the same toolkit
# start that opens the book with CHMLib (enumerate, read the sitemap), shows an empty window of
# the same size and exits (bench/startup_floor). Runs are interleaved in a random order each
# round. The timed moment is the line each program prints once its window is on show ("shown"),
# which arrives through a pipe (bench/run_timed --marker): wall time from the spawn to that line,
# and the processor time the program states on it (every thread). Whole processes, start to exit
# (quillon then also draws and writes its picture), are printed beside. Medians of wall and CPU
# time (CPU: less moved by other loads on a shared machine) and their ratios. Target: at most
# 1.5x.
#
# For reference, a third program is timed beside them: the floor whose window holds a bare
# QTextBrowser showing the same default page with its style sheet (startup_floor --page), i.e.
# what the toolkit alone costs to show that page. Quillon is compared with it too.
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

declare -A times cpu mark markcpu
run() { # name command...
    local name="$1"; shift
    local wall used rss markwall markused
    rm -f "$scratch/t"
    "$timed" --marker " shown " "$scratch/t" "$@" 2>/dev/null ||
        { echo "startup.sh: $name failed: $*" >&2; exit 1; }
    read -r wall used rss markwall markused < "$scratch/t"
    if [ "$markwall" -lt 0 ] || [ "$markused" -lt 0 ]; then
        echo "startup.sh: $name printed no \"shown\" line with its processor time: $*" >&2
        exit 1
    fi
    times[$name]+="$wall "
    cpu[$name]+="$used "
    mark[$name]+="$markwall "
    markcpu[$name]+="$markused "
}
cases=(quillon-lcl floor-lcl page-lcl quillon-sample floor-sample page-sample)
# One warm-up of each, not counted: the first run reads the files from disk.
"$quillon" --screenshot "$scratch/w.png" "$lcl" >/dev/null 2>&1
"$floor" "$lcl" >/dev/null 2>&1
for ((r = 0; r < rounds; r++)); do
    for c in $(printf '%s\n' "${cases[@]}" | shuf); do
        case "$c" in
            quillon-lcl) run "$c" "$quillon" --screenshot "$scratch/q.png" "$lcl" ;;
            floor-lcl) run "$c" "$floor" "$lcl" ;;
            quillon-sample) run "$c" "$quillon" --screenshot "$scratch/q.png" "$sample" ;;
            floor-sample) run "$c" "$floor" "$sample" ;;
            page-lcl) run "$c" "$floor" --page /index.html --css /fpdoc.css "$lcl" ;;
            page-sample) run "$c" "$floor" --page /index.html --css /guide.css "$sample" ;;
        esac
    done
done
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
ratios() { # label book values against-values [name against-name]
    local q f
    q=$(echo "$3" | median)
    f=$(echo "$4" | median)
    awk -v l="$1" -v b="$2" -v q="$q" -v f="$f" -v qn="${5:-quillon}" -v fn="${6:-floor}" 'BEGIN {
        printf "  %-7s %-5s %s %7.1f  %s %7.1f  ratio %.2fx\n", b, l, qn, q / 1000, fn, f / 1000, q / f }'
}
echo "medians of $rounds runs each (ms); process start to the window shown (the \"shown\" line):"
for book in lcl sample; do
    ratios wall: "$book" "${mark[quillon-$book]}" "${mark[floor-$book]}"
    ratios cpu: "$book" "${markcpu[quillon-$book]}" "${markcpu[floor-$book]}"
done
echo "the same moment against the floor showing the default page in a bare QTextBrowser:"
for book in lcl sample; do
    ratios wall: "$book" "${mark[quillon-$book]}" "${mark[page-$book]}" quillon "bare page"
    ratios cpu: "$book" "${markcpu[quillon-$book]}" "${markcpu[page-$book]}" quillon "bare page"
done
echo "  (the bare page's floor against the empty one:"
for book in lcl sample; do
    ratios wall: "$book" "${mark[page-$book]}" "${mark[floor-$book]}" "bare page"
    ratios cpu: "$book" "${markcpu[page-$book]}" "${markcpu[floor-$book]}" "bare page"
done
echo "  )"
echo "whole processes, start to exit (quillon also draws and writes its picture):"
for book in lcl sample; do
    ratios wall: "$book" "${times[quillon-$book]}" "${times[floor-$book]}"
    ratios cpu: "$book" "${cpu[quillon-$book]}" "${cpu[floor-$book]}"
done
echo "load: $(uptime)"
