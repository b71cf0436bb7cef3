#!/usr/bin/env bash
# Installs what is needed, builds Trovander and runs all its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j4 < /dev/null
