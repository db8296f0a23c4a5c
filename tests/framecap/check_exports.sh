#!/bin/sh
# The library exports exactly the 81 Grab functions and nothing else.
set -eu
lib=$1
symbols=$(nm -D --defined-only "$lib" | awk '{print $3}')
grab=$(printf '%s\n' "$symbols" | grep -c '^Grab' || true)
other=$(printf '%s\n' "$symbols" | grep -v '^Grab' | grep -c . || true)
echo "Grab exports: $grab, others: $other"
[ "$grab" -eq 81 ] && [ "$other" -eq 0 ]
