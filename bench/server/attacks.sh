#!/usr/bin/env bash
# Replays attacks on vadide-server over loopback and prints what each cost or won, one line a
# measure: guesses checked when 32 clients guess at once, and in a minute of guessing; a 3 KB
# e-mail address; the server's memory with 32 bodies of 63 MiB half sent without a token, and
# after they close; the database's size after floods of e-mail addresses; saves acknowledged
# before the SQLite log was deleted and a kill -9; the latency of unrelated requests while another
# program holds one account's row (or, on SQLite, the write lock), and while a second server is
# stopped in the middle of its saves; a flood behind a trusted proxy. Against a temporary
# database; builds nothing.
#
#   bench/server/attacks.sh [SERVER_BINARY]     default: build/server/vadide-server
#   VADIDE_ATTACK_DATABASE (sqlite, or postgresql: a throwaway cluster made for the run)
#   VADIDE_ATTACK_SECONDS (60: how long the sustained floods last)
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
server=${1:-$root/build/server/vadide-server}
database=${VADIDE_ATTACK_DATABASE:-sqlite}
seconds=${VADIDE_ATTACK_SECONDS:-60}
script=attacks.sh
. "$here/common.sh"
make_database "$database"

password='correct horse battery'
add_account ann@example.com "$password"
add_account bob@example.com "$password"
declare -a ports

report() { printf '%-62s %s\n' "$1" "$2"; }
# Also forgets the failures counted, so that each attack starts afresh.
stop_servers() {
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    pids=()
    sql "DELETE FROM sign_in_failures" >/dev/null
}
sign_in() { http POST /api/auth/native-login "{\"email\":\"$1\",\"password\":\"$2\"}" '' "${3-}"; }
status() { cut -d' ' -f1; }
rss_mib() { echo $(( $(sed -n "s/^$1:\\s*\\([0-9]*\\) kB/\\1/p" "/proc/$2/status") / 1024 )); }
now() { printf '%s' "${EPOCHREALTIME/./}"; } # microseconds
# timed COMMAND...: runs it, prints "STATUS in N ms".
timed() {
    local start answer
    start=$(now)
    answer=$("$@" | status)
    echo "$answer in $(( ($(now) - start) / 1000 )) ms"
}
database_size_kib() {
    if [ "$database" = postgresql ]; then
        "$pgbin/psql" -h 127.0.0.1 -p "$pgport" -U vadide -d load -Atc "SELECT pg_database_size('load') / 1024"
    else
        # What the database holds, its log included, whatever the log's file has grown to.
        echo $(( $(sqlite3 "$db" 'PRAGMA page_count') * $(sqlite3 "$db" 'PRAGMA page_size') / 1024 ))
    fi
}
sql() {
    if [ "$database" = postgresql ]; then
        "$pgbin/psql" -h 127.0.0.1 -p "$pgport" -U vadide -d load -Atc "$1"
    else
        sqlite3 "$db" "$1"
    fi
}
# spawn COMMAND...: in the background, to be waited for by settle (the servers run in the
# background too, and a plain wait would wait for them).
spawned=()
spawn() {
    "$@" &
    spawned+=($!)
}
settle() {
    wait "${spawned[@]}" 2>/dev/null || true
    spawned=()
}
# at_once N COMMAND...: N copies at once; prints each one's first word, counted.
at_once() {
    local n=$1 i
    shift
    for i in $(seq "$n"); do spawn "$@" >"$work/once.$i"; done
    settle
    for i in $(seq "$n"); do status <"$work/once.$i"; done | sort | uniq -c | awk '{ printf "%s x%s ", $2, $1 }'
}

echo "vadide-server attacks on $database, sustained floods ${seconds}s"

# A. Guesses at once, and for a minute: only the allowance is checked, then one at each delay.
start_server 0
port=${ports[0]}
report "A. 32 guesses at once, one account (allowance 5)" "$(at_once 32 sign_in ann@example.com wrong)"
guess_loop() {
    local until=$(( $(date +%s) + seconds ))
    while [ "$(date +%s)" -lt "$until" ]; do sign_in ann@example.com "wrong $RANDOM" | status; done
}
for i in $(seq 32); do spawn guess_loop >"$work/loop.$i"; done
settle
report "A. 32 clients guessing for ${seconds}s, one account: checked" \
    "$(cat "$work"/loop.* | grep -c '^401' || true) of $(cat "$work"/loop.* | wc -l) attempts"
stop_servers
start_server 0
port=${ports[0]}
guess_each() { sign_in "guess$RANDOM$RANDOM@example.com" wrong; }
report "A. 32 guesses at once, one address, many e-mails (allowance 20)" "$(at_once 32 guess_each)"
stop_servers

