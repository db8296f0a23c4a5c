#!/usr/bin/env bash
# The capture library's tests under AddressSanitizer and ThreadSanitizer, each in its own build folder.
# Exits non-zero when a build fails, a test fails or a sanitizer reports.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
targets=(framecap_unit_tests framecap_interface_tests framecap_capture_tests framecap_stress_tests)
status=0

run_suite() {
    local kind=$1 build=$2
    echo "-- framecap under ${kind} sanitizer (${build})"
    if ! cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLIDORA_SANITIZE="$kind" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >"$build.configure.log" 2>&1; then
        cat "$build.configure.log"
        return 1
    fi
    if ! cmake --build "$build" --target "${targets[@]}" -j2 >"$build.build.log" 2>&1; then
        tail -50 "$build.build.log"
        return 1
    fi
    local failed=0
    for t in "${targets[@]}"; do
        echo "   $t"
        if ! timeout 300 "$build/bin/$t" --gtest_brief=1; then
            echo "   FAILED: $t under $kind"
            failed=1
        fi
    done
    return $failed
}

export FRAMECAP_STRESS_SECONDS=${FRAMECAP_STRESS_SECONDS:-8}
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1 \
    run_suite address "$top/build-asan" || status=1
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    run_suite thread "$top/build-tsan" || status=1
exit $status
