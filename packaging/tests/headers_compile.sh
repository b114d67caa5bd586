#!/usr/bin/env bash
# Compiles each installed public header alone, with nothing but the installed include folder,
# so that a header that needs another one it does not include (or one that is not installed)
# fails here rather than in a client's build.
#   headers_compile.sh PREFIX CXX
set -euo pipefail
prefix=$1 cxx=$2
include=$prefix/include/brimvale
[ -d "$include" ] || { echo "no installed headers in $include" >&2; exit 1; }

compile_alone() { # header, relative to the include folder
    if ! said=$(printf '#include <%s>\n' "$1" | "$cxx" -std=c++20 -fsyntax-only -Wall -I"$include" -x c++ - 2>&1); then
        printf 'FAIL: %s does not compile alone:\n%s\n' "$1" "$said"
    fi
}
export -f compile_alone
export include cxx
headers=$(cd "$include" && find . -name '*.h' | sed 's|^\./||' | sort)
count=$(wc -l <<<"$headers")
failed=$(xargs -P "$(nproc)" -I{} bash -c 'compile_alone "$1"' _ {} <<<"$headers")
if [ -n "$failed" ]; then
    echo "$failed" >&2
    exit 1
fi
echo "$count installed headers compile alone"
