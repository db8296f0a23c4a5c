#!/bin/sh
# The library exports exactly the functions its public header declares, and nothing else.
# Usage: check_exports.sh LIBRARY HEADER
set -eu
lib=$1
header=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A declaration starts with FRAMECAP_API; the name is the last word before its opening parenthesis.
sed -n 's/^FRAMECAP_API[^(]*[ *]\([A-Za-z_][A-Za-z0-9_]*\) *(.*/\1/p' "$header" | sort -u >"$tmp/declared"
nm -D --defined-only "$lib" | awk 'NF >= 3 {print $3}' | sort -u >"$tmp/exported"
echo "declared: $(wc -l <"$tmp/declared"), exported: $(wc -l <"$tmp/exported")"
if [ ! -s "$tmp/declared" ]; then
    echo "no declarations found in $header" >&2
    exit 1
fi
status=0
missing=$(comm -23 "$tmp/declared" "$tmp/exported")
extra=$(comm -13 "$tmp/declared" "$tmp/exported")
if [ -n "$missing" ]; then
    echo "declared but not exported:" $missing >&2
    status=1
fi
if [ -n "$extra" ]; then
    echo "exported but not declared:" $extra >&2
    status=1
fi
exit $status
