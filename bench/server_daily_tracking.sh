#!/usr/bin/env bash
# The reference server's daily list with many rows stored:
#   1. stores ROWS daily rows (ten offices, 250 days) through
#      POST /api/corvane/send/daily_tracking_many as the administrator, in
#      sends of at most 100,000 rows, timed;
#   2. times GET /api/corvane/get/daily_tracking for the administrator (every
#      row) and for a user of one office (a tenth of them), RUNS times each;
#   3. the baseline, in the same run: the same rows in the same order read
#      straight from the database file by Python's sqlite3 and written as the
#      same JSON reply, with no server, HTTP or token check in between.
# Prints medians, reply sizes, the ratio to the baseline and the server's
# peak memory. Needs curl and python3.
#
#   bench/server_daily_tracking.sh [BUILD_DIR] [ROWS] [RUNS]   (defaults: build, 100000, 7)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rows=${2:-100000}
runs=${3:-7}
server_bin="$build/bin/corvane-server"
for tool in curl python3; do
  command -v "$tool" >/dev/null || { echo "server_daily_tracking: $tool is missing (scripts/install_deps.sh --test)" >&2; exit 1; }
done
[[ -x $server_bin ]] || { echo "server_daily_tracking: build $server_bin first" >&2; exit 1; }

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
[[ -n $port && -n $password ]] || { echo "server_daily_tracking: server did not start" >&2; cat "$work/err" >&2; exit 1; }
echo 'bench clerk password' | "$server_bin" --database "$work/bench.sqlite" add-user clerk \
  --name Bench --surname Clerk --office Χαλάνδρι --role user >/dev/null

python3 - "$port" "$password" "$server_pid" "$work/bench.sqlite" "$rows" "$runs" <<'EOF'
import json, sqlite3, statistics, sys, time, urllib.request

port, admin_password, pid, database, rows, runs = sys.argv[1:]
rows, runs = int(rows), int(runs)
base = f"http://127.0.0.1:{port}"
offices = ["Αγρίνιο", "Αιγάλεω", "Ικαρία", "Ιωάννινα", "Λέσβος", "Λήμνος", "Νίκαια", "Σάμος",
           "Σίνδος", "Χαλάνδρι"]

def request(method, path, token=None, body=None):
    data = None if body is None else json.dumps(body, ensure_ascii=False).encode()
    req = urllib.request.Request(base + path, data=data, method=method)
    req.add_header("Content-Type", "application/json; charset=UTF-8")
    if token:
        req.add_header("Authorization", "Bearer " + token)
    started = time.perf_counter()
    with urllib.request.urlopen(req, timeout=600) as reply:
        payload = reply.read()
    return time.perf_counter() - started, payload

def login(user, password):
    return json.loads(request("POST", "/api/auth/login", body={"username": user,
                                                               "password": password})[1])["jwt_token"]

def peak_mib():
    with open(f"/proc/{pid}/status") as status:
        return next(int(l.split()[1]) for l in status if l.startswith("VmHWM")) / 1024

admin = login("admin", admin_password)
clerk = login("clerk", "bench clerk password")

def row(i):
    day = 1 + i % 28
    month = 1 + (i // 28) % 9
    return {"protocol_number": f"{1000000 + i:017d}", "username": "admin",
            "office": offices[i % len(offices)], "date": f"{day:02d}/{month:02d}/2026",
            "notes": "" if i % 3 else f"σημείωση {i}"}

stored_seconds = 0.0
for start in range(0, rows, 100000):
    chunk = [row(i) for i in range(start, min(rows, start + 100000))]
    seconds, reply = request("POST", "/api/corvane/send/daily_tracking_many", admin, {"rows": chunk})
    assert json.loads(reply)["added"] == len(chunk), reply[:200]
    stored_seconds += seconds
print(f"stored {rows} daily rows through daily_tracking_many in {stored_seconds * 1000:.0f} ms (server peak {peak_mib():.1f} MiB)")
open(f"/proc/{pid}/clear_refs", "w").write("5")

def median_request(token):
    times, size, count = [], 0, 0
    for _ in range(runs):
        seconds, payload = request("GET", "/api/corvane/get/daily_tracking", token)
        times.append(seconds)
        size = len(payload)
    count = len(json.loads(payload)["data"])
    return statistics.median(times), size, count

def median_baseline():
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        connection = sqlite3.connect(f"file:{database}?mode=ro", uri=True)
        listed = connection.execute(
            "SELECT protocol_number, username, office, date, notes FROM daily_tracking "
            "ORDER BY day DESC, id DESC").fetchall()
        keys = ("protocol_number", "username", "office", "date", "notes")
        text = json.dumps({"code": "success", "data": [dict(zip(keys, r)) for r in listed]},
                          ensure_ascii=False, separators=(",", ":")).encode()
        connection.close()
        times.append(time.perf_counter() - started)
    return statistics.median(times), len(text), len(listed)

request("GET", "/api/corvane/get/daily_tracking", admin)  # warm-up
baseline, baseline_size, baseline_count = median_baseline()
every, every_size, every_count = median_request(admin)
office, office_size, office_count = median_request(clerk)
baseline_again, _, _ = median_baseline()
baseline = min(baseline, baseline_again)
assert every_count == baseline_count == rows, (every_count, baseline_count)

print(f"median of {runs} runs, loopback")
print(f"  baseline: sqlite3 + json in Python    {baseline * 1000:8.1f} ms  {baseline_count:7d} rows  {baseline_size / 2**20:6.1f} MiB")
print(f"  get/daily_tracking, administrator     {every * 1000:8.1f} ms  {every_count:7d} rows  {every_size / 2**20:6.1f} MiB")
print(f"  get/daily_tracking, one office        {office * 1000:8.1f} ms  {office_count:7d} rows  {office_size / 2**20:6.1f} MiB")
print(f"ratio to the baseline: administrator {every / baseline:.2f}, one office {office / baseline:.2f}")
print(f"server peak memory {peak_mib():.1f} MiB")
EOF
