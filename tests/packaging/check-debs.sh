#!/usr/bin/env bash
# check-debs.sh BUILD_DIR SOURCE_DIR: builds both .deb files from BUILD_DIR's
# programs and checks them. Needs dpkg-dev, lintian and systemd (systemd-analyze).
set -Eeuo pipefail
build="$1"
work="$(mktemp -d)"
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
client_deb="$(ls "$work"/out/darta-chalani_*.deb)"
server_deb="$(ls "$work"/out/darta-server_*.deb)"
root="$work/root"
dpkg -x "$client_deb" "$root"
dpkg -x "$server_deb" "$root"

for f in usr/bin/darta-chalani usr/bin/darta-tool usr/bin/darta-server; do
  [[ -x "$root/$f" ]] || fail "$f missing or not executable"
done
for f in usr/share/applications/darta-chalani.desktop \
  usr/share/icons/hicolor/scalable/apps/darta-chalani.svg \
  usr/share/metainfo/darta-chalani.metainfo.xml \
  lib/systemd/system/darta-server.service etc/darta-server/serve.conf \
  usr/share/doc/darta-chalani/copyright usr/share/doc/darta-chalani/changelog.gz \
  usr/share/doc/darta-server/copyright usr/share/doc/darta-server/changelog.gz; do
  [[ -f "$root/$f" ]] || fail "$f missing"
done
gzip -t "$root/usr/share/doc/darta-server/changelog.gz" || fail "changelog.gz is not gzip"
[[ "$(dpkg-deb -f "$client_deb" Package)" == darta-chalani ]] || fail "client package name"
[[ "$(dpkg-deb -f "$server_deb" Package)" == darta-server ]] || fail "server package name"

# Each program prints the packages' version, also without a display.
version="$(dpkg-deb -f "$client_deb" Version)"
[[ "$(dpkg-deb -f "$server_deb" Version)" == "$version" ]] || fail "the packages' versions differ"
for prog in darta-chalani darta-tool darta-server; do
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$prog" --version)" ||
    fail "$prog --version failed"
  [[ "$out" == "$prog $version" ]] || fail "$prog --version printed '$out', not '$prog $version'"
done

# serve.conf is a conffile (the postinst below makes it readable by the service's group only).
dpkg-deb -e "$server_deb" "$work/control"
for script in postinst prerm postrm; do
  [[ -x "$work/control/$script" ]] || fail "$script missing"
done
grep -qx '/etc/darta-server/serve.conf' "$work/control/conffiles" || fail "serve.conf is no conffile"
grep -qx 'After=network-online.target postgresql.service' "$root/lib/systemd/system/darta-server.service" ||
  fail "the unit is not ordered after the network and PostgreSQL"

# The maintainer scripts, run on a scratch root (DPKG_ROOT) with the commands
# that change the system replaced by ones that note how they were called.
stubs="$work/stubs"
calls="$work/calls"
sroot="$work/sroot"
mkdir -p "$stubs" "$sroot/etc/darta-server" "$sroot/run/systemd/system" \
  "$sroot/etc/systemd/system/multi-user.target.wants"
for cmd in adduser chown systemctl deb-systemd-invoke deb-systemd-helper; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$cmd" "$calls" >"$stubs/$cmd"
  chmod +x "$stubs/$cmd"
done
printf '#!/bin/sh\nexit 2\n' >"$stubs/getent" # no user darta-server yet
chmod +x "$stubs/getent"
cp "$root/etc/darta-server/serve.conf" "$sroot/etc/darta-server/"
maintainer() { DPKG_ROOT="$sroot" PATH="$stubs:$PATH" sh "$work/control/$1" "${@:2}"; }
state="$sroot/var/lib/darta-server"

# A first install: the user, its state folder (add-user can run as it before the
# first start), serve.conf for the service's group; the service is not started.
: >"$calls"
maintainer postinst configure
grep -q '^adduser --system .*darta-server' "$calls" || fail "postinst creates no user"
[[ -d "$state" && "$(stat -c %a "$state")" == 700 ]] || fail "no 0700 state folder after install"
grep -qx "chown darta-server:darta-server $state" "$calls" || fail "the state folder is not the service's"
grep -qx "chown root:darta-server $sroot/etc/darta-server/serve.conf" "$calls" ||
  fail "serve.conf is not given to the service's group"
