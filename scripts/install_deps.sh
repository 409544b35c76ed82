#!/usr/bin/env bash
# Installs the Debian packages needed to build and run Corvane; with --test,
# also the extras the test suite needs (--fuzz and --bench: see below); with --fonts, the tools that cut the
# embedded fonts again (scripts/subset_fonts.sh; not needed for a build, the
# cut fonts are kept in data/fonts); with --icon, the SVG renderer that
# scripts/render_icon.sh uses. Installs only what is missing.
# --list prints the packages asked for, one a line, and installs nothing.
set -euo pipefail

build_pkgs=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libzip-dev libsodium-dev
  libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev
  libfontconfig-dev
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
# The export test has openpyxl read the written workbook.
test_pkgs+=(python3-openpyxl)
# python3-munkres first: it satisfies fonttools' "scipy | munkres", so apt
# does not bring scipy and its dependencies along.
font_pkgs=(python3-munkres python3-fonttools fonts-roboto fonts-material-design-icons-iconfont)
icon_pkgs=(librsvg2-bin)

want=("${build_pkgs[@]}")
list_only=false
for arg in "$@"; do
  case $arg in
    --test) want+=("${test_pkgs[@]}") ;;
    --fonts) want+=("${font_pkgs[@]}") ;;
    --icon) want+=("${icon_pkgs[@]}") ;;
    --fuzz) want+=("${fuzz_pkgs[@]}") ;;
    --bench) want+=("${bench_pkgs[@]}") ;;
    --list) list_only=true ;;
    *) echo "usage: $0 [--test] [--fuzz] [--bench] [--fonts] [--icon] [--list]" >&2; exit 2 ;;
  esac
done

if $list_only; then
  printf '%s\n' "${want[@]}"
  exit 0
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

sudo_cmd=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null 2>&1; then
    cat >&2 <<EOF
Installing packages needs administrator rights, and sudo is not installed here.
Run this script as root once, then build as yourself:

  su -c 'bash $(realpath "$0") $*'

(or, as root: apt-get install --no-install-recommends ${missing[*]})
EOF
    exit 1
  fi
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
