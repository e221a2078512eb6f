# Sourced by the run scripts, from the project's top folder.

# One line on what the script is about to do, so a first run does not sit silent.
say() {
    echo "==> $*"
}

# Installs what is missing and builds the given targets on every core, showing the progress.
build_targets() {
    say "Checking the packages the build needs"
    ./scripts/install-deps.sh
    say "Configuring the build in build/"
    cmake -S . -B build >/dev/null
    local jobs
    jobs=$(nproc 2>/dev/null || echo 2)
    say "Building $* with $jobs parallel jobs (the first build takes a few minutes)"
    cmake --build build --parallel "$jobs" --target "$@"
}

# Starts the adapter emulator in the background and stops it when the calling script ends.
# After start_emulator BAUD [options...], EMULATOR_COM holds its port number.
start_emulator() {
    local baud=$1
    shift
    say "No USB adapter found: starting the adapter emulator at $baud baud"
    EMULATOR_ANNOUNCE=$(mktemp)
    ./build/tools/adapter_sim/korvex-adapter-sim --baud "$baud" "$@" >"$EMULATOR_ANNOUNCE" &
    EMULATOR_PID=$!
    trap stop_emulator EXIT
    trap 'exit 130' INT TERM
    for _ in $(seq 100); do
        grep -q ' COM[0-9]* ' "$EMULATOR_ANNOUNCE" && break
        kill -0 "$EMULATOR_PID" 2>/dev/null || { echo "the adapter emulator did not start" >&2; exit 1; }
        sleep 0.05
    done
    cat "$EMULATOR_ANNOUNCE"
    EMULATOR_COM=$(sed -n 's/^korvex-adapter-sim: COM\([0-9][0-9]*\) .*/\1/p' "$EMULATOR_ANNOUNCE")
    [ -n "$EMULATOR_COM" ] || { echo "the adapter emulator named no port" >&2; exit 1; }
}

stop_emulator() {
    kill "$EMULATOR_PID" 2>/dev/null || true
    wait "$EMULATOR_PID" 2>/dev/null || true
    rm -f "$EMULATOR_ANNOUNCE"
}

adapter_plugged_in() {
    compgen -G "/dev/ttyUSB*" >/dev/null || compgen -G "/dev/ttyACM*" >/dev/null
}
