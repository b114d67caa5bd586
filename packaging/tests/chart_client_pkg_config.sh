#!/usr/bin/env bash
# Builds the chart control's sample client against the installed tree with the flags
# pkg-config gives for kvchart, as a program outside the product does, and runs it.
#   chart_client_pkg_config.sh PREFIX LIBDIR CXX SAMPLE WORK
set -euo pipefail
prefix=$1 libdir=$2 cxx=$3 sample=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
# Only the installed tree's pkg-config files, never the system's (an installed package).
export PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig
flags=$(pkg-config --cflags --libs kvchart)
echo "pkg-config kvchart: $flags"
# shellcheck disable=SC2086 # the flags are words
"$cxx" -std=c++20 -o "$work/chart_sample" "$sample" $flags
LD_LIBRARY_PATH=$prefix/$libdir "$work/chart_sample" "$work/pictures"
ls "$work/pictures"