# B. A long e-mail address is refused plainly; the limits go on working for everyone else.
start_server 0 --trusted-proxy 127.0.0.1
port=${ports[0]}
long=$(head -c 2200 /dev/urandom | base64 -w0 | tr -dc 'a-z' | head -c 2988)@example.com
report "B. sign-in with a 3 KB e-mail address" "$(sign_in "$long" wrong | cut -c1-80)"
long_flood() { http POST /api/auth/native-login "{\"email\":\"$long\",\"password\":\"x\"}" '' \
    'X-Forwarded-For: 203.0.113.9'; }
report "B. 32 more of them at once" "$(at_once 32 long_flood)"
report "B. a correct sign-in from another address after them" \
    "$(timed http POST /api/auth/native-login "{\"email\":\"ann@example.com\",\"password\":\"$password\"}" '' \
        'X-Forwarded-For: 198.51.100.7')"
stop_servers

# C. Bodies of 63 MiB half sent without a token: each is refused from its head and dropped as
# it comes; the server's size is read while all 32 are held open, and after they close.
start_server 0
port=${ports[0]}
server_pid=${pids[0]}
report "C. server's RSS before" "$(rss_mib VmRSS "$server_pid") MiB"
half_send() {
    local fd
    exec {fd}<>"/dev/tcp/127.0.0.1/$port"
    printf 'PUT /api/documents/x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %s\r\n\r\n' $((63 << 20)) >&"$fd"
    head -c $(( (63 << 20) - 1 )) /dev/zero >&"$fd" 2>/dev/null || true
    touch "$work/sent.$1"
    while [ ! -e "$work/release" ]; do sleep 0.1; done
    exec {fd}<&-
}
for i in $(seq 32); do spawn half_send "$i"; done
while [ "$(ls "$work" | grep -c '^sent\.')" -lt 32 ]; do sleep 0.1; done
report "C. RSS with 32 bodies of 63 MiB half sent, no token" \
    "$(rss_mib VmRSS "$server_pid") MiB (peak $(rss_mib VmHWM "$server_pid") MiB)"
touch "$work/release"
settle
sleep 2
report "C. RSS after they closed" "$(rss_mib VmRSS "$server_pid") MiB"
stop_servers

# D. Floods of e-mail addresses: long ones from one address, then random ones from many
# addresses behind a trusted proxy, then the leftovers of a far larger flood swept to the cap.
start_server 0 --trusted-proxy 127.0.0.1 --sweep-interval 5s
port=${ports[0]}
before=$(database_size_kib)
long_each() { sign_in "$(head -c 4000 /dev/urandom | base64 -w0 | tr -dc 'a-z' | head -c 1000)@example.com" x; }
for round in $(seq 10); do at_once 32 long_each >/dev/null; done
report "D. database after 320 sign-ins with 1 KB e-mails" \
    "$before KiB before, $(database_size_kib) KiB after, $(sql 'SELECT count(*) FROM sign_in_failures') records"
random_loop() {
    local until=$(( $(date +%s) + seconds ))
    while [ "$(date +%s)" -lt "$until" ]; do
        http POST /api/auth/native-login \
            "{\"email\":\"$(head -c 1200 /dev/urandom | base64 -w0 | tr -dc 'a-z' | head -c 300)@x.example\",\"password\":\"x\"}" \
            '' "X-Forwarded-For: 10.$((RANDOM % 256)).$((RANDOM % 256)).$((RANDOM % 256))" | status
    done
}
for i in $(seq 32); do spawn random_loop >"$work/random.$i"; done
settle
report "D. ${seconds}s of random 310-byte e-mails from random addresses" \
    "$(cat "$work"/random.* | wc -l) attempts, $(sql 'SELECT count(*) FROM sign_in_failures') records, $(database_size_kib) KiB"
stop_servers
sql "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000)
     INSERT INTO sign_in_failures (subject, failures, last_failure)
     SELECT 'account:seeded' || i, 1, $(date +%s%3N) FROM n" >/dev/null
report "D. 200,000 records of a flood left behind" "$(database_size_kib) KiB"
start_server 0
port=${ports[0]}
until [ "$(sql 'SELECT count(*) FROM sign_in_failures')" -le 100000 ]; do sleep 0.5; done
report "D. after the first sweep (cap 100,000)" \
    "$(sql 'SELECT count(*) FROM sign_in_failures') records, $(database_size_kib) KiB"
stop_servers

