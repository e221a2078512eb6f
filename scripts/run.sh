#!/usr/bin/env bash
# Builds what is needed and starts the adapter emulator with demo traffic on a COM port link.
# Extra arguments go to the emulator (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target korvex-adapter-sim >/dev/null
exec ./build/tools/adapter_sim/korvex-adapter-sim --traffic demo "$@"
