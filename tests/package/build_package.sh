#!/bin/sh
# Makes the Debian package from the build tree into OUTPUT_FOLDER (emptied first) and checks it with
# lintian: any error fails. Usage: build_package.sh CPACK_CONFIG OUTPUT_FOLDER
set -eu
config=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
cpack --config "$config" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
rm -rf "$out/_CPack_Packages"
set -- "$out"/*.deb
[ "$#" -eq 1 ] && [ -f "$1" ] || { echo "expected one package in $out, found: $*"; exit 1; }
echo "package: $1"
dpkg-deb --field "$1" Package Version Depends
# Warnings are shown; errors fail the build of the package.
lintian --fail-on error "$1"
