#!/usr/bin/env bash
# Starts or stops the PostgreSQL 15 server of one test run.
#
#   pg_server.sh start <scratch dir>   initdb in a fresh folder under /tmp, start on
#                                      127.0.0.1 at a free port, write <scratch dir>/pg.env
#   pg_server.sh stop  <scratch dir>   stop that server, remove its folder and pg.env
#
# pg.env holds shell assignments the tests read (tests/support/pg_test_env.h):
#   VELMORA_PG_HOST, VELMORA_PG_PORT, VELMORA_PG_USER, VELMORA_PG_PASSWORD,
#   VELMORA_PG_ODBC_DRIVER (path of psqlodbcw.so), VELMORA_PG_DATA, VELMORA_PG_PID.
# The password is random per run, the server accepts only 127.0.0.1 with SCRAM, and the
# file is readable by its owner only. PostgreSQL refuses to run as root: as root the
# server runs as the "postgres" user.
set -euo pipefail

cmd="${1:-}"
scratch="${2:-}"
[ -n "$cmd" ] && [ -n "$scratch" ] || { echo "usage: $0 start|stop <scratch dir>" >&2; exit 2; }
mkdir -p "$scratch"
envfile="$scratch/pg.env"

pgbin="${VELMORA_PG_BIN:-/usr/lib/postgresql/15/bin}"
[ -x "$pgbin/initdb" ] || { echo "PostgreSQL 15 binaries not found in $pgbin" >&2; exit 1; }

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop_server() {
  [ -f "$envfile" ] || return 0
  # shellcheck disable=SC1090
  . "$envfile"
  if [ -n "${VELMORA_PG_DATA:-}" ] && [ -d "$VELMORA_PG_DATA" ]; then
    as_server_user "$pgbin/pg_ctl" -D "$VELMORA_PG_DATA/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$VELMORA_PG_DATA"
  fi
  rm -f "$envfile"
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start_server() {
  stop_server  # a server left behind by an interrupted run
  local base
  base="$(mktemp -d /tmp/velmora-pg.XXXXXX)"
  chmod 700 "$base"
  local password
  password="$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')"
  printf '%s\n' "$password" >"$base/pwfile"
  if [ "$(id -u)" -eq 0 ]; then chown -R postgres:postgres "$base"; fi

  if ! as_server_user "$pgbin/initdb" -D "$base/data" -U velmora --pwfile="$base/pwfile" \
      --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$base/initdb.log" 2>&1; then
    cat "$base/initdb.log" >&2
    rm -rf "$base"
    exit 1
  fi
  rm -f "$base/pwfile"
  cat >>"$base/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$base'
max_connections = 300
fsync = off
synchronous_commit = off
full_page_writes = off
shared_buffers = 64MB
CONF

  local attempt port started=0
  for attempt in $(seq 1 20); do
    port=$(( 20000 + (RANDOM % 30000) ))
    port_in_use "$port" && continue
    if as_server_user "$pgbin/pg_ctl" -D "$base/data" -l "$base/server.log" -w -t 60 \
        -o "-p $port" start >/dev/null 2>&1; then
      started=1
      break
    fi
  done
  if [ "$started" -ne 1 ]; then
    echo "PostgreSQL test server did not start; log:" >&2
    cat "$base/server.log" >&2 || true
    rm -rf "$base"
    exit 1
  fi

  local driver=""
  for d in /usr/lib/*/odbc/psqlodbcw.so /usr/lib/odbc/psqlodbcw.so /usr/lib64/psqlodbcw.so; do
    if [ -f "$d" ]; then driver="$d"; break; fi
  done
  local pid
  pid="$(head -n1 "$base/data/postmaster.pid")"
  umask 077
  cat >"$envfile.tmp" <<ENV
VELMORA_PG_HOST=127.0.0.1
VELMORA_PG_PORT=$port
VELMORA_PG_USER=velmora
VELMORA_PG_PASSWORD=$password
VELMORA_PG_ODBC_DRIVER=$driver
VELMORA_PG_DATA=$base
VELMORA_PG_PID=$pid
ENV
  mv "$envfile.tmp" "$envfile"
  echo "PostgreSQL test server on 127.0.0.1:$port (data $base)"
}

case "$cmd" in
  start) start_server ;;
  stop) stop_server ;;
  *) echo "usage: $0 start|stop <scratch dir>" >&2; exit 2 ;;
esac
