#!/usr/bin/env bash
# Runs ctest headless, with a private D-Bus session and an unlocked
# gnome-keyring so that the keyring tests use a real Secret Service.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QT_QPA_PLATFORM=offscreen
runtime="$(mktemp -d)"
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
trap 'rm -rf "$runtime"' EXIT
# Extra services the tests need (a throw-away PostgreSQL server, ...) start here.
for hook in "$root"/scripts/test-services.d/*.sh; do
  [[ -f "$hook" ]] && source "$hook"
done
cd "$root/build"
# Not exec: the EXIT traps (the runtime folder, the test services) must still run.
# A full run (no arguments) then repeats the core and server tests under
# AddressSanitizer + UndefinedBehaviorSanitizer (DC_SKIP_ASAN=1 skips that).
asan="$root/scripts/run-asan-tests.sh"
[[ $# -gt 0 || -n "${DC_SKIP_ASAN:-}" ]] && asan=true
dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; ctest --output-on-failure -j2 "$@" && "$0"' "$asan" "$@"
