#!/usr/bin/env bash
# Runs every benchmark on this machine and writes bench/RESULTS.md, with the
# raw outputs in bench/raw/. `make bench` builds the `release` preset first
# and then calls this. Benchmarks measure; none of them passes or fails on a
# time, and a benchmark that breaks is reported in RESULTS.md while the
# others still run.
#
# Knobs (environment): BENCH_FLOOD_S (default 60), BENCH_REPEATER_PERIODS
# (400), BENCH_WEB_S (10), BENCH_CLICKS (1000), BENCH_STARTUP_RUNS (20),
# BENCH_MACRO_STEPS (200), BENCH_GAMEPAD_MOVES (1000), BENCH_GAMEPAD_IDLE_S
# (30), BENCH_MONITOR_S (30), BENCH_IDLE_S (30, tarvikd idle), BENCH_MQTT_MESSAGES (1000 at
# 100/s), BENCH_MQTT_DAEMONS (20), BENCH_MQTT_S (60), BENCH_MQTT_RATE (100 msg/s over all daemons),
# BENCH_VIDEO_S (600, the window on the camera), BENCH_VIDEO_ANCHOR_S (the bare
# pipeline; as long as BENCH_VIDEO_S), BENCH_VIDEO_PLAYBIN_S (20),
# BENCH_ONLY (names to run, e.g. "flood web"), BENCH_RESULTS (the file to write,
# bench/RESULTS.md by default), BENCH_NOTE (a remark put at the top of RESULTS.md).
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
bin="$build/bench"
raw="$root/bench/raw"
# BENCH_RESULTS: another file for a run of some benchmarks only (BENCH_ONLY),
# so the full run's RESULTS.md stays whole.
results="${BENCH_RESULTS:-$root/bench/RESULTS.md}"
tarvik="$build/src/tarvik"
tarvikd="$build/src/tarvikd"
simulator="$build/tools/tarvik_sim/tarvik-sim"

# The benchmarks, in the order they run: name|title|command (relative to the
# repository). A new benchmark is one more program or script and one more
# line here, with its description in bench/notes/<name>.md.
benchmarks=(
  "protocol|Protocol core (Google Benchmark)|${bin#$root/}/protocol_bench --raw bench/raw --repetitions 20"
  "startup|Start-up|${bin#$root/}/startup_bench --tarvik ${tarvik#$root/} --raw bench/raw --runs ${BENCH_STARTUP_RUNS:-20}"
  "click|Click to line|QT_QPA_PLATFORM=offscreen ${bin#$root/}/click_bench --raw bench/raw --presses ${BENCH_CLICKS:-1000}"
  "macro|Macro playback|QT_QPA_PLATFORM=offscreen ${bin#$root/}/macro_bench --raw bench/raw --steps ${BENCH_MACRO_STEPS:-200} --min-ms 20 --max-ms 500"
  "gamepad|Gamepad: stick to line, idle CPU|QT_QPA_PLATFORM=offscreen ${bin#$root/}/gamepad_bench --raw bench/raw --movements ${BENCH_GAMEPAD_MOVES:-1000} --idle-seconds ${BENCH_GAMEPAD_IDLE_S:-30}"
  "web|Web server against nginx|bench/web.sh --tarvik ${tarvik#$root/} --raw bench/raw --seconds ${BENCH_WEB_S:-10} --connections \"1 16 32\""
  "flood|Flood at 921,600 baud|${bin#$root/}/flood_bench --tarvik ${tarvik#$root/} --raw bench/raw --seconds ${BENCH_FLOOD_S:-60} --command-interval-ms 300"
  "repeater|Repeater timing|${bin#$root/}/repeater_bench --tarvik ${tarvik#$root/} --raw bench/raw --periods ${BENCH_REPEATER_PERIODS:-400}"
  "monitor|Bus monitor during a flood|QT_QPA_PLATFORM=offscreen ${bin#$root/}/monitor_bench --raw bench/raw --seconds ${BENCH_MONITOR_S:-30}"
  "startup-daemon|tarvikd: start-up, memory, idle CPU|${bin#$root/}/startup_bench --tarvik ${tarvikd#$root/} --name startup-daemon --goal-ms 20 --goal-mib 12 --idle-seconds ${BENCH_IDLE_S:-30} --raw bench/raw --runs ${BENCH_STARTUP_RUNS:-20}"
  "flood-bursts|Flood in 10 ms bursts, the window|${bin#$root/}/flood_bench --tarvik ${tarvik#$root/} --name flood-bursts --burst-ms 10 --drop-refused 1 --raw bench/raw --seconds ${BENCH_FLOOD_S:-60} --command-interval-ms 300"
  "flood-daemon|Flood in 10 ms bursts, tarvikd|${bin#$root/}/flood_bench --tarvik ${tarvikd#$root/} --name flood-daemon --burst-ms 10 --drop-refused 1 --raw bench/raw --seconds ${BENCH_FLOOD_S:-60} --command-interval-ms 300"
  "repeater-daemon|Repeater timing, tarvikd, flood in 10 ms bursts|${bin#$root/}/repeater_bench --tarvik ${tarvikd#$root/} --name repeater-daemon --burst-ms 10 --drop-refused 1 --raw bench/raw --periods ${BENCH_REPEATER_PERIODS:-400}"
  "mqtt|MQTT: publish to frame, and a site of tarvikd on one broker|${bin#$root/}/mqtt_bench --tarvikd ${tarvikd#$root/} --tarvik-sim ${simulator#$root/} --raw bench/raw --messages ${BENCH_MQTT_MESSAGES:-1000} --burst 1000 --daemons ${BENCH_MQTT_DAEMONS:-20} --scale-seconds ${BENCH_MQTT_S:-60} --scale-rate ${BENCH_MQTT_RATE:-100}"
  "video|Video: glass to glass, CPU and memory|QT_QPA_PLATFORM=offscreen ${bin#$root/}/video_bench --raw bench/raw --size 1280x720 --rate 30 --anchor-seconds ${BENCH_VIDEO_ANCHOR_S:-${BENCH_VIDEO_S:-600}} --playbin-seconds ${BENCH_VIDEO_PLAYBIN_S:-20} --seconds ${BENCH_VIDEO_S:-600}"
)

