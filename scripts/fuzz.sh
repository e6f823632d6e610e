#!/usr/bin/env bash
# Runs the fuzz targets of tests/fuzz, built in <dir> (<build>/fuzz).
#   fuzz.sh replay <dir> <target>           each input of the target's seed corpus, once
#   fuzz.sh run <dir> <target> <seconds>    the seed corpus, then fuzzing for <seconds>
#   fuzz.sh all <dir> <seconds> [jobs]      `run` for every target, <jobs> at a time (4)
# Inputs found while fuzzing go to <dir>/corpus/<target> (the seeds in
# tests/fuzz/corpus are only read); an input that fails a property or trips a
# sanitizer is written to <dir>/artifacts/ and the run fails. Once its fault
# is fixed, add that input to tests/fuzz/corpus/<target>/.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
seeds_root="$here/../tests/fuzz/corpus"
targets=(json_document request_records order_lines route_path request_head backup_import)

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
# Debian's llvm-14 installs the symbolizer under its versioned name only.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && ! command -v llvm-symbolizer >/dev/null 2>&1 &&
  [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

usage() {
  sed -n '2,9p' "$0" >&2
  exit 2
}

binary_of() {
  local bin="$1/$2_fuzz"
  [ -x "$bin" ] || { echo "no fuzz target $bin: build with VELMOR_FUZZ=ON and clang installed" >&2; exit 2; }
  echo "$bin"
}

replay() {
  local dir="$1" name="$2" bin
  bin="$(binary_of "$dir" "$name")"
  mkdir -p "$dir/artifacts"
  "$bin" -runs=0 -artifact_prefix="$dir/artifacts/$name-" "$seeds_root/$name"
}

# Prints one line: executions, coverage (edges and features) and corpus size.
summary() {
  local name="$1" log="$2"
  local runs cov
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  cov="$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" | tail -n 1)"
  echo "fuzz $name: ${runs:-?} executions, ${cov:-no coverage line}"
}

# The dictionary of tokens each target's inputs are made of.
dictionary_of() {
  case "$1" in
    route_path | request_head) echo "$seeds_root/../http.dict" ;;
    *) echo "$seeds_root/../json.dict" ;;
  esac
}

run() {
  local dir="$1" name="$2" seconds="$3" bin
  bin="$(binary_of "$dir" "$name")"
  mkdir -p "$dir/corpus/$name" "$dir/artifacts" "$dir/logs"
  local log="$dir/logs/$name.log"
  if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -dict="$(dictionary_of "$name")" -artifact_prefix="$dir/artifacts/$name-" \
      "$dir/corpus/$name" "$seeds_root/$name" >"$log" 2>&1; then
    summary "$name" "$log"
  else
    tail -n 60 "$log" >&2
    summary "$name" "$log" >&2
    echo "fuzz $name failed: the whole output is in $log" >&2
    return 1
  fi
}

all() {
  local dir="$1" seconds="$2" jobs="${3:-4}"
  local failed=0 running=0 name
  for name in "${targets[@]}"; do
    binary_of "$dir" "$name" >/dev/null
  done
  for name in "${targets[@]}"; do
    run "$dir" "$name" "$seconds" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
  done
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  return "$failed"
}

case "${1:-}" in
  replay) [ $# -eq 3 ] || usage; replay "$2" "$3" ;;
  run) [ $# -eq 4 ] || usage; run "$2" "$3" "$4" ;;
  all) [ $# -ge 3 ] && [ $# -le 4 ] || usage; all "$2" "$3" "${4:-4}" ;;
  *) usage ;;
esac
