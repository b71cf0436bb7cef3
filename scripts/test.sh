#!/usr/bin/env bash
# Installs what is needed, builds Trovander and runs all its tests: the normal build, then the whole suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure -j4 < /dev/null)

# Every process the tests start (the door, dsz, the tests themselves) reports to its own file, so a
# finding in a child is seen even where its test only looks at the screen. faketime preloads its library
# ahead of the sanitizer's runtime, which is harmless for the time functions it replaces.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVANDER_SANITIZE=ON > /dev/null
cmake --build build-asan -j"$(nproc)"
reports=$root/build-asan/sanitizer-reports
rm -rf "$reports" && mkdir -p "$reports"
export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
asan_status=0
(cd build-asan && ctest --output-on-failure -j4 < /dev/null) || asan_status=$?
unset ASAN_OPTIONS UBSAN_OPTIONS
if compgen -G "$reports/*" > /dev/null; then
  echo "sanitizer reports:"
  cat "$reports"/*
  exit 1
fi
[ "$asan_status" -eq 0 ] || exit "$asan_status"

# The fuzz targets replay their corpora and fuzz a few seconds more each.
CXX=clang++-14 cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build-fuzz -j"$(nproc)"
(cd build-fuzz && ctest --output-on-failure -j"$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))" < /dev/null)