selected() { # name
  [ -z "${BENCH_ONLY:-}" ] && return 0
  [[ " $BENCH_ONLY " == *" $1 "* ]]
}

for program in "$tarvik" "$bin/protocol_bench"; do
  if [ ! -x "$program" ]; then
    echo "bench: $program is not built; run 'make bench'" >&2
    exit 1
  fi
done

mkdir -p "$raw"
cd "$root"
started=$(date +%s)
load_at_start="$(cut -d' ' -f1-3 /proc/loadavg)"
declare -A status=() took=()
for entry in "${benchmarks[@]}"; do
  IFS='|' read -r name title command <<<"$entry"
  selected "$name" || continue
  echo "bench: $name: $command" >&2
  rm -f "$raw/$name".* "$raw/$name"-*
  t0=$(date +%s)
  bash -c "$command" >"$raw/$name.out" 2>&1
  status[$name]=$?
  took[$name]=$(( $(date +%s) - t0 ))
  echo "bench: $name finished with status ${status[$name]} after ${took[$name]} s" >&2
done
total=$(( $(date +%s) - started ))

# A results table, from a benchmark's tab-separated rows.
table() { # tsv
  awk -F'\t' '{
    line = "|"; for (i = 1; i <= NF; ++i) { cell = $i; gsub(/\|/, "\\|", cell); line = line " " cell " |" }; print line
    # The figures right-aligned, the texts left.
    if (NR == 1) { line = "|"; for (i = 1; i <= NF; ++i) line = line (i >= 2 && i <= 5 ? "---:" : "---") "|"; print line }
  }' "$1"
}

{
  echo "# Benchmark results"
  echo
  echo "Written by \`make bench\` (bench/run.sh)${BENCH_ONLY:+, only for BENCH_ONLY=\"$BENCH_ONLY\"}; every figure below comes from the run described here."
  if [ -n "${BENCH_NOTE:-}" ]; then
    echo
    echo "**Note:** $BENCH_NOTE"
  fi
  echo
  echo "| | |"
  echo "|---|---|"
  echo "| Date | $(date -u '+%Y-%m-%d %H:%M UTC') |"
  echo "| Machine | $(nproc) CPUs (\`nproc\`), $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory |"
  echo "| System | $(uname -sr) |"
  echo "| Load average at the start | $load_at_start |"
  echo "| Commit | $(git rev-parse --short HEAD 2>/dev/null || echo unknown)$(git diff --quiet HEAD -- src 2>/dev/null || echo ' (with local changes in src/)') |"
  echo "| Build | the \`release\` preset: $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null), $(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null) |"
  echo "| Whole run | $total s |"
  echo
  echo "Statistics: samples sorted, median and p99 by nearest rank, max the largest sample."
  echo "\"Ratio to anchor\": station/nginx requests per second for the web server, the median"
  echo "period / 250 ms for the repeater, the median actual/recorded spacing for the macro, the idle"
  echo "CPU with a controller / with none for the gamepad, the station's median frame age / the bare"
  echo "pipeline's for the video."
  echo
  echo "## Commands"
  echo
  echo "Run from the repository's top folder, in this order:"
  echo
  echo '```sh'
  for entry in "${benchmarks[@]}"; do
    IFS='|' read -r name title command <<<"$entry"
    selected "$name" && echo "$command"
  done
  echo '```'
  for entry in "${benchmarks[@]}"; do
    IFS='|' read -r name title command <<<"$entry"
    selected "$name" || continue
    echo
    echo "## $title"
    echo
    if [ "${status[$name]}" -eq 0 ] && [ -f "$raw/$name.tsv" ]; then
      table "$raw/$name.tsv"
    else
      echo "**Did not complete** (status ${status[$name]}); its output, \`bench/raw/$name.out\`, ends with:"
      echo
      echo '```'
      tail -n 15 "$raw/$name.out"
      echo '```'
    fi
    echo
    echo "Took ${took[$name]} s. Raw output: $(cd "$raw" && ls -1 "$name".* "$name"-* 2>/dev/null | sed 's#^#`bench/raw/#; s#$#`#' | paste -sd' ' | sed 's/ /, /g')."
    if [ -f "$root/bench/notes/$name.md" ]; then
      echo
      cat "$root/bench/notes/$name.md"
    fi
  done
} > "$results"

echo "bench: wrote $results after $total s" >&2
