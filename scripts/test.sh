#!/usr/bin/env bash
# Builds Corvane and runs every test (installing what is missing first).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh --test
ctest --test-dir build --output-on-failure --parallel 2 --timeout 300
