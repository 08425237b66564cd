#!/usr/bin/env bash
# Starts or stops throwaway PostgreSQL and MariaDB servers on loopback for the database tests
# and benchmarks. Everything lives under DIR, which is wiped on start and on stop.
#
# Usage: tools/db-servers.sh start|stop DIR PG_PORT MARIADB_PORT
#
# PostgreSQL: trust authentication, superuser "postgres", socket folder DIR/pg.
# MariaDB: utf8mb4, user "korvane" with password "korvane-test" for any database,
#          socket DIR/mariadb/mariadb.sock.
# A server that does not come up makes the script fail (the tests depend on it).
set -euo pipefail

action=${1:?usage: db-servers.sh start|stop DIR PG_PORT MARIADB_PORT}
dir=${2:?data folder missing}
pg_port=${3:?PostgreSQL port missing}
my_port=${4:?MariaDB port missing}

pg_dir=$dir/pg
pg_data=$pg_dir/data
my_dir=$dir/mariadb
my_data=$my_dir/data
my_socket=$my_dir/mariadb.sock
my_pid=$my_dir/mariadbd.pid

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$pg_bin" ] || { echo "db-servers: PostgreSQL is not installed" >&2; exit 1; }

# initdb and the server refuse to run as root; run them as the postgres account then.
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
  for _ in $(seq 1 100); do
    if "$@" >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.2
  done
  echo "db-servers: $what did not become ready" >&2
  return 1
}

stop_servers() {
  if [ -f "$pg_data/postmaster.pid" ]; then
    as_pg "$pg_bin/pg_ctl" -D "$pg_data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  if [ -f "$my_pid" ]; then
    local pid
    pid=$(cat "$my_pid")
    # Only the server this script started: its pid file lives in our own data folder.
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid"
      for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
    fi
  fi
  rm -rf "$dir"
}

start_postgres() {
  mkdir -p "$pg_dir"
  [ "$(id -u)" -ne 0 ] || chown postgres: "$pg_dir"
  as_pg "$pg_bin/initdb" -D "$pg_data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$pg_dir/initdb.log" 2>&1 ||
    { cat "$pg_dir/initdb.log" >&2; return 1; }
  as_pg "$pg_bin/pg_ctl" -D "$pg_data" -l "$pg_dir/server.log" -w -t 60 \
    -o "-p $pg_port -k $pg_dir -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null ||
    { cat "$pg_dir/server.log" >&2; return 1; }
  wait_for PostgreSQL "$pg_bin/pg_isready" -h 127.0.0.1 -p "$pg_port"
}

start_mariadb() {
  mkdir -p "$my_dir"
  local user_opt=()
  [ "$(id -u)" -ne 0 ] || user_opt=(--user=root)
  mariadb-install-db --no-defaults "${user_opt[@]}" --datadir="$my_data" --auth-root-authentication-method=socket \
    >"$my_dir/install.log" 2>&1 || { cat "$my_dir/install.log" >&2; return 1; }
  mariadbd --no-defaults "${user_opt[@]}" --datadir="$my_data" --pid-file="$my_pid" \
    --socket="$my_socket" --port="$my_port" --bind-address=127.0.0.1 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --skip-log-bin --innodb-flush-log-at-trx-commit=0 \
    >"$my_dir/server.log" 2>&1 </dev/null &
  # Root logs in through the socket as the user who started the server.
  local root_client=(mariadb --no-defaults --protocol=socket --socket="$my_socket" -u "$(id -un)")
  [ "$(id -u)" -eq 0 ] || root_client=(mariadb --no-defaults --protocol=socket --socket="$my_socket" -u root)
  wait_for MariaDB "${root_client[@]}" -e 'SELECT 1' || { cat "$my_dir/server.log" >&2; return 1; }
  "${root_client[@]}" -e "CREATE USER 'korvane'@'127.0.0.1' IDENTIFIED BY 'korvane-test';
    GRANT ALL PRIVILEGES ON *.* TO 'korvane'@'127.0.0.1';"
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