[[ "$(stat -c %a "$sroot/etc/darta-server/serve.conf")" == 640 ]] || fail "serve.conf is not 0640"
if grep -Eq '^(systemctl|deb-systemd-invoke) ' "$calls"; then
  fail "a first install starts or reloads the service: $(cat "$calls")"
fi
# An upgrade restarts the service when it runs.
: >"$calls"
maintainer postinst configure 0.9.0
grep -qx 'deb-systemd-invoke try-restart darta-server.service' "$calls" ||
  fail "an upgrade does not restart the service"
# An upgrade's prerm leaves it running; removal stops and disables it.
: >"$calls"
maintainer prerm upgrade 1.0.0
[[ ! -s "$calls" ]] || fail "prerm upgrade does something: $(cat "$calls")"
: >"$state/records.sqlite"
mkdir -p "$state/attachments/files"
wants="$sroot/etc/systemd/system/multi-user.target.wants/darta-server.service"
ln -s /lib/systemd/system/darta-server.service "$wants"
maintainer prerm remove
grep -qx 'deb-systemd-invoke stop darta-server.service' "$calls" || fail "removal does not stop the service"
[[ ! -L "$wants" ]] || fail "removal does not disable the service"
# Removing and purging keep the records, and purge says where they are.
maintainer postrm remove >/dev/null
purged="$(maintainer postrm purge)"
[[ -f "$state/records.sqlite" && -d "$state/attachments/files" ]] || fail "postrm removed the records"
grep -q '/var/lib/darta-server' <<<"$purged" || fail "purge does not say where the records stay"

# The unit, verified against the target units it names, copied from this system.
mkdir -p "$root/etc/systemd/system"
for unit in multi-user.target network-online.target basic.target sysinit.target \
  shutdown.target network.target sockets.target timers.target paths.target slices.target \
  local-fs.target swap.target; do
  for dir in /lib/systemd/system /usr/lib/systemd/system; do
    [[ -f "$dir/$unit" ]] && { cp "$dir/$unit" "$root/lib/systemd/system/"; break; }
  done
done
# ExecReload's program (procps, a declared dependency), from this system too.
mkdir -p "$root/bin"
cp /bin/kill "$root/bin/kill"
(cd "$root" && SYSTEMD_LOG_LEVEL=notice systemd-analyze --root="$root" verify \
  lib/systemd/system/darta-server.service) >"$work/verify.log" 2>&1 ||
  { cat "$work/verify.log"; fail "systemd-analyze verify"; }
if [[ -s "$work/verify.log" ]]; then cat "$work/verify.log"; fail "systemd-analyze verify complained"; fi
# systemctl reload sends SIGHUP (the certificate is read again), and journald keeps
# every request's line.
unit="$root/lib/systemd/system/darta-server.service"
grep -qx 'ExecReload=/bin/kill -HUP $MAINPID' "$unit" || fail "the unit has no ExecReload (SIGHUP)"
grep -Eqx 'LogRateLimitIntervalSec=[0-9]+s?' "$unit" || fail "the unit sets no LogRateLimitIntervalSec"
grep -Eqx 'LogRateLimitBurst=[0-9]{6,}' "$unit" || fail "the unit's LogRateLimitBurst is missing or low"

# Start the extracted programs, noting every library they load at run time
# (dlopen: plugins, QML modules, SQL drivers, libxlsxwriter).
ld_log="$work/ld"
mkdir -p "$ld_log"

db="$work/records.sqlite"
LD_DEBUG=files LD_DEBUG_OUTPUT="$ld_log/server" "$root/usr/bin/darta-server" serve --database "$db" \
  --listen 127.0.0.1:0 >"$work/serve.out" 2>"$work/serve.err" &
server_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on' "$work/serve.out" && break
  sleep 0.1
