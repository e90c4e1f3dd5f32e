#!/usr/bin/env bash
# Starts the client. When the records server is built, it first starts it on
# loopback with the demo database and points the client at it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec "$root/build/bin/darta-chalani" "$@"
