#!/usr/bin/env bash
# Builds the core tests, the server tests and the fuzz corpus replays with
# AddressSanitizer and UndefinedBehaviorSanitizer (the `asan` preset, in
# build-asan/) and runs them. Called by run-tests.sh inside its test session
# (keyring, PostgreSQL) when it is given no arguments; DC_SKIP_ASAN=1 skips
# it. Run alone (without PostgreSQL its server test rows are skipped):
#   scripts/run-asan-tests.sh [ctest arguments]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$root/build-asan"
if [[ ! -f "$dir/build.ninja" ]]; then
  (cd "$root" && cmake --preset asan >/dev/null)
else
  cmake "$dir" >/dev/null # picks up test files added since the last configure
fi
# Only what the sanitized run needs: the test programs and the server they start.
mapfile -t targets < <(ninja -C "$dir" -t targets all |
  grep -oE '^(core_tst_[A-Za-z0-9_]+|server_tst_[A-Za-z0-9_]+|fuzz_replay_[A-Za-z0-9_]+):' |
  grep -v '_autogen' | tr -d ':' | sort -u)
cmake --build "$dir" -j"$(nproc)" --target darta-server "${targets[@]}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
cd "$dir"
# The one-thread twins of the core tests (<name>_onethread) run in build/ only.
ctest --output-on-failure -j2 -R '^(core_|server_|fuzz_replay_)' -E '_onethread$' "$@"
