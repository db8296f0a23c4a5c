#!/bin/sh
# libtvc.so exports its C interface and nothing else: internal C++ symbols would clash with a host's own.
lib=${1:?usage: check_exports.sh libtvc.so}
header=${2:?usage: check_exports.sh libtvc.so tvc.h}
exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ { print $3 }' | sort)
declared=$(sed -n 's/^TVC_API [^(]*[ *]\(Tvc[A-Za-z]*\)(.*/\1/p' "$header" | sort)
if [ "$exported" != "$declared" ]; then
    echo "exported and declared differ:"
    printf '%s\n' "$exported" > /tmp/tvc_exported.$$
    printf '%s\n' "$declared" | diff /tmp/tvc_exported.$$ - || true
    rm -f /tmp/tvc_exported.$$
    exit 1
fi
echo "$(printf '%s\n' "$exported" | wc -l) exports, all declared"
