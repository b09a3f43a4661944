#!/usr/bin/env bash
# Load on vadide-server over loopback: document GET and PUT from several concurrent keep-alive
# connections (wrk), GET while many clients sign in, and GET from a thousand connections, against
# a temporary database with one account and one workbook. Prints requests per second, latency
# percentiles and errors, and fails when any request failed.
# Builds nothing: it takes the built server.
#
#   bench/server/load.sh [SERVER_BINARY]        default: build/server/vadide-server
#   VADIDE_LOAD_SECONDS (10), VADIDE_LOAD_CONNECTIONS ("8 64": one run each), VADIDE_LOAD_THREADS (2),
#   VADIDE_LOAD_SIGNINS (20 clients signing in during one GET run), VADIDE_LOAD_MANY (1000 connections),
#   VADIDE_LOAD_DATABASE (sqlite, or postgresql: a throwaway PostgreSQL cluster made for the run),
#   VADIDE_LOAD_SERVERS (1; with more, that many servers share the database and each run's
#   connections are spread over them: requests per second add up, percentiles are the worst server's)
set -euo pipefail
export LC_ALL=C # byte lengths for Content-Length, "." in printf numbers

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
server=${1:-$root/build/server/vadide-server}
seconds=${VADIDE_LOAD_SECONDS:-10}
connections=${VADIDE_LOAD_CONNECTIONS:-8 64}
threads=${VADIDE_LOAD_THREADS:-2}
database=${VADIDE_LOAD_DATABASE:-sqlite}
servers=${VADIDE_LOAD_SERVERS:-1}

script=load.sh
. "$here/common.sh"
command -v wrk >/dev/null || die "wrk is missing (Debian package wrk; scripts/setup.sh installs it)"
make_database "$database"

# A throwaway account: the password lives only in this shell and the temporary database's hash.
password=$(head -c 18 /dev/urandom | base64)
add_account load@example.com "$password"

ports=()
for n in $(seq 0 $((servers - 1))); do
    # Each sign-in counts against the account's allowance while its password is checked: the
    # sign-in clients below all use the one account at once.
    start_server "$n" --sign-in-allowance "${VADIDE_LOAD_SIGNINS:-20}"
done
port=${ports[0]}

token=$(http POST /api/auth/native-login "{\"email\":\"load@example.com\",\"password\":\"$password\"}" | field token)
[ -n "$token" ] || die "cannot sign in"

# A workbook of 100 cells, half numbers and half formulas, as the program would save it.
cells=
for row in $(seq 1 10); do
    for col in A B C D E F G H I J; do
        if [ $((row % 2)) -eq 1 ]; then value=$((row * 7 + ${#cells} % 13)); else value="=SUM(${col}1:${col}$((row - 1)))*2"; fi
        cells+="${cells:+,}\"$col$row\":{\"v\":\"$value\"}"
    done
done
content="{\"sheets\":[{\"name\":\"Sheet1\",\"cells\":{$cells}}]}"
id=$(http POST /api/documents "{\"app\":\"sheets\",\"title\":\"Load\",\"content\":$content}" "$token" | field id)
[ -n "$id" ] || die "cannot create the document"

echo "vadide-server load: ${seconds}s per run, document body ${#content} bytes, $servers server(s) on $database"
printf '%-40s %6s %9s %9s %9s %9s %8s %9s\n' "request" "conns" "req/s" "p50 ms" "p90 ms" "p99 ms" "errors" "requests"
total_errors=0
# measure LABEL METHOD PATH CONNECTIONS [SERVERS]: one wrk run on each of the first SERVERS
# servers (default all) at once, the connections spread over them; one row of the table.
measure() {
    local label=$1 method=$2 path=$3 conns=$4 spread=${5:-$servers} n runs=()
    for n in $(seq 0 $((spread - 1))); do
        VADIDE_LOAD_METHOD=$method VADIDE_LOAD_TOKEN=$token \
        VADIDE_LOAD_BODY="{\"title\":\"Load\",\"content\":$content}" \
            wrk -t"$threads" -c$((conns / spread)) -d"${seconds}s" --timeout 10s -s "$here/load.lua" \
                "http://127.0.0.1:${ports[$n]}$path" >"$work/wrk$n" 2>&1 &
        runs+=($!)
    done
    for n in "${!runs[@]}"; do wait "${runs[$n]}" || die "wrk failed: $(cat "$work/wrk$n")"; done
    read -r rate p50 p90 p99 errors requests < <(
        for n in $(seq 0 $((spread - 1))); do grep '^result ' "$work/wrk$n"; done | awk '
            { rate += $3; if ($4 > p50) p50 = $4; if ($5 > p90) p90 = $5; if ($6 > p99) p99 = $6
              errors += $7; requests += $8; runs++ }
            END { if (runs) printf "%.0f %.2f %.2f %.2f %d %d\n", rate, p50, p90, p99, errors, requests }') \
        || die "no result from wrk: $(cat "$work/wrk0")"
    printf '%-40s %6s %9s %9s %9s %9s %8s %9s\n' "$label" "$conns" "$rate" "$p50" "$p90" "$p99" "$errors" "$requests"
    total_errors=$((total_errors + errors))
}

for conns in $connections; do
    for method in GET PUT; do
        measure "$method /api/documents/{id}" "$method" "/api/documents/$id" "$conns"
    done
done

# Clients signing in over and over, each on a connection of its own, while GETs are timed: a
# password check must not hold up other requests.
signins=${VADIDE_LOAD_SIGNINS:-20}
flood=()
for _ in $(seq "$signins"); do
    (while :; do http POST /api/auth/native-login \
        "{\"email\":\"load@example.com\",\"password\":\"$password\"}" >/dev/null; done) &
    flood+=($!)
done
measure "GET /api/me during $signins sign-ins" GET /api/me 2 1
kill "${flood[@]}" 2>/dev/null || true
wait "${flood[@]}" 2>/dev/null || true

measure "GET /api/documents/{id}" GET "/api/documents/$id" "${VADIDE_LOAD_MANY:-1000}" 1

# The service is still whole after the load: the document opens with what was saved.
reply=$(http GET "/api/documents/$id" "" "$token")
case $reply in
    *'"A1":{"v":'*) ;;
    *) die "the document no longer opens after the load: $reply" ;;
esac
for n in "${!pids[@]}"; do
    kill -0 "${pids[$n]}" 2>/dev/null || die "a server ended during the load: $(cat "$work/err$n")"
done

if [ "$total_errors" -gt 0 ]; then
    die "$total_errors requests failed"
fi
