#!/usr/bin/env bash
# Builds the chart control's sample client against the installed tree through the CMake
# package configuration (find_package(kvchart), target kvchart::kvchart), and runs it, with the
# generator and build tool of the build itself (a machine set up by scripts/install-deps has
# Ninja, not necessarily make).
#   chart_client_cmake.sh PREFIX SAMPLE WORK GENERATOR MAKE_PROGRAM
set -euo pipefail
prefix=$1 sample=$2 work=$3 generator=$4 make_program=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
cmake -S "$here/chart_client" -B "$work" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCHART_SAMPLE="$sample" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    >"$work.configure.log" 2>&1 || { cat "$work.configure.log" >&2; exit 1; }
found=$(sed -n 's/^-- kvchart package: //p' "$work.configure.log")
case "$found" in
"$prefix"/*) echo "kvchart package: $found" ;;
*) echo "kvchart was found in '$found', not in $prefix" >&2; exit 1 ;;
esac
cmake --build "$work"
# The installed libraries are found through the build's run path, as CMake sets it up.
"$work/chart_sample" "$work/pictures"
ls "$work/pictures"
