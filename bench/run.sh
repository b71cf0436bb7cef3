#!/usr/bin/env bash
# Builds the door and the benchmark in build-bench (Release) and prints one table of figures, each beside
# the reference measured in the same run. Arguments go to trovbench (--quick for a short trial run).
set -euo pipefail
cd "$(dirname "$0")/.."
for program in sz sb sx rz rb rx; do
  command -v "$program" > /dev/null || { echo "bench: $program is missing (Debian's lrzsz; scripts/install-deps.sh)" >&2; exit 1; }
done
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTROVANDER_TESTS=OFF > /dev/null
cmake --build build-bench --target trovbench -j"$(nproc)" > /dev/null
exec build-bench/bench/trovbench "$@"
