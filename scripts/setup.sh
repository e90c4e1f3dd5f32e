#!/usr/bin/env bash
# Shared set-up of ./run and ./test: install missing Debian packages (never
# waiting for input), then configure and build into build/ when needed.
# Arguments name the targets to build (none: everything, tests included).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

install_missing() {
  local list="$root/scripts/packages.txt" missing=() pkg
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done < "$list"
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "Installing ${#missing[@]} missing packages: ${missing[*]}"
  local sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo -n)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
}

build() {
  local dir="$root/build"
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake --preset dev -S "$root" >/dev/null
  fi
  local targets=()
  [[ $# -gt 0 ]] && targets=(--target "$@")
  cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
}

install_missing
build "$@"
