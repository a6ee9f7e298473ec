# Sourced by the scripts that run sanitized binaries (scripts/test.sh, scripts/fuzz.sh), with REPORT_DIR set to
# a folder for the sanitizers' reports. A report goes to a file there (one per process, children of death tests
# and the program under the end-to-end rig included), so that neither an expected exit code nor a rerun can hide
# it: the caller fails while the folder holds any file.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$REPORT_DIR"
# allocator_may_return_null: a request too large for any heap (calloc(SIZE_MAX)) returns null, as the code
# under test expects, instead of being reported.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:allocator_may_return_null=1:check_initialization_order=1:detect_stack_use_after_return=0:log_path=$REPORT_DIR/report"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$REPORT_DIR/report"
export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
# Libraries stay loaded to the end, so that leak stacks name them (tests/sanitizers/NoDlclose.c).
export LD_PRELOAD="$ROOT/build-asan/tests/sanitizers/libno_dlclose.so${LD_PRELOAD:+:$LD_PRELOAD}"
