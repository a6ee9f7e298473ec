# Sourced by the scripts that run sanitized binaries (scripts/test.sh, scripts/fuzz.sh). With REPORT_DIR set,
# every report goes to a file there (one per process: children of death tests and the program under the
# end-to-end rig included), so that neither an expected exit code nor a rerun can hide it; the caller checks the
# folder. Without it, reports go to standard error.
SANITIZER_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SANITIZER_LOG=""
if [ -n "${REPORT_DIR:-}" ]; then
  mkdir -p "$REPORT_DIR"
  SANITIZER_LOG=":log_path=$REPORT_DIR/report"
fi
# allocator_may_return_null: a request no heap can meet (calloc(SIZE_MAX)) returns null, as the code under test
# expects, with a warning instead of a report.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:allocator_may_return_null=1:check_initialization_order=1$SANITIZER_LOG"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1$SANITIZER_LOG"
export LSAN_OPTIONS="suppressions=$SANITIZER_ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
# Libraries stay loaded to the end, so that leak stacks name them (tests/sanitizers/NoDlclose.c).
export LD_PRELOAD="$SANITIZER_ROOT/build-asan/tests/sanitizers/libno_dlclose.so${LD_PRELOAD:+:$LD_PRELOAD}"
# Mesa's on-disk shader cache stays off. With it, LeakSanitizer's check at exit died in its own pointer scan
# ("Tracer caught signal 11" in __lsan::ScanRangeForPointers) in one GL test of a fresh clone, on every run;
# without it, never. It also keeps sanitized runs independent of what earlier runs left in ~/.cache.
export MESA_SHADER_CACHE_DISABLE=true
