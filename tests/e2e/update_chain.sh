#!/usr/bin/env bash
# The whole update with real processes: an installation folder holds the old
# build; a local HTTPS publisher (throw-away certificate, trusted by the
# programs only: they run in a mount namespace of their own where the
# system's folder of trusted authorities, /etc/ssl/certs, holds only it)
# serves a newer build signed with a fresh key. Starting the old program must
# end with the new program installed in that folder, no marker, no
# "downloaded" folder, and the installed program reporting "Έχετε την
# τελευταία έκδοση".
#
# usage: update_chain.sh <old brisolde> <new brisolde> <new version> <network module>
#                        <corvane-release> <https_publisher.py> [<other module>...]
# The modules lie beside the program in both releases.
# Exits 0 when every check holds, 1 on the first that fails, 77 (skipped)
# when openssl, python3 or a private mount namespace (unshare) is unavailable.
set -uo pipefail

usage='usage: update_chain.sh <old brisolde> <new brisolde> <new version> <module> <corvane-release> <publisher.py> [<module>...]'
old=$(realpath -- "${1:?$usage}") || exit 1
new=$(realpath -- "${2:?$usage}") || exit 1
new_version=${3:?$usage}
module=$(realpath -- "${4:?$usage}") || exit 1
release_tool=$(realpath -- "${5:?$usage}") || exit 1
publisher=$(realpath -- "${6:?$usage}") || exit 1
modules=("$module")
for extra in "${@:7}"; do modules+=("$(realpath -- "$extra")") || exit 1; done
readonly old new new_version module release_tool publisher modules
readonly timeout_s=60
for tool in openssl /usr/bin/python3 cmp unshare; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
# As root a mount namespace is ours to make; otherwise through a user namespace.
namespace=(unshare --mount --propagation private)
((EUID == 0)) || namespace=(unshare --mount --map-root-user --propagation private)
"${namespace[@]}" true 2>/dev/null || { echo "SKIP: cannot make a private mount namespace"; exit 77; }

workdir=$(mktemp -d "${TMPDIR:-/tmp}/corvane-update-chain.XXXXXX")
app=$workdir/app
pids=()
# Every program of the chain that still runs from the work folder: the old,
# the one in downloaded/Release and the installed one.
chain_pids() {
  local p exe
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    [[ $exe == "$workdir"/* ]] && echo "${p#/proc/}"
  done
}
cleanup() {
  local pid
  for pid in $(chain_pids) "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  sleep 0.2
  for pid in $(chain_pids) "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
log=$workdir/chain.log
fail() {
  echo "FAIL: $*"
  [[ -s $log ]] && { echo "--- programs' output ---"; tail -n 40 "$log"; }
  exit 1
}

# The publisher's side: a key pair and the signed new release.
public_key=$("$release_tool" keygen --secret-key "$workdir/secret.key") || fail "keygen failed"
mkdir -p "$workdir/new-release" "$workdir/published/release"
cp -- "$new" "$workdir/new-release/brisolde"
cp -- "${modules[@]}" "$workdir/new-release/"
"$release_tool" make --release "$workdir/new-release" --version "$new_version" \
  --secret-key "$workdir/secret.key" --output "$workdir/published/release" >/dev/null ||
  fail "making the release failed"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
  -keyout "$workdir/key.pem" -out "$workdir/certificate.pem" 2>"$workdir/openssl.log" ||
  fail "openssl cannot make a certificate: $(cat "$workdir/openssl.log")"
# A folder of trusted authorities holding only that certificate, for the programs below.
mkdir -p "$workdir/trusted"
cp -- "$workdir/certificate.pem" "$workdir/trusted/"
openssl rehash "$workdir/trusted" 2>>"$workdir/openssl.log" || fail "openssl rehash failed"
: >"$workdir/publisher.log"
/usr/bin/python3 "$publisher" "$workdir/published" "$workdir/certificate.pem" "$workdir/key.pem" \
  >"$workdir/publisher.log" 2>&1 &
pids+=($!)
deadline=$((SECONDS + 20))
until port=$(sed -n 's/^listening \([0-9]\+\)$/\1/p' "$workdir/publisher.log") && [[ -n $port ]]; do
  kill -0 "${pids[-1]}" 2>/dev/null || fail "the publisher ended: $(cat "$workdir/publisher.log")"
  ((SECONDS < deadline)) || fail "the publisher reported no port"
  sleep 0.1
done

# The installation: the old build, its module and its settings.
mkdir -p "$app"
cp -- "$old" "$app/brisolde"
cp -- "${modules[@]}" "$app/"
cat >"$app/corvane.ini" <<INI
[General]
serverAddress=127.0.0.1:1
connectivityProbeHost=localhost
versionDocumentAddress=https://127.0.0.1:$port/release/version.json
updateArchiveAddress=https://127.0.0.1:$port/release/update.zip
updatePublicKey=$public_key
INI
cmp -s "$app/brisolde" "$new" && fail "the old and the new build are the same file"

: >"$log"
# Started from another folder: the chain must not depend on where it starts.
(cd "$workdir" && exec "${namespace[@]}" sh -c \
  'mount --bind "$1" /etc/ssl/certs && exec env QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "$2"' \
  chain "$workdir/trusted" "$app/brisolde") >"$log" 2>&1 &
pids+=($!)

deadline=$((SECONDS + timeout_s))
until grep -q "Update check: Έχετε την τελευταία έκδοση ($new_version)" "$log"; do
  grep -q "Update check failed" "$log" && fail "an update check failed"
  ((SECONDS < deadline)) || fail "no program reported the new version within ${timeout_s} s"
  sleep 0.2
done

cmp -s "$app/brisolde" "$new" || fail "the installed program is not the new build"
for each in "${modules[@]}"; do
  cmp -s "$app/$(basename -- "$each")" "$each" || fail "the module $(basename -- "$each") was not installed"
done
[[ -e $app/assets/generated/updating ]] && fail "the marker is still there"
[[ -e $app/downloaded ]] && fail "the folder downloaded is still there"
[[ -f $app/corvane.ini ]] || fail "the settings were lost"
running=$(chain_pids)
[[ $(wc -w <<<"$running") == 1 ]] || fail "expected one program left running, found: $running"
[[ $(readlink "/proc/$running/exe") == "$app/brisolde" ]] ||
  fail "the program left running is $(readlink "/proc/$running/exe"), not the installed one"
[[ $(readlink "/proc/$running/cwd") == "$app" ]] ||
  fail "the installed program runs in $(readlink "/proc/$running/cwd"), not in its folder"
grep -c "Starting the downloaded update" "$log" | grep -qx 1 || fail "expected one download"
echo "PASS: $old -> version $new_version installed in $app; marker and downloaded gone"
