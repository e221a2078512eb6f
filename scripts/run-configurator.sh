#!/usr/bin/env bash
# Builds and starts the configurator. Start ./scripts/run.sh first to have an adapter emulator.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target KorvexConfigPrj >/dev/null
exec ./build/configurator/KorvexConfigPrj "$@"
