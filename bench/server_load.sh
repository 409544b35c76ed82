#!/usr/bin/env bash
# Load step for the reference server, on loopback:
#   1. wrk against an unknown path (the baseline: no handler work at all),
#   2. wrk against an authenticated cheap endpoint (GET /api/get/users as admin),
#   3. wrk against logins (each one an Argon2id check),
#   4. a login from another address while one address floods logins, against
#      the same login alone,
#   5. one normal request while 50 slow clients trickle their requests in,
#      against the same request with no slow clients (the baseline).
# Prints requests per second, p99 latency and the server's peak memory for
# each step. Needs wrk, curl and python3.
#
#   bench/server_load.sh [BUILD_DIR] [SECONDS]     (defaults: build, 20)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-20}
server_bin="$build/bin/corvane-server"
for tool in wrk curl python3; do
  command -v "$tool" >/dev/null || { echo "server_load: $tool is missing (scripts/install_deps.sh --test)" >&2; exit 1; }
done
[[ -x $server_bin ]] || { echo "server_load: build $server_bin first" >&2; exit 1; }

work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$server_bin" --database "$work/bench.sqlite" --port 0 >"$work/out" 2>"$work/err" &
server_pid=$!
for _ in $(seq 100); do grep -q 'listening on' "$work/out" && break; sleep 0.1; done
port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)$|\1|p' "$work/out")
password=$(sed -n 's|^demo administrator: admin / ||p' "$work/out")
[[ -n $port && -n $password ]] || { echo "server_load: server did not start" >&2; cat "$work/err" >&2; exit 1; }
base="http://127.0.0.1:$port"
login_body="{\"username\":\"admin\",\"password\":\"$password\"}"
token=$(curl -s -X POST "$base/api/auth/login" -H 'Content-Type: application/json' -d "$login_body" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["jwt_token"])')

cat >"$work/login.lua" <<EOF
wrk.method = "POST"
wrk.body = '$login_body'
wrk.headers["Content-Type"] = "application/json"
EOF

reset_peak() { echo 5 >"/proc/$server_pid/clear_refs" 2>/dev/null || true; }
peak_mib() { awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$server_pid/status"; }

# wrk's summary: "Requests/sec: N" and, with --latency, "99% T".
run_wrk() {
  local name=$1; shift
  reset_peak
  wrk --latency -d "${seconds}s" "$@" >"$work/wrk.txt" 2>&1
  local rps p99 errors
  rps=$(awk '/Requests\/sec/ {print $2}' "$work/wrk.txt")
  p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.txt")
  errors=$(awk '/Non-2xx or 3xx responses/ {print $5}' "$work/wrk.txt")
  printf '%-34s %10s req/s   p99 %9s   non-2xx %6s   server peak %7s MiB\n' \
    "$name" "$rps" "$p99" "${errors:-0}" "$(peak_mib)"
  last_rps=$rps
}

echo "Reference server under load, ${seconds} s per step, loopback, $(nproc) cores"
run_wrk "unknown path (baseline)" -t2 -c16 "$base/api/nothing"
baseline_rps=$last_rps
run_wrk "GET /api/get/users (admin token)" -t2 -c16 -H "Authorization: Bearer $token" \
  "$base/api/get/users"
users_rps=$last_rps
run_wrk "POST /api/auth/login" -t1 -c4 -s "$work/login.lua" "$base/api/auth/login"
login_rps=$last_rps
python3 - "$baseline_rps" "$users_rps" "$login_rps" <<'EOF'
import sys
base, users, login = (float(x) for x in sys.argv[1:])
print(f"ratios to the baseline: authenticated endpoint {users / base:.2f}, login {login / base:.6f}")
EOF

# A login from another machine (127.0.0.2) while one machine floods logins
# with 32 connections; against the same login with no flood.
time_login() {
  curl -s -o /dev/null -w '%{http_code} %{time_total}\n' --interface 127.0.0.2 \
    -X POST "$base/api/auth/login" -H 'Content-Type: application/json' -d "$login_body"
}
read -r alone_code alone_time < <(time_login)
reset_peak
wrk -d "${seconds}s" -t2 -c32 -s "$work/login.lua" "$base/api/auth/login" >"$work/flood.txt" 2>&1 &
flood_pid=$!
sleep 2
flood_times=()
for _ in 1 2 3; do
  read -r code time < <(time_login)
  flood_times+=("$code/${time}s")
  sleep 1
done
wait "$flood_pid"
flood_busy=$(awk '/Non-2xx or 3xx responses/ {print $5}' "$work/flood.txt")
echo "login from another address, alone:        $alone_code/${alone_time}s"
echo "login from another address, beside flood: ${flood_times[*]} (flood: $(awk '/Requests\/sec/ {print $2}' "$work/flood.txt") req/s, ${flood_busy:-0} refused busy; server peak $(peak_mib) MiB)"

# A normal request beside 50 connections that each send one more byte of
# their request head every 500 ms, so no read ever times out.
reset_peak
python3 - "$port" "$token" "$server_pid" <<'EOF'
import socket, subprocess, sys, threading, time
port, token, pid = int(sys.argv[1]), sys.argv[2], sys.argv[3]

def normal_request():
    started = time.monotonic()
    out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "60",
                          "-H", f"Authorization: Bearer {token}",
                          f"http://127.0.0.1:{port}/api/get/users"], capture_output=True, text=True)
    return out.stdout, time.monotonic() - started

def best_of(runs):
    results = [normal_request() for _ in range(runs)]
    return results[-1][0], min(t for _, t in results), max(t for _, t in results)

code, alone_min, alone_max = best_of(5)
slow = []
for _ in range(50):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"POST /api/auth/login HTTP/1.1\r\nHost: x\r\nX-Slow: ")
    slow.append(s)
stop = threading.Event()
def trickle():
    while not stop.is_set():
        for s in slow:
            try: s.sendall(b"x")
            except OSError: pass
        stop.wait(0.5)
threading.Thread(target=trickle, daemon=True).start()
time.sleep(1.0)
code_slow, slow_min, slow_max = best_of(5)
open_count = 0
for s in slow:
    s.setblocking(False)
    try:
        open_count += 0 if s.recv(1, socket.MSG_PEEK) == b"" else 1
    except BlockingIOError:
        open_count += 1
    except OSError:
        pass
stop.set()
peak = next(l.split()[1] for l in open(f"/proc/{pid}/status") if l.startswith("VmHWM"))
print(f"normal request, no slow clients:   status {code}, {alone_min * 1000:7.1f} ms best, {alone_max * 1000:7.1f} ms worst of 5")
print(f"normal request, 50 slow clients:   status {code_slow}, {slow_min * 1000:7.1f} ms best, {slow_max * 1000:7.1f} ms worst of 5"
      f" ({open_count} of 50 slow clients still connected; server peak {int(peak) / 1024:.1f} MiB)")
print(f"ratio to the baseline: worst {slow_max / alone_max:.2f}")
EOF
