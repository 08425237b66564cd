#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts or stops throwaway PostgreSQL and MariaDB servers on loopback for the database tests
# and benchmarks. Everything lives under DIR, which is wiped on start and on stop.
#
# Usage: tools/db-servers.sh start|stop DIR PG_PORT MARIADB_PORT
#
# PostgreSQL: trust authentication, superuser "postgres", listening on 127.0.0.1 only.
# MariaDB: utf8mb4, user "korvane" with password "korvane-test" for any database, listening on
#          127.0.0.1 only.
# A server that does not come up makes the script fail (the tests depend on it).
set -euo pipefail

action=${1:?usage: db-servers.sh start|stop DIR PG_PORT MARIADB_PORT}
dir=$(realpath -m "${2:?data folder missing}")
pg_port=${3:?PostgreSQL port missing}
my_port=${4:?MariaDB port missing}

# The servers run as root only where they must not: PostgreSQL then runs as "postgres", which
# may be unable to reach DIR (a build folder in a private home); and socket paths have a length
# limit. In either case the files go to a folder of their own under /tmp instead.
pg_fallback=/tmp/korvane-pg-$pg_port
my_fallback=/tmp/korvane-mariadb-$my_port

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$pg_bin" ] || { echo "db-servers: PostgreSQL is not installed" >&2; exit 1; }

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

wait_for() {
  local what=$1
  shift
  for _ in $(seq 1 150); do
    if "$@" >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.2
  done
  echo "db-servers: $what did not become ready" >&2
  return 1
}

stop_postgres() {
  local pg_dir=$1
  if [ -f "$pg_dir/data/postmaster.pid" ]; then
    as_pg "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$pg_dir"
}

stop_mariadb() {
  local my_dir=$1
  if [ -f "$my_dir/mariadbd.pid" ]; then
    local pid
    pid=$(cat "$my_dir/mariadbd.pid")
    # Only the server this script started: its pid file lives in our own folder.
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid"
      for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
    fi
  fi
  rm -rf "$my_dir"
}

stop_servers() {
  stop_postgres "$dir/pg"
  stop_postgres "$pg_fallback"
  stop_mariadb "$dir/mariadb"
  stop_mariadb "$my_fallback"
  rm -rf "$dir"
}

start_postgres() {
  local pg_dir=$dir/pg
  mkdir -p "$pg_dir"
  if [ ${#pg_dir} -gt 80 ] || ! as_pg test -x "$dir"; then
    pg_dir=$pg_fallback
    mkdir -p "$pg_dir"
  fi
  [ "$(id -u)" -ne 0 ] || chown postgres: "$pg_dir"
  as_pg "$pg_bin/initdb" -D "$pg_dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$pg_dir/initdb.log" 2>&1 ||
    { cat "$pg_dir/initdb.log" >&2; return 1; }
  as_pg "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 60 \
    -o "-p $pg_port -k $pg_dir -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null ||
    { cat "$pg_dir/server.log" >&2; return 1; }
  wait_for PostgreSQL "$pg_bin/pg_isready" -h 127.0.0.1 -p "$pg_port"
}

start_mariadb() {
  local my_dir=$dir/mariadb
  [ ${#my_dir} -le 80 ] || my_dir=$my_fallback
  # A temporary folder of its own: two servers set up at once must not share /tmp's names.
  mkdir -p "$my_dir/tmp"
  local socket=$my_dir/mariadb.sock
  local user_opt=()
  [ "$(id -u)" -ne 0 ] || user_opt=(--user=root)
  mariadb-install-db --no-defaults "${user_opt[@]}" --datadir="$my_dir/data" --tmpdir="$my_dir/tmp" --auth-root-authentication-method=socket \
    >"$my_dir/install.log" 2>&1 || { cat "$my_dir/install.log" >&2; return 1; }
  mariadbd --no-defaults "${user_opt[@]}" --datadir="$my_dir/data" --tmpdir="$my_dir/tmp" --pid-file="$my_dir/mariadbd.pid" \
    --socket="$socket" --port="$my_port" --bind-address=127.0.0.1 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --skip-log-bin --innodb-flush-log-at-trx-commit=0 \
    >"$my_dir/server.log" 2>&1 </dev/null &
  # The server's root logs in through the socket as the account that started it.
  local root_client=(mariadb --no-defaults --protocol=socket --socket="$socket" -u "$(id -un)")
  [ "$(id -u)" -eq 0 ] || root_client=(mariadb --no-defaults --protocol=socket --socket="$socket" -u root)
  wait_for MariaDB "${root_client[@]}" -e 'SELECT 1' || { cat "$my_dir/server.log" >&2; return 1; }
  "${root_client[@]}" -e "CREATE USER 'korvane'@'127.0.0.1' IDENTIFIED BY 'korvane-test';
    CREATE USER 'korvane'@'localhost' IDENTIFIED BY 'korvane-test';
    GRANT ALL PRIVILEGES ON *.* TO 'korvane'@'127.0.0.1';
    GRANT ALL PRIVILEGES ON *.* TO 'korvane'@'localhost';"
}

case $action in
  start)
    stop_servers
    mkdir -p "$dir"
    start_postgres
    start_mariadb
    echo "db-servers: PostgreSQL on 127.0.0.1:$pg_port, MariaDB on 127.0.0.1:$my_port"
    ;;
  stop)
    stop_servers
    ;;
  *)
    echo "usage: db-servers.sh start|stop DIR PG_PORT MARIADB_PORT" >&2
    exit 2
    ;;
esac
