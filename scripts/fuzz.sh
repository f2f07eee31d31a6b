#!/usr/bin/env bash
# Runs each fuzz target for SECONDS seconds on its seeds; a finding is kept in
# BUILD/findings/TARGET/ and makes the run fail. Extra arguments go to every
# target (e.g. -runs=N -fork=3).
set -uo pipefail
build=$1
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
# What each target takes beyond the defaults: the whole job inputs of up to
# 64 KB from the start (the limit would otherwise grow from a few hundred
# bytes far slower than CI's minute), the importer's targets the format's
# words.
options_for() {
  case $1 in
    whole_job) echo "-max_len=65536 -len_control=0" ;;
    importer|round_trip) echo "-max_len=65536 -dict=$root/fuzz/rs274x.dict" ;;
  esac
}
for target in aperture_list gerber_file whole_job importer round_trip; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  echo "== fuzz_$target for ${seconds}s"
  # shellcheck disable=SC2046
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
      $(options_for "$target") "$@" -artifact_prefix="$findings/" "$corpus" "$root/fuzz/seeds/$target" \
      2>"$build/fuzz_$target.log"; then
    echo "fuzz_$target found a failure: see $findings and $build/fuzz_$target.log"
    tail -n 40 "$build/fuzz_$target.log"
    status=1
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/fuzz_$target.log" | sed "s/^/  /"
done
exit $status
