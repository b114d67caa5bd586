#!/usr/bin/env bash
# Installs the build tree into a scratch prefix, as a packager does, and checks the layout a
# Debian package takes as it is. The other install tests use that prefix.
#   install_tree.sh BUILD_DIR PREFIX LIBDIR COMPONENTDIR
set -euo pipefail
build=$1 prefix=$2 libdir=$3 components=$4

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
soname() {
    readelf -d "$1" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p'
}

# Libraries other programs link: versioned, the link-time name a link to the SONAME.
for name in libkvchart libbrimvale-platform; do
    library=$prefix/$libdir/$name.so
    [ -L "$library" ] || { fail "$library is missing or no link"; continue; }
    [ "$(soname "$library")" = "$name.so.1" ] || fail "$library has SONAME '$(soname "$library")', not $name.so.1"
    [ -e "$prefix/$libdir/$name.so.1" ] || fail "$name.so.1 is missing"
done
# Component libraries only the object runtime loads: in the private folder, nowhere else.
for name in libreportcfg.so liblogparser.so; do
    [ -f "$prefix/$components/$name" ] || fail "$name is not in $components"
    [ ! -e "$prefix/$libdir/$name" ] || fail "$name lies in the public library folder"
done
[ -z "$(find "$prefix/$libdir" -maxdepth 1 -name 'libplatform*')" ] || fail "a library is called libplatform"
# Every program has its manual page, compressed as Debian wants it, and man reads it without
# a warning.
for program in "$prefix"/bin/*; do
    name=$(basename "$program")
    page=$prefix/share/man/man1/$name.1.gz
    if [ ! -f "$page" ]; then
        fail "no manual page for $name"
    elif ! warnings=$(LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null) || [ -n "$warnings" ]; then
        fail "manual page of $name: $warnings"
    fi
done
for file in share/applications/quorvik.desktop share/icons/hicolor/scalable/apps/quorvik.svg \
    share/doc/brimvale/copyright share/brimvale/Profiles.xsd share/brimvale/report_templates.xml \
    "$libdir/pkgconfig/kvchart.pc" "$libdir/pkgconfig/brimvale-platform.pc" \
    "$libdir/cmake/kvchart/kvchartConfig.cmake" include/brimvale/kvchart/kvchart.h; do
    [ -s "$prefix/$file" ] || fail "$file is missing"
done
if command -v desktop-file-validate >/dev/null; then
    said=$(desktop-file-validate "$prefix/share/applications/quorvik.desktop" 2>&1) || fail "desktop entry: $said"
    [ -z "$said" ] || fail "desktop entry: $said"
fi
# No folder of a generic name straight in the system's include folder.
for folder in "$prefix"/include/*; do
    [ "$(basename "$folder")" = brimvale ] || fail "include/$(basename "$folder") is outside include/brimvale"
done
[ "$failures" -eq 0 ] || exit 1
echo "installed tree in $prefix is complete"
