#!/usr/bin/env bash
# Builds Corvane, starts the reference server on localhost:5000 (unless one is
# already listening there) and starts the client against it.
set -euo pipefail
cd "$(dirname "$0")/.."

# The client is a desktop window: without a display Qt can only abort.
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  cat >&2 <<'EOF'
Corvane needs a graphical desktop, and this session has none (DISPLAY and
WAYLAND_DISPLAY are not set). Run scripts/run.sh from a terminal inside the
desktop, or log in with "ssh -X" so that the window opens on your screen.
EOF
  exit 1
fi

bash scripts/build.sh

port=5000
wait_seconds=10
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/corvane-server"
database="$data_dir/corvane.db"
server_pid=""

stop_server() { [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true; }
trap stop_server EXIT

if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "A server is already listening on localhost:$port; using it."
else
  # The database and the log are the user's own: nobody else may read them.
  user_umask=$(umask)
  umask 077
  mkdir -p "$data_dir"
  chmod 700 "$data_dir"
  log="$data_dir/server.log"
  rm -f "$log"
  : >"$log"
  # The demo administrator's password is shown here, once, and never stored:
  # that line goes to the terminal, every other line to the log.
  keep_secrets_out() {
    local line
    while IFS= read -r line; do
      case $line in
        'demo administrator:'*) printf '%s\n' "$line" >&2 ;;
        *) printf '%s\n' "$line" >>"$log" ;;
      esac
    done
  }
  build/bin/corvane-server --database "$database" --port "$port" > >(keep_secrets_out) 2>&1 &
  server_pid=$!
  umask "$user_umask"
  started=false
  for _ in $(seq $((wait_seconds * 10))); do
    if grep -q 'listening on' "$log"; then
      started=true
      break
    fi
    if ! kill -0 "$server_pid" 2>/dev/null; then
      sleep 0.2  # let the last lines reach the log
      echo "The server stopped while starting. Its output ($log):" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
  if ! $started; then
    echo "The server did not start within $wait_seconds seconds; stopping it." >&2
    echo "Its output so far ($log):" >&2
    cat "$log" >&2
    exit 1
  fi
  echo "Server log: $log (readable by you only). Database: $database."
fi

build/bin/brisolde
