#!/usr/bin/env bash
# Starts the client. When the records server is built, it first starts it on
# loopback with the demo database and points the client at it.
#
# The demo database lives in the user's data folder (created and seeded with
# demo users and records on the first run); the demo passwords are kept
# beside it in a file only the user can read, and printed on every run. The
# server stops when the client exits. Given --server ADDRESS, the client is
# started alone, against that server.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
client="$root/build/bin/darta-chalani"
server="$root/build/bin/darta-server"

for arg in "$@"; do
  case "$arg" in
    --server|--server=*|--self-test) exec "$client" "$@" ;;
  esac
done
[[ -x "$server" ]] || exec "$client" "$@"

data="${XDG_DATA_HOME:-$HOME/.local/share}/DartaChalani/darta-chalani/demo"
db="$data/records.sqlite"
files="$data/files"
attachments="$data/attachments"
passwords="$data/demo-passwords.txt"
umask 077
mkdir -p "$data"
chmod 700 "$data"

if [[ ! -f "$db" ]]; then
  # Seed into a scratch file first, so that a failed seeding leaves no half database.
  # The demo records' attachments are uploads kept in the attachments folder.
  rm -f "$db.seeding" "$db.seeding-wal" "$db.seeding-shm"
  (umask 077 && "$server" seed-demo --database "$db.seeding" --attachments "$attachments" >"$passwords.new")
  mv "$db.seeding" "$db"
  rm -f "$db.seeding-wal" "$db.seeding-shm"
  mv "$passwords.new" "$passwords"
fi
chmod 600 "$passwords" "$db"
# A demo seeded before uploads keeps its files folder; a newer one has none to serve.
mkdir -p "$files"

echo "Demo sign-in (passwords kept in $passwords):"
grep '^demo user:' "$passwords" | sed 's/^demo user: /  /'

# The server prints one line with its address; its request log goes to a file.
coproc SERVER { exec "$server" serve --database "$db" --listen 127.0.0.1:0 --files "$files" --attachments "$attachments" 2>>"$data/server.log"; }
server_pid=$SERVER_PID
stop_server() {
  if kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

line=""
if ! read -r -t 30 line <&"${SERVER[0]}" || [[ "$line" != "listening on http://"* ]]; then
  echo "darta-server did not start; see $data/server.log" >&2
  exit 1
fi
url="${line#listening on }"
echo "Records server: $url"

status=0
"$client" --server "$url" "$@" || status=$?
exit "$status"
