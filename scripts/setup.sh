#!/usr/bin/env bash
# Shared set-up of ./run and ./test: install missing Debian packages (never
# waiting for input), then configure and build into build/ when needed.
#
#   setup.sh run TARGET...   packages-run.txt; a new build/ is configured with
#                            the tests and benchmarks off; builds TARGETs
#   setup.sh test            packages-run.txt and packages-test.txt; turns the
#                            tests and benchmarks on in build/; builds everything
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:?usage: setup.sh run TARGET... | setup.sh test}"
shift

install_missing() {
  local list missing=() pkg
  for list in "$@"; do
    while read -r pkg; do
      [[ -z "$pkg" || "$pkg" == \#* ]] && continue
      if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
      fi
    done <"$list"
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "Installing ${#missing[@]} missing packages: ${missing[*]}"
  local sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo -n)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
}

dir="$root/build"
case "$mode" in
  run)
    install_missing "$root/scripts/packages-run.txt"
    # A build/ that ./test configured keeps its tests; building only the
    # named targets does not need the test-only packages.
    if [[ ! -f "$dir/build.ninja" ]]; then
      cmake --preset dev -S "$root" -DDC_BUILD_TESTS=OFF -DDC_BUILD_BENCH=OFF >/dev/null
    fi
    cmake --build "$dir" -j"$(nproc)" --target "$@"
    ;;
  test)
    install_missing "$root/scripts/packages-run.txt" "$root/scripts/packages-test.txt"
    if [[ ! -f "$dir/build.ninja" ]]; then
      cmake --preset dev -S "$root" -DDC_BUILD_TESTS=ON -DDC_BUILD_BENCH=ON >/dev/null
    elif ! grep -q '^DC_BUILD_TESTS:BOOL=ON$' "$dir/CMakeCache.txt" ||
      ! grep -q '^DC_BUILD_BENCH:BOOL=ON$' "$dir/CMakeCache.txt"; then
      cmake "$dir" -DDC_BUILD_TESTS=ON -DDC_BUILD_BENCH=ON >/dev/null
    fi
    cmake --build "$dir" -j"$(nproc)"
    ;;
  *)
    echo "usage: setup.sh run TARGET... | setup.sh test" >&2
    exit 2
    ;;
esac
