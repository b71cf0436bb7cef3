#!/usr/bin/env bash
# The folder-to-folder includes of the program's sources: one line per pair of folders, with the number of
# files that make it ("terminal -> serial  7"), then every pair that goes both ways. Exits 1 when there is
# one: the folders are a one-way stack.
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=$(for file in $(find src tools -name '*.cpp' -o -name '*.h'); do
    from=$(basename "$(dirname "$file")")
    grep -ho '^#include "[a-z0-9]*/' "$file" | sed 's/#include "//; s#/##' | sort -u | while read -r to; do
        [ "$from" != "$to" ] && echo "$from $to"
    done
done | sort | uniq -c | awk '{ printf "%-10s -> %-10s %3d\n", $2, $3, $1 }')
echo "$pairs"
both=$(echo "$pairs" | awk '{ seen[$1 " " $3] = 1 } END { for (p in seen) { split(p, f, " "); if ((f[2] " " f[1]) in seen && f[1] < f[2]) print f[1] " <-> " f[2] } }' | sort)
if [ -n "$both" ]; then
    echo "included both ways:"
    echo "$both"
    exit 1
fi
echo "no pair of folders includes each other"
