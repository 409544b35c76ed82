#!/usr/bin/env bash
# Installs the Debian packages needed to build and run Corvane, and, with
# --test, the extras the test suite needs. Installs only what is missing.
set -euo pipefail

build_pkgs=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libzip-dev libxlsxwriter-dev libsodium-dev
  libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev
  libfontconfig-dev fonts-roboto fonts-material-design-icons-iconfont python3-fonttools
)
test_pkgs=(xvfb xauth xdotool x11-utils dbus-daemon)
# Spreadsheet engine: --fuzz for scripts/build_fuzzer.sh, --bench for the import
# and export benches (openpyxl as the peer, LibreOffice to make the large files).
fuzz_pkgs=(clang-14 libclang-rt-14-dev)
bench_pkgs=(python3-openpyxl libreoffice-calc-nogui)
# The server's deployment test and load step.
test_pkgs+=(nginx-light openssl curl wrk)
# The update tests' local HTTPS publisher, the update bench's baseline, and the
# Debian package (cpack -G DEB runs dpkg-shlibdeps and dpkg-deb).
test_pkgs+=(python3 openssl curl unzip dpkg-dev)

want=("${build_pkgs[@]}")
[[ ${1:-} == --test ]] && want+=("${test_pkgs[@]}")
[[ ${1:-} == --fuzz ]] && want+=("${fuzz_pkgs[@]}")
[[ ${1:-} == --bench ]] && want+=("${bench_pkgs[@]}")

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
((EUID != 0)) && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
