#!/usr/bin/env bash
# Builds everything and runs every test: the tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, short fuzzing runs of
# the frame decoder, the capture reader and the DBC reader, the plain build (warnings as errors,
# benchmarks built too), and last the Debian package made from it and checked.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${KORVEX_FUZZ_SECONDS:-30}

# Four builds of one tree: a compiler cache lets a rerun on the same machine (another clone of
# the same tree included) skip what is unchanged. Paths are taken relative to the tree, and the
# build folder is left out of the hash: with debug information ccache would otherwise key every
# object on the clone's own path, and a fresh clone would miss everything. The four builds need
# more room than ccache's default 5 GB.
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
    export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

configure() {  # dir, extra cmake args...
    local dir=$1
    shift
    cmake -S . -B "$dir" -DKORVEX_WERROR=ON "${launcher[@]}" "$@" >/dev/null
}


echo "== address and undefined-behaviour sanitizers"
configure build-asan -G Ninja -DKORVEX_SANITIZE=address,undefined -DKORVEX_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --no-tests=error --output-on-failure -j "$jobs"

# The link, the emulator and the sending thread: Qt's own libraries are not built for TSan, so
# only test programs whose threads run our code (Qt's containers at most) are built and run.
echo "== thread sanitizer (threaded tests)"
configure build-tsan -G Ninja -DKORVEX_SANITIZE=thread -DKORVEX_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target link_tests adapter_sim_tests send_thread_tests
# Without address-space randomisation TSan runs whatever the kernel's mmap entropy.
TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R \
    ctest --test-dir build-tsan --no-tests=error --output-on-failure -L threaded -j "$jobs"

echo "== fuzzing the frame decoder, the capture reader and the DBC reader for ${fuzz_seconds}s each"
configure build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKORVEX_FUZZ=ON -DKORVEX_BUILD_BENCH=OFF
cmake --build build-fuzz -j "$jobs" --target frame_decoder_fuzz capture_reader_fuzz \
    dbc_reader_fuzz
for fuzzer in link/frame_decoder_fuzz capture/capture_reader_fuzz dbc/dbc_reader_fuzz; do
    corpus=$(mktemp -d)
    trap 'rm -rf "$corpus"' EXIT
    if ! "./build-fuzz/tests/$fuzzer" -max_total_time="$fuzz_seconds" \
        "$corpus" >"$corpus.log" 2>&1; then
        cat "$corpus.log"
        exit 1
    fi
    grep -E '^Done' "$corpus.log"
    rm -rf "$corpus" "$corpus.log"
done

# CMake's default generator, as users and packagers build; a folder made earlier keeps the
# generator it was made with.
echo "== build and test"
configure build
cmake --build build -j "$jobs"
ctest --test-dir build --no-tests=error --output-on-failure -j "$jobs"

echo "== package: menu entries, metadata and lintian"
./scripts/package.sh build
