#!/usr/bin/env bash
# What `cmake --install` and the Debian package lay out: the Release folder
# with the program and its modules (and no settings), the desktop
# entry naming the installed program, and a package that puts the release
# under /opt/corvane and the desktop entry under /usr/share.
#
# usage: install_layout.sh <build folder> <cmake> <cpack>
# Exits 0 when every check holds, 1 on the first that fails, 77 (skipped)
# when dpkg-deb or dpkg-shlibdeps is missing.
set -uo pipefail
build=$(realpath -- "${1:?usage: install_layout.sh <build folder> <cmake> <cpack>}") || exit 1
cmake=${2:?} cpack=${3:?}
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
workdir=$(mktemp -d "${TMPDIR:-/tmp}/corvane-install.XXXXXX")
trap 'rm -rf "$workdir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$workdir/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$workdir/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$workdir/install.log")"
[[ -x $prefix/Release/brisolde ]] || fail "no executable Release/brisolde"
[[ -f $prefix/Release/libcorvane_network.so ]] || fail "no network module beside the program"
[[ -f $prefix/Release/libcorvane_formats.so ]] || fail "no file formats module beside the program"
[[ -e $prefix/Release/corvane.ini ]] && fail "the release holds settings"
entry=$prefix/share/applications/corvane.desktop
[[ -f $entry ]] || fail "no desktop entry"
grep -qx "Exec=\"$prefix/Release/brisolde\"" "$entry" || fail "the entry does not start $prefix/Release/brisolde: $(grep Exec "$entry")"
grep -qx 'Type=Application' "$entry" && grep -qx 'Icon=corvane' "$entry" || fail "the entry lacks Type or Icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "the desktop entry is not valid"
fi
# Only the release: what a publisher zips.
"$cmake" --install "$build" --prefix "$workdir/release-only" --component release >/dev/null 2>&1 ||
  fail "installing the release component failed"
[[ $(cd "$workdir/release-only" && find . -mindepth 1 | sort | tr '\n' ' ') == './Release ./Release/brisolde ./Release/libcorvane_formats.so ./Release/libcorvane_network.so ' ]] ||
  fail "the release component holds: $(cd "$workdir/release-only" && find . -mindepth 1 | sort | tr '\n' ' ')"

# The Debian package.
(cd "$workdir" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$workdir/package") \
  >"$workdir/cpack.log" 2>&1 || fail "cpack failed: $(tail -n 20 "$workdir/cpack.log")"
deb=$(ls "$workdir"/package/*.deb 2>/dev/null | head -n 1)
[[ -n $deb ]] || fail "cpack made no .deb"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./opt/corvane/Release/brisolde ./opt/corvane/Release/libcorvane_network.so \
  ./opt/corvane/Release/libcorvane_formats.so \
  ./usr/share/applications/corvane.desktop; do
  grep -qx "$path" <<<"$contents" || fail "the package lacks $path; it holds:"$'\n'"$contents"
done
grep -q '^./opt/corvane/share' <<<"$contents" && fail "the package holds the prefix's own desktop entry"
dpkg-deb -x "$deb" "$workdir/unpacked"
grep -qx 'Exec="/opt/corvane/Release/brisolde"' "$workdir/unpacked/usr/share/applications/corvane.desktop" ||
  fail "the packaged entry does not start /opt/corvane/Release/brisolde"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || fail "the package does not depend on Qt Widgets: $depends"
for library in libzip4 libsodium23; do
  grep -q "$library" <<<"$depends" || fail "the package does not depend on $library (the formats module's): $depends"
done
echo "PASS: Release/ laid out, desktop entry, $(basename -- "$deb") ($depends)"
