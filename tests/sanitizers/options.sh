# The sanitizer builds and runs, sourced by scripts/test and .ci/run.

# tavro_sanitizer_build TOP BUILD asan|tsan JOBS [TARGET]...: configures BUILD once with that
# sanitizer and builds the targets (all when none is named).
tavro_sanitizer_build() {
    local top=$1 build=$2 kind=$3 jobs=$4 option
    shift 4
    case "$kind" in
        asan) option=-DTAVRO_SANITIZE=ON ;;
        tsan) option=-DTAVRO_SANITIZE_THREAD=ON ;;
        *) echo "tavro_sanitizer_build: asan or tsan, not $kind" >&2; return 2 ;;
    esac
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$option" \
            ${TAVRO_PCH:+-DTAVRO_PCH=$TAVRO_PCH} \
            ${TAVRO_DEBUG_INFO:+-DTAVRO_DEBUG_INFO=$TAVRO_DEBUG_INFO} || return 1
    fi
    cmake --build "$build" --parallel "$jobs" ${1:+--target "$@"}
}

# tavro_sanitizer_env TOP asan|tsan: the run-time options of that sanitizer, exported. A report
# ends the program with a failure; the suppressions name what lies wholly in Qt or the system.
tavro_sanitizer_env() {
    local supp=$1/tests/sanitizers
    case "$2" in
        asan)
            export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:check_initialization_order=1
            export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
            export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp
            # Mesa's GLX driver, unloaded before the leak check, leaves blocks no suppression can
            # name (lsan.supp); the X11 tests draw their Qt Quick scenes in software anyway.
            export QT_XCB_GL_INTEGRATION=none
            ;;
        tsan)
            export TSAN_OPTIONS=suppressions=$supp/tsan.supp:print_suppressions=0:halt_on_error=0:second_deadlock_stack=1
            # Mesa's software GL driver hands work to its own threads on futexes the sanitizer
            # does not see; the X11 tests draw their Qt Quick scenes in software, as above.
            export QT_XCB_GL_INTEGRATION=none
            # GLib's slice allocator shares its pages among threads under its own futex lock,
            # unseen: a page made by one thread looked freed unordered by another.
            export G_SLICE=always-malloc
            ;;
    esac
}

# tavro_sanitizer_tests BUILD SET...: a ctest -R expression naming every test of the sets.
tavro_sanitizer_tests() {
    local build=$1
    shift
    local names
    names=$(for set in "$@"; do cat "$build/$set.tests"; done | grep -v '^$' | sort -u | paste -sd '|')
    echo "^($names)\$"
}
