# Sourced by scripts/run-tests.sh: starts a throw-away PostgreSQL cluster on
# 127.0.0.1 (a random free port, trust authentication, data in a temporary
# folder) for the server tests, exports its address as DC_TEST_PG_URL, and
# stops and removes it when the test run ends. Without the PostgreSQL server
# binaries it says so and the PostgreSQL test rows are skipped.
# initdb refuses to run as root, so as root the cluster runs as `postgres`.

_dc_pg_start() {
    local bindir
    bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
    if [[ -z "$bindir" || ! -x "$bindir/initdb" || ! -x "$bindir/pg_ctl" ]]; then
        echo "test services: PostgreSQL server not installed; PostgreSQL tests are skipped" >&2
        return 0
    fi
    local -a as_user=()
    if [[ "$(id -u)" -eq 0 ]]; then
        if ! id postgres >/dev/null 2>&1; then
            echo "test services: no postgres user; PostgreSQL tests are skipped" >&2
            return 0
        fi
        as_user=(runuser -u postgres --)
    fi
    _dc_pg_dir="$(mktemp -d /tmp/dc-pg.XXXXXX)"
    chmod 700 "$_dc_pg_dir"
    [[ ${#as_user[@]} -gt 0 ]] && chown postgres "$_dc_pg_dir"
    if ! "${as_user[@]}" "$bindir/initdb" -D "$_dc_pg_dir/data" -A trust -U dc_test -E UTF8 \
        --no-sync >"$_dc_pg_dir/initdb.log" 2>&1; then
        echo "test services: initdb failed (see $_dc_pg_dir/initdb.log); PostgreSQL tests are skipped" >&2
        return 0
    fi
    local port try
    for try in 1 2 3 4 5 6 7 8; do
        port=$((20000 + RANDOM % 40000))
        # A port that accepts a connection is taken.
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            continue
        fi
        if "${as_user[@]}" "$bindir/pg_ctl" -D "$_dc_pg_dir/data" -w -t 30 -l "$_dc_pg_dir/server.log" \
            -o "-c listen_addresses=127.0.0.1 -p $port -k $_dc_pg_dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
            start >/dev/null 2>&1; then
            _dc_pg_bindir="$bindir"
            _dc_pg_as_user=("${as_user[@]}")
            export DC_TEST_PG_URL="postgresql://dc_test@127.0.0.1:$port/postgres"
            echo "test services: PostgreSQL on 127.0.0.1:$port" >&2
            return 0
        fi
    done
    echo "test services: PostgreSQL did not start (see $_dc_pg_dir/server.log); PostgreSQL tests are skipped" >&2
    return 0
}

_dc_pg_stop() {
    if [[ -n "${_dc_pg_bindir:-}" ]]; then
        "${_dc_pg_as_user[@]}" "$_dc_pg_bindir/pg_ctl" -D "$_dc_pg_dir/data" -m immediate stop >/dev/null 2>&1 || true
    fi
    [[ -n "${_dc_pg_dir:-}" ]] && rm -rf "$_dc_pg_dir"
    return 0
}

# Keep whatever EXIT trap is set already and run it after ours.
_dc_trap_command() { printf '%s' "${3:-}"; }
_dc_pg_previous_trap="$(eval "_dc_trap_command $(trap -p EXIT)")"
trap '_dc_pg_stop; eval "$_dc_pg_previous_trap"' EXIT
_dc_pg_start
