#!/usr/bin/env bash
# Runs one libFuzzer target on its seed corpus.
#
#   run.sh replay  FUZZER WORK_DIR ARTIFACT_PREFIX SEED_DIR...
#   run.sh explore FUZZER WORK_DIR ARTIFACT_PREFIX SEED_DIR...
#
# replay: every seed once, then TAVRO_FUZZ_RUNS (default 20000) mutations from a fixed seed in
# a scratch corpus of its own, so a run does the same work however loaded the machine is and
# whatever an earlier run found (addresses fixed, Qt's hash seed fixed); the per-input limit is
# far above any input's need, so only a real fault (crash, sanitizer report, leak, hang, memory
# blow-up) fails it.
# explore: TAVRO_FUZZ_MINUTES (default 1) of exploration from a random seed; new inputs are kept
# in WORK_DIR for the next run.
# Findings are written as ARTIFACT_PREFIX{crash,leak,timeout,oom}-<sha1>.
# Leaks inside Qt itself are suppressed by lsan.supp (a target that reaches Qt's JSON reader
# takes the full stacks the suppression needs from FuzzJson.h).
set -u
mode=$1 fuzzer=$2 work=$3 artifacts=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
limits=(-timeout=120 -rss_limit_mb=2048 -print_final_stats=1 "-artifact_prefix=$artifacts")
mkdir -p "$(dirname "$artifacts")"
case "$mode" in
replay)
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavro-fuzz.XXXXXX") || exit 1
    trap 'rm -rf "$scratch"' EXIT
    export QT_HASH_SEED=0
    setarch "$(uname -m)" -R "$fuzzer" "${limits[@]}" -seed=1 -runs="${TAVRO_FUZZ_RUNS:-20000}" "$scratch" "$@"
    ;;
explore)
    mkdir -p "$work"
    "$fuzzer" "${limits[@]}" -max_total_time=$((60 * ${TAVRO_FUZZ_MINUTES:-1})) "$work" "$@"
    ;;
*)
    echo "usage: run.sh replay|explore FUZZER WORK_DIR ARTIFACT_PREFIX SEED_DIR..." >&2
    exit 2
    ;;
esac
