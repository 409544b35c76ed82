#!/usr/bin/env bash
# Builds Corvane, starts the reference server on localhost:5000 (unless one is
# already listening there) and starts the client against it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

port=5000
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/corvane-server"
database="$data_dir/corvane.db"
server_pid=""

stop_server() { [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true; }
trap stop_server EXIT

if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "A server is already listening on localhost:$port; using it."
else
  mkdir -p "$data_dir"
  log="$data_dir/server.log"
  build/bin/corvane-server --database "$database" --port "$port" >"$log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q 'listening on' "$log" && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$log"; exit 1; }
    sleep 0.1
  done
  # On the first start the server creates the database and prints the demo
  # administrator's password, once.
  grep -E 'demo administrator' "$log" || echo "Database: $database (users are kept there)."
fi

build/bin/brisolde
