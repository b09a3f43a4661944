#!/usr/bin/env bash
# Starts vadide-server in the background on 127.0.0.1:${VADIDE_PORT:-8765}, with its database
# under the user's data location, unless it already answers there, and waits until it answers.
# On the first run (no account yet) it creates one with a freshly generated password and prints
# the e-mail and the password once: the service keeps only the password's hash.
#
#   scripts/serve.sh [SERVER_BINARY]        default: build/server/vadide-server
set -euo pipefail
umask 077 # the database, its folder and the log are the user's alone

here=$(cd "$(dirname "$0")/.." && pwd)
server=${1:-$here/build/server/vadide-server}
port=${VADIDE_PORT:-8765}
data=${XDG_DATA_HOME:-$HOME/.local/share}/Zentoria/vadide-server
db=$data/vadide.sqlite
log=$data/server.log
email=you@example.com

die() { echo "serve.sh: $*" >&2; exit 1; }
[ -x "$server" ] || die "no server at $server; build it first (scripts/build.sh)"
server=$(cd "$(dirname "$server")" && pwd)/$(basename "$server")

# True when vadide-server answers on the port: it turns away /api/me without a token with 401.
answers() {
    local reply
    reply=$( { exec 3<>"/dev/tcp/127.0.0.1/$port" \
               && printf 'GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3 \
               && timeout 2 cat <&3; } 2>/dev/null ) || true
    [[ $reply == "HTTP/1.1 401 "* && $reply == *'{"detail":'* ]]
}

# True when the process named in the pid file serves this database on this port.
ours() {
    local pid
    pid=$(cat "$data/server.pid" 2>/dev/null) || return 1
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "--db $db --listen 127.0.0.1:$port "
}

mkdir -p "$data"
if answers; then
    if ! ours; then
        # Its accounts are not in this database: making one here would print a useless password.
        echo "A service not started by serve.sh answers on http://127.0.0.1:$port; using it as it is."
        exit 0
    fi
    echo "vadide-server already answers on http://127.0.0.1:$port."
else
    # Its own session, so that Ctrl+C on the program started next does not end the service too.
    setsid "$server" --db "$db" --listen "127.0.0.1:$port" >>"$log" 2>&1 </dev/null &
    pid=$!
    for _ in $(seq 100); do
        answers && break
        kill -0 "$pid" 2>/dev/null || die "vadide-server did not start (log: $log):
$(tail -n 3 "$log")"
        sleep 0.1
    done
    answers || die "vadide-server does not answer on 127.0.0.1:$port (log: $log)"
    echo "$pid" >"$data/server.pid"
    echo "vadide-server runs on http://127.0.0.1:$port; data in $data; stop it with: kill $pid"
fi

if [ -z "$("$server" --db "$db" user list)" ]; then
    # Only builtins see the password, so it never shows in a process listing or a file.
    password=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')
    printf '%s\n' "$password" | "$server" --db "$db" user add "$email" --name "New User" >/dev/null
    printf '\nA first account was created on the local service. Sign in with:\n'
    printf '    e-mail:    %s\n    password:  %s\n' "$email" "$password"
    printf 'This is the only time the password is shown. To choose another:\n'
    printf '    %s --db %q user passwd %s\n\n' "$server" "$db" "$email"
fi
