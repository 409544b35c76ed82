#!/usr/bin/env bash
# Runs server/deploy/nginx-corvane.conf as deployed: nginx with a throw-away
# certificate on a loopback port, in front of corvane-server --behind-proxy,
# and signs in through it over TLS. Exit 77 (skipped) when nginx, openssl or
# curl is missing.
#   nginx_deploy_test.sh SERVER_BINARY SITE_CONF
set -euo pipefail
server_bin=$1
site_conf=$2
for tool in nginx openssl curl python3; do
  command -v "$tool" >/dev/null || [[ -x /usr/sbin/$tool ]] || { echo "skipped: $tool is missing"; exit 77; }
done
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -f $work/nginx.pid ]] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [[ -f $work/error.log ]] && tail -20 "$work/error.log" >&2; exit 1; }

# The server, on loopback, taking client addresses from nginx.
"$server_bin" --database "$work/db.sqlite" --port 0 --behind-proxy >"$work/out" 2>"$work/err" &
server_pid=$!
for _ in $(seq 150); do grep -q 'listening on' "$work/out" && break; sleep 0.1; done
server_port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)$|\1|p' "$work/out")
password=$(sed -n 's|^demo administrator: admin / ||p' "$work/out")
[[ -n $server_port && -n $password ]] || fail "server did not start: $(cat "$work/err")"

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=corvane.test" \
  -addext "subjectAltName=DNS:corvane.test" \
  -keyout "$work/privkey.pem" -out "$work/fullchain.pem" 2>/dev/null
tls_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

# The site file as shipped; only where it listens, where the server is and
# where the certificate lies are changed for the test.
sed -e "s|listen 443 ssl;|listen 127.0.0.1:$tls_port ssl;|" \
    -e "/listen \[::\]:443 ssl;/d" \
    -e "s|server 127.0.0.1:5000;|server 127.0.0.1:$server_port;|" \
    -e "s|/etc/ssl/corvane/|$work/|g" \
    "$site_conf" >"$work/site.conf"
grep -q "listen 127.0.0.1:$tls_port ssl;" "$work/site.conf" || fail "site file has no 'listen 443 ssl;'"
grep -q "server 127.0.0.1:$server_port;" "$work/site.conf" || fail "site file has no upstream 127.0.0.1:5000"

user_line=""
((EUID == 0)) && user_line="user root;"
mkdir -p "$work/tmp"
cat >"$work/nginx.conf" <<CONF
$user_line
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $work/tmp/body;
    proxy_temp_path $work/tmp/proxy;
    fastcgi_temp_path $work/tmp/fastcgi;
    uwsgi_temp_path $work/tmp/uwsgi;
    scgi_temp_path $work/tmp/scgi;
    include $work/site.conf;
}
CONF
"$nginx_bin" -t -q -p "$work" -c "$work/nginx.conf" 2>"$work/error.log" || fail "nginx -t refused the site file"
"$nginx_bin" -p "$work" -c "$work/nginx.conf" 2>>"$work/error.log" || fail "nginx did not start"
for _ in $(seq 50); do [[ -f $work/nginx.pid ]] && break; sleep 0.1; done

base="https://corvane.test:$tls_port"
tls=(--silent --show-error --max-time 20 --cacert "$work/fullchain.pem" --resolve "corvane.test:$tls_port:127.0.0.1")
login() { curl "${tls[@]}" -o "$work/reply" -w '%{http_code}' -X POST "$base/api/auth/login" \
  -H 'Content-Type: application/json' "$@"; }

status=$(login -d "{\"username\":\"admin\",\"password\":\"$password\"}") || fail "no TLS reply"
[[ $status == 200 ]] || fail "login through nginx answered $status: $(cat "$work/reply")"
token=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["jwt_token"])' "$work/reply")
[[ ${#token} == 43 ]] || fail "no token in $(cat "$work/reply")"

status=$(curl "${tls[@]}" -o "$work/reply" -w '%{http_code}' -H "Authorization: Bearer $token" "$base/api/get/users")
[[ $status == 200 ]] || fail "the token did not work through nginx: $status $(cat "$work/reply")"

# A chunked upload reaches the server with a length, read whole by nginx.
status=$(login -H 'Transfer-Encoding: chunked' -d "{\"username\":\"admin\",\"password\":\"$password\"}")
[[ $status == 200 ]] || fail "chunked login through nginx answered $status: $(cat "$work/reply")"

# A wrong password is the server's own refusal, unchanged.
status=$(login -d '{"username":"admin","password":"wrong"}')
[[ $status == 401 ]] || fail "wrong password answered $status"
grep -q '"wrong username or password."' "$work/reply" || fail "401 body: $(cat "$work/reply")"

# A body over the limit is refused by nginx, in the server's JSON form.
head -c $((33 * 1024 * 1024)) /dev/zero >"$work/big"
status=$(login --data-binary @"$work/big")
[[ $status == 413 ]] || fail "oversized body answered $status"
grep -q '"request body too large"' "$work/reply" || fail "413 body: $(cat "$work/reply")"

# Plain HTTP on the TLS port is refused, and so is a certificate nobody trusts.
status=$(curl --silent --max-time 10 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$tls_port/api/get/users" || true)
[[ $status == 400 ]] || fail "plain HTTP on the TLS port answered $status"
if curl --silent --max-time 10 --resolve "corvane.test:$tls_port:127.0.0.1" -o /dev/null "$base/api/get/users"; then
  fail "an untrusted certificate was accepted"
fi
echo "nginx deployment: login, token, chunked upload, refusals and TLS checks passed"