done
port="$(sed -n 's|^listening on http://127.0.0.1:\([0-9]*\)$|\1|p' "$work/serve.out")"
[[ -n "$port" ]] || { cat "$work/serve.err"; fail "darta-server did not start"; }
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
health=""
read -r -t 10 health <&3 || true
exec 3<&-
[[ "$health" == "HTTP/1.1 200"* ]] || fail "GET /health: $health"
# What systemctl reload does: the server answers SIGHUP and runs on.
kill -HUP "$server_pid"
for _ in $(seq 100); do
  grep -q 'SIGHUP' "$work/serve.err" && break
  sleep 0.1
done
grep -q 'SIGHUP: no certificate' "$work/serve.err" || { cat "$work/serve.err"; fail "no answer to SIGHUP"; }
kill -0 "$server_pid" 2>/dev/null || fail "SIGHUP ended the server"
kill "$server_pid"
wait "$server_pid" || true
server_pid=""

printf '[{"id": 1, "subject": "बजेट", "registrationNumber": 1}]' >"$work/records.json"
LD_DEBUG=files LD_DEBUG_OUTPUT="$ld_log/tool" "$root/usr/bin/darta-tool" export --kind darta \
  "$work/records.json" "$work/out.xlsx" >/dev/null || fail "darta-tool export"
[[ -s "$work/out.xlsx" ]] || fail "darta-tool wrote no workbook"
LD_DEBUG=files LD_DEBUG_OUTPUT="$ld_log/client" QT_QPA_PLATFORM=offscreen timeout 120 \
  "$root/usr/bin/darta-chalani" --self-test >"$work/client.log" 2>&1 ||
  { cat "$work/client.log"; fail "darta-chalani --self-test"; }

# Every package a loaded-at-run-time file comes from is a declared dependency.
check_loaded() {
  local deb="$1" prefix="$2" depends missing=() pkg
  depends="$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed -E 's/^ +//; s/[ (].*//')"
  local loaded
  loaded="$(cat "$ld_log/$prefix".* |
    sed -nE 's/^[[:space:]]*[0-9]+:[[:space:]]*file=([^ ]+) \[0\];[[:space:]]+dynamically loaded by .*/\1/p' |
    sort -u)"
  # What each start must have loaded, so that an unread log cannot pass.
  grep -q "$3" <<<"$loaded" || fail "$prefix: $3 not among the loaded files: $loaded"
  while read -r file; do
    # dlopen by a bare name: the file the loader's cache names
    [[ "$file" != /* ]] && file="$(ldconfig -p | awk -v n="$file" '$1 == n && !f { print $NF; f = 1 }')"
    [[ -z "$file" || ! -e "$file" ]] && continue # a name tried, not found
    pkg="$(dpkg -S "$(readlink -f "$file")" 2>/dev/null | head -n1 | cut -d: -f1 || true)"
    [[ -z "$pkg" ]] && fail "$prefix loads $file, which no package holds"
    grep -qx "$pkg" <<<"$depends" || missing+=("$pkg ($file)")
  done <<<"$loaded"
  [[ ${#missing[@]} -eq 0 ]] || fail "$(basename "$deb") loads from undeclared packages: ${missing[*]}"
  echo "$prefix: $(wc -l <<<"$loaded") files loaded at run time, each from a declared package"
}
check_loaded "$server_deb" server libqsqlite.so
check_loaded "$client_deb" tool libxlsxwriter.so
check_loaded "$client_deb" client libqtquickcontrols2materialstyleplugin.so
# Every declared package is a real one, installed here (the programs just ran on this system).
declared="$(for deb in "$client_deb" "$server_deb"; do
  dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed -E 's/^ +//; s/[ (].*//'
done | sort -u)"
# shellcheck disable=SC2086
installed="$(dpkg-query -W -f='${db:Status-Abbrev}${Package}\n' $declared 2>/dev/null |
  sed -n 's/^ii *//p' | sort -u || true)"
unknown="$(comm -23 <(echo "$declared") <(echo "$installed"))"
[[ -z "$unknown" ]] || fail "dependencies that are not installed packages: $unknown"

lintian --fail-on error --tag-display-limit 0 "$client_deb" "$server_deb" | tee "$work/lintian.log" ||
  fail "lintian reports errors"
echo "packages: $(basename "$client_deb") $(basename "$server_deb")"
