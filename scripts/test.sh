#!/usr/bin/env bash
# Builds Corvane and runs every test (installing what is missing first).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh --test
ctest --test-dir build --output-on-failure --parallel 2 --timeout 300

# The core library and its tests must build and run without QtWidgets.
cmake -S . -B build/core-only -G Ninja -DCORVANE_BUILD_UI=OFF >/dev/null
cmake --build build/core-only --target corvane_core \
  $(cd tests/core && ls test_*.cpp | sed 's/^/core_/; s/\.cpp$//')
env -u DISPLAY ctest --test-dir build/core-only -L core --output-on-failure --parallel 2
