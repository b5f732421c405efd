#!/usr/bin/env bash
# Armaton's one entry point for building, running and testing.
#   ./dev.sh run    build the program and start it
#   ./dev.sh test   build everything and run every test (what CI runs)
#   ./dev.sh bench  build and run the benchmarks (bench/run.sh; not part of test)
#   ./dev.sh package  build the Debian package, build-package/armaton_<version>_amd64.deb
# Each installs the Debian packages it needs first when any is missing.
set -euo pipefail
cd "$(dirname "$0")"

JOBS=$(nproc 2>/dev/null || echo 2)

configure_and_build() {  # build dir, then extra cmake arguments
    local dir=$1; shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS"
}

# The tests start an X server for each test process themselves (tests/support/own-x-server.sh,
# the end-to-end harness); ctest runs with DISPLAY unset, so none can reach the developer's
# screen. Only the valgrind stage runs test binaries directly, and the view's tests among them
# open a display ("Can't open display" without one): that stage gets a server of its own here.
under_xvfb() {
    xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp -noreset" "$@"
}

case "${1:-}" in
    run)
        bash tools/install-deps.sh run
        configure_and_build build -DARMATON_TESTS=OFF
        cd build/bin && exec ./armaton
        ;;
    test)
        bash tools/install-deps.sh test
        # Two builds: the plain one users get, and one with AddressSanitizer, LeakSanitizer and
        # UndefinedBehaviorSanitizer. Both are unity builds (a few sources compiled as one),
        # and the plain one keeps line tables only (-g1), enough for a backtrace or valgrind to
        # name file and line: together half the compile time, which two cores feel most.
        configure_and_build build-test -DARMATON_WERROR=ON -DCMAKE_UNITY_BUILD=ON \
            -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
        configure_and_build build-asan -DARMATON_WERROR=ON -DARMATON_SANITIZE=ON -DCMAKE_UNITY_BUILD=ON
        # Each test runs once. Under the sanitizers, where any report fails the test it comes
        # from: every unit and command-line test. On the plain build: what is about the program
        # as a user has it (its windows driven end to end and the long run, the package, the
        # Slurm cluster, the exports' validator, the layers and manual pages; labelled so), and
        # whatever the sanitizer build had to skip (memory limits, billions of lines).
        # A test that fails once fails the run: the tests wait for events, never for a time,
        # so a failure is a fault to find, not a stall to absorb.
        plain_only='^(e2e|packaging|slurm|plain)$'
        # __tls_get_addr is not intercepted: the sanitizers' record of the GL driver's dynamic
        # thread-local storage goes wrong on this glibc, and LeakSanitizer's tracer then crashes
        # at exit ("Tracer caught signal 11"), whatever the test did.
        ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0 \
        LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            env -u DISPLAY ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 300 \
                -LE "$plain_only" | tee build-asan/ctest.log
        plain=$({ env -u DISPLAY ctest --test-dir build-test -N -L "$plain_only" | sed -n 's/^ *Test *#[0-9]*: //p'
                  sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' build-asan/ctest.log; } | sort -u | paste -sd'|')
        env -u DISPLAY ctest --test-dir build-test --output-on-failure -j "$JOBS" --timeout 300 -R "^($plain)\$"
        under_xvfb bash tests/sanitizers/valgrind.sh build-test
        bash fuzz/run.sh
        ;;
    bench)
        exec bash bench/run.sh
        ;;
    package)
        bash tools/install-deps.sh package
        # Built with the flags Debian builds its own packages with, hardening included.
        export DEB_BUILD_MAINT_OPTIONS=hardening=+all
        configure_and_build build-package -DCMAKE_BUILD_TYPE=Release -DARMATON_TESTS=OFF \
            -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
            -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
        (cd build-package && cpack -G DEB)
        ;;
    *)
        echo "usage: $0 run|test|bench|package" >&2
        exit 2
        ;;
esac
