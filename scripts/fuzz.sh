#!/usr/bin/env bash
# Builds and runs the libFuzzer targets of tests/fuzz (the `fuzz` preset).
#
#   scripts/fuzz.sh build            configure and build the fuzz preset
#   scripts/fuzz.sh run SECONDS      each target in turn for SECONDS, its
#                                    findings kept in build/fuzz/work/<target>/
#   scripts/fuzz.sh smoke SECONDS    each target for SECONDS on its committed
#                                    corpus, two at a time; nothing is kept
#   scripts/fuzz.sh merge            adds to tests/fuzz/corpus/<target>/ the
#                                    inputs of build/fuzz/work/<target>/ that
#                                    reach code the corpus does not
#
# The targets are those tests/fuzz/CMakeLists.txt registers. A run starts from
# the committed corpus, so an input that once crashed is tried again each
# time. A crash, a leak or an input slower than the per-input limit fails the
# run; the input is left in build/fuzz/artifacts/ and the log is printed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
targets_file="$build/tests/fuzz/fuzz_targets.txt"
corpora="$root/tests/fuzz/corpus"
dicts="$root/tests/fuzz"
# Far above any input's time; the web target fails by itself after 8 s.
per_input_timeout=25

usage() {
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

build_targets() {
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
}

# "name executable options..." per line.
read_targets() {
  if [ ! -f "$targets_file" ]; then
    echo "fuzz: $targets_file is missing; run scripts/fuzz.sh build" >&2
    exit 1
  fi
  mapfile -t target_lines <"$targets_file"
}

# One line per target: what libFuzzer printed at its end.
summary() {
  local name="$1" log="$2"
  local done_line units rate
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)"
  units="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
  local cov ft corp
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")"
  corp="$(sed -n 's/.* corp: \([^ ]*\).*/\1/p' <<<"$done_line")"
  printf '%-16s %12s execs %8s exec/s  cov: %-5s ft: %-6s corpus: %s\n' \
    "$name" "${units:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}"
}

# run_target NAME EXECUTABLE SECONDS WORK_DIR LOG [OPTIONS...]
run_target() {
  local name="$1" exe="$2" seconds="$3" work="$4" log="$5"
  shift 5
  local artifacts="$build/artifacts/$name"
  mkdir -p "$work" "$artifacts" "$corpora/$name"
  local dict=()
  [ -f "$dicts/$name.dict" ] && dict=(-dict="$dicts/$name.dict")
  # New inputs go to the first folder, so the committed corpus stays as it is.
  if "$exe" "$@" "${dict[@]}" -max_total_time="$seconds" -timeout="$per_input_timeout" \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$corpora/$name" >"$log" 2>&1; then
    summary "$name" "$log"
    return 0
  fi
  echo "fuzz: $name FAILED; its log follows, the input is in $artifacts/" >&2
  tail -n 60 "$log" >&2
  return 1
}

run_all() {
  local seconds="$1"
  read_targets
  mkdir -p "$build/logs"
  local failed=0 line
  for line in "${target_lines[@]}"; do
    read -r -a fields <<<"$line"
    local name="${fields[0]}"
    run_target "$name" "${fields[1]}" "$seconds" "$build/work/$name" "$build/logs/$name.log" \
      "${fields[@]:2}" || failed=1
  done
  return "$failed"
}

smoke_all() {
  local seconds="$1"
  read_targets
  local smoke="$build/smoke"
  rm -rf "$smoke"
  mkdir -p "$smoke"
  echo "fuzz smoke: ${#target_lines[@]} targets, ${seconds} s each, two at a time"
  local line
  for line in "${target_lines[@]}"; do
    read -r -a fields <<<"$line"
    local name="${fields[0]}"
    (run_target "$name" "${fields[1]}" "$seconds" "$smoke/$name" "$smoke/$name.log" "${fields[@]:2}" ||
      touch "$smoke/$name.failed") &
    while [ "$(jobs -rp | wc -l)" -ge 2 ]; do wait -n || true; done
  done
  wait
  local failures
  failures="$(find "$smoke" -maxdepth 1 -name '*.failed' | wc -l)"
  if [ "$failures" -ne 0 ]; then
    echo "fuzz smoke: $failures target(s) failed" >&2
    return 1
  fi
  echo "fuzz smoke: ${#target_lines[@]} passed, 0 failed"
}

merge_all() {
  read_targets
  mkdir -p "$build/logs"
  local line
  for line in "${target_lines[@]}"; do
    read -r -a fields <<<"$line"
    local name="${fields[0]}"
    [ -d "$build/work/$name" ] || continue
    mkdir -p "$corpora/$name"
    "${fields[1]}" "${fields[@]:2}" -merge=1 "$corpora/$name" "$build/work/$name" >"$build/logs/$name.merge.log" 2>&1
    echo "$name: $(find "$corpora/$name" -type f | wc -l) inputs, $(du -sk "$corpora/$name" | cut -f1) KiB"
  done
}

[ $# -ge 1 ] || usage
case "$1" in
  build) build_targets ;;
  run) [ $# -eq 2 ] || usage; run_all "$2" ;;
  smoke) [ $# -eq 2 ] || usage; smoke_all "$2" ;;
  merge) merge_all ;;
  *) usage ;;
esac
