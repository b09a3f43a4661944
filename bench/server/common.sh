# What the service's scripts share, sourced by load.sh and attacks.sh: a temporary folder removed
# at exit, a throwaway database (an SQLite file, or a PostgreSQL cluster made for the run), servers
# started on free ports and stopped at exit, and requests in plain bash, so that no HTTP client is
# needed. The sourcing script sets script (its name, for messages) and server (the binary).

die() { echo "$script: $*" >&2; exit 1; }
[ -x "$server" ] || die "no server at $server; build it first (scripts/build.sh)"

work=$(mktemp -d)
pids=()
pgctl=
# PostgreSQL refuses to run as root: the throwaway cluster then runs as nobody.
as_cluster_user() { if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
cleanup() {
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    if [ -n "$pgctl" ]; then as_cluster_user "$pgctl" -D "$work/pg/data" -m immediate stop >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# make_database sqlite|postgresql: sets db to what --db takes, and pgbin and pgport for PostgreSQL.
make_database() {
    db="$work/db.sqlite"
    [ "$1" = postgresql ] || return 0
    local initdb
    initdb=$(ls /usr/lib/postgresql/*/bin/initdb 2>/dev/null | sort -V | tail -1)
    [ -n "$initdb" ] || die "PostgreSQL is missing (Debian package postgresql; scripts/setup.sh installs it)"
    pgbin=$(dirname "$initdb")
    pgctl=$pgbin/pg_ctl
    mkdir -m 700 "$work/pg"
    # The cluster's user must reach its folder through this one, without reading it.
    [ "$(id -u)" -ne 0 ] || { chmod 711 "$work"; chown nobody "$work/pg"; }
    pgport=$(( (RANDOM % 20000) + 30000 ))
    as_cluster_user "$initdb" -D "$work/pg/data" -U vadide --auth=trust -E UTF8 --no-locale >/dev/null \
        || die "initdb failed"
    as_cluster_user "$pgctl" -D "$work/pg/data" -w -l "$work/pg/log" \
        -o "-p $pgport -k $work/pg -c listen_addresses=127.0.0.1 -c max_connections=200" start >/dev/null \
        || die "PostgreSQL did not start: $(cat "$work/pg/log")"
    "$pgbin/createdb" -h 127.0.0.1 -p "$pgport" -U vadide load || die "createdb failed"
    db="postgresql://vadide@127.0.0.1:$pgport/load"
}

# add_account EMAIL PASSWORD: made with the server's own command.
add_account() { printf '%s\n' "$2" | "$server" --db "$db" user add "$1" --name "$1" >/dev/null; }

# start_server N [OPTIONS...]: server N on a free port, on the database; sets ports[N] and pids.
start_server() {
    local n=$1
    shift
    # Gone first: the line a server before it wrote there must not be read as this one's.
    rm -f "$work/out$n" "$work/err$n"
    "$server" --db "$db" --listen 127.0.0.1:0 "$@" >"$work/out$n" 2>"$work/err$n" &
    pids+=($!)
    for _ in $(seq 600); do
        grep -qs '^listening on' "$work/out$n" && break
        kill -0 "${pids[-1]}" 2>/dev/null || die "the server did not start: $(cat "$work/err$n")"
        sleep 0.1
    done
    ports[$n]=$(sed -n 's|^listening on http://127\.0\.0\.1:\([0-9]*\)$|\1|p' "$work/out$n")
    [ -n "${ports[$n]}" ] || die "the server did not say where it listens: $(cat "$work/out$n" "$work/err$n")"
}

# http METHOD PATH [BODY [TOKEN [HEADER]]]: one request on a fresh connection to $port; prints
# the answer's status, a space and its body.
http() {
    local method=$1 path=$2 body=${3-} token=${4-} header=${5-} reply fd status
    exec {fd}<>"/dev/tcp/127.0.0.1/$port"
    {
        printf '%s %s HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n' "$method" "$path" "$port"
        if [ -n "$token" ]; then printf 'Authorization: Bearer %s\r\n' "$token"; fi
        if [ -n "$header" ]; then printf '%s\r\n' "$header"; fi
        printf 'Content-Type: application/json\r\nContent-Length: %s\r\n\r\n%s' "${#body}" "$body"
    } >&"$fd"
    reply=$(timeout 60 cat <&"$fd") || true
    exec {fd}<&-
    status=${reply#HTTP/1.1 }
    printf '%s %s' "${status%% *}" "${reply#*$'\r\n\r\n'}"
}
field() { sed -n "s/.*\"$1\":\"\\([0-9a-f]*\\)\".*/\\1/p"; }