# E. The SQLite log deleted under the server, a save after it, then a kill -9 and a restart.
if [ "$database" = sqlite ]; then
    start_server 0
    port=${ports[0]}
    token=$(sign_in ann@example.com "$password" | field token)
    id=$(http POST /api/documents '{"app":"sheets","title":"0","content":{}}' "$token" | field id)
    acknowledged=0
    for n in $(seq 50); do
        [ "$(http PUT "/api/documents/$id" "{\"title\":\"$n\",\"content\":{}}" "$token" | status)" = 200 ] \
            && acknowledged=$n
    done
    rm "$db-wal"
    after=$(http PUT "/api/documents/$id" '{"title":"after","content":{}}' "$token" | status)
    kill -9 "${pids[0]}"
    wait "${pids[0]}" 2>/dev/null || true
    pids=()
    start_server 0
    port=${ports[0]}
    report "E. saves acknowledged, the -wal deleted, a save after it" "$acknowledged, then $after"
    report "E. after kill -9 and a restart the document holds" \
        "$(http GET "/api/documents/$id" '' "$token" | sed -n 's/^\([0-9]*\).*"title":"\([^"]*\)".*/\1, title \2/p')"
    stop_servers
fi

# F. Another program holds Ann's row (on SQLite, the write lock) for 25 s: Ann's save waits the
# lock time-out and is told to come back; requests that need no database, and Bob's, go on.
start_server 0
port=${ports[0]}
ann=$(sign_in ann@example.com "$password" | field token)
bob=$(sign_in bob@example.com "$password" | field token)
doc=$(http POST /api/documents '{"app":"sheets","title":"held","content":{}}' "$ann" | field id)
if [ "$database" = postgresql ]; then
    "$pgbin/psql" -h 127.0.0.1 -p "$pgport" -U vadide -d load -qc "BEGIN;
        SELECT 1 FROM accounts WHERE email_key = 'ann@example.com' FOR UPDATE; SELECT pg_sleep(25); COMMIT;" \
        >/dev/null &
else
    (echo 'BEGIN IMMEDIATE;'; sleep 25; echo 'COMMIT;') | sqlite3 "$db" &
fi
holder=$!
sleep 1
for i in $(seq 8); do spawn timed http PUT "/api/documents/$doc" '{"title":"waits","content":{}}' "$ann" >"$work/held.$i"; done
sleep 0.5
report "F. lock held: GET /downloads/x (no database)" "$(timed http GET /downloads/x)"
report "F. lock held: Bob's GET /api/me" "$(timed http GET /api/me '' "$bob")"
report "F. lock held: Bob's document list" "$(timed http GET '/api/documents?app=sheets' '' "$bob")"
report "F. lock held: Ann's save" "$(timed http PUT "/api/documents/$doc" '{"title":"x","content":{}}' "$ann")"
wait "$holder"
settle
report "F. 8 of Ann's saves sent as the lock was taken" "$(cat "$work"/held.* | sort -t' ' -k3 -n | tr '\n' ';')"
if [ "$database" = postgresql ]; then
    # A second server is stopped (SIGSTOP) in the middle of a stream of Ann's saves.
    start_server 1
    port=${ports[1]}
    (while :; do http PUT "/api/documents/$doc" '{"title":"peer","content":{}}' "$ann" >/dev/null; done) &
    saver=$!
    sleep 2
    kill -STOP "${pids[1]}"
    port=${ports[0]}
    report "F. peer stopped mid-save: Bob's GET /api/me" "$(timed http GET /api/me '' "$bob")"
    report "F. peer stopped mid-save: Ann's save" \
        "$(timed http PUT "/api/documents/$doc" '{"title":"y","content":{}}' "$ann")"
    kill -CONT "${pids[1]}"
    kill "$saver" 2>/dev/null || true
    wait "$saver" 2>/dev/null || true
fi
stop_servers

# G. Behind a load balancer: one client floods, another signs in; and the same with the
# balancer not named, when every client has its address.
for trusted in yes no; do
    if [ $trusted = yes ]; then start_server 0 --trusted-proxy 127.0.0.1; else start_server 0; fi
    port=${ports[0]}
    flood_one() { http POST /api/auth/native-login "{\"email\":\"g$RANDOM@example.com\",\"password\":\"x\"}" '' \
        'X-Forwarded-For: 203.0.113.5'; }
    for round in $(seq 4); do at_once 32 flood_one >/dev/null; done
    other=$(http POST /api/auth/native-login "{\"email\":\"bob@example.com\",\"password\":\"$password\"}" '' \
        'X-Forwarded-For: 198.51.100.7' | cut -c1-90)
    report "G. 128 failures from one client, balancer named: $trusted; another's sign-in" "$other"
    stop_servers
done
