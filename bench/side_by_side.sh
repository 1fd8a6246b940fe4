#!/usr/bin/env bash
# Launch comparison with the CHM readers a Debian user would otherwise install: from starting each
# program on lcl.chm to its window titled with the book's title appearing, under one private X
# server (Xvfb), the programs alternated in a random order each round. The others are run as
# black boxes; only their windows are looked at. Medians of wall time per program are printed,
# with CPU time (user and system, of the program alone up to the moment it is ended). Target:
# Quillon at most half of the faster of the two others.
#
#     bench/side_by_side.sh [BUILD_DIR] [ROUNDS]      (default build-release, 7 rounds)
#
# Needs Xvfb and xdotool (Debian packages xvfb and xdotool; the windows are looked for every
# 20 ms). The other readers are installed for
# the measurement only, and a reader that is absent is skipped:
#     sudo apt-get install kchmviewer xchm
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-release}"
rounds="${2:-7}"
quillon="$build/src/quillon"
cli="$build/src/quillon-cli"
book=/usr/share/doc/lazarus/2.2.6/lcl.chm
for f in "$quillon" "$cli" "$book"; do
    [ -e "$f" ] || { echo "side_by_side.sh: missing $f" >&2; exit 2; }
done
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "side_by_side.sh: needs $tool (apt-get install xvfb xdotool)" >&2; exit 2; }
done
programs=(quillon)
for reader in kchmviewer xchm; do
    if command -v "$reader" >/dev/null; then
        programs+=("$reader")
    else
        echo "side_by_side.sh: $reader is not installed, skipped (apt-get install $reader)" >&2
    fi
done

# The book's title as the window should show it, as a pattern that matches it literally.
title="$("$cli" info "$book" | awk -F '\t' '$1 == "title" { print $2 }' | sed 's/^"//; s/"$//')"
[ -n "$title" ] || { echo "side_by_side.sh: no title for $book" >&2; exit 2; }
pattern="$(printf '%s' "$title" | sed 's/[][\.*^$(){}?+|/]/\\&/g')"

scratch="$(mktemp -d)"
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
# Every program keeps its settings in the scratch folder, not in the user's home.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    XDG_CACHE_HOME="$scratch/cache"
mkdir -p "$HOME"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# One private X server for the whole run; it tells its display number when it is ready.
exec 5> >(cat > "$scratch/display")
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 5>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
[ -s "$scratch/display" ] || { echo "side_by_side.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"

now_us() { echo $(( $(date +%s%N) / 1000 )); }
# CPU time (user and system, in microseconds) a running process has used so far.
cpu_us() {
    local fields
    read -ra fields < <(sed 's/.*) //' "/proc/$1/stat")
    # After the command name: utime and stime are the 12th and 13th fields.
    echo $(( (fields[11] + fields[12]) * 1000000 / $(getconf CLK_TCK) ))
}

declare -A times cpu failures
launch() { # program: starts it on the book, waits for its window, ends it
    local program="$1" pid start end used
    case "$program" in
        quillon) set -- "$quillon" "$book" ;;
        *) set -- "$program" "$book" ;;
    esac
    start=$(now_us)
    "$@" >/dev/null 2>&1 &
    pid=$!
    # Asked every 20 ms: xdotool's own "search --sync" waits a few hundred milliseconds between
    # looks, too coarse for launches of about a second.
    local waited=0
    until xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1; do
        if ! kill -0 "$pid" 2>/dev/null || (( waited++ > 3000 )); then
            # A program that ended (or hung) without its window is started again, a few times.
            kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
            failures[$program]=$(( ${failures[$program]:-0} + 1 ))
            echo "side_by_side.sh: no window titled \"$title\" from $program (failure ${failures[$program]})" >&2
            (( failures[$program] < 4 )) || exit 1
            launch "$program"
            return
        fi
        sleep 0.02
    done
    end=$(now_us)
    used=$(cpu_us "$pid" 2>/dev/null || echo 0)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # The next launch starts with no window of this one left.
    for _ in $(seq 100); do
        xdotool search --name "$pattern" >/dev/null 2>&1 || break
        sleep 0.05
    done
    times[$program]+="$(( end - start )) "
    cpu[$program]+="$used "
}

# One launch of each first, not counted: the first run reads the files from disk.
for p in "${programs[@]}"; do launch "$p"; done
times=() cpu=()
for ((r = 0; r < rounds; r++)); do
    for p in $(printf '%s\n' "${programs[@]}" | shuf); do launch "$p"; done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
echo "launch of lcl.chm to a window titled \"$title\", medians of $rounds runs each (ms):"
fastest_other=
for p in "${programs[@]}"; do
    w=$(echo "${times[$p]}" | median)
    c=$(echo "${cpu[$p]}" | median)
    awk -v p="$p" -v w="$w" -v c="$c" -v f="${failures[$p]:-0}" \
        'BEGIN { printf "  %-12s wall %8.1f   cpu %8.1f   (launches that showed no window: %d)\n", p, w / 1000, c / 1000, f }'
    if [ "$p" != quillon ]; then
        fastest_other=$(awk -v w="$w" -v f="$fastest_other" 'BEGIN { print (f == "" || w < f) ? w : f }')
    fi
done
if [ -n "$fastest_other" ]; then
    q=$(echo "${times[quillon]}" | median)
    awk -v q="$q" -v o="$fastest_other" 'BEGIN { printf "quillon / faster of the others = %.2fx (target at most 0.50x)\n", q / o }'
fi
echo "load: $(uptime)"
