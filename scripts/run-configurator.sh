#!/usr/bin/env bash
# Builds and starts the configurator. With no USB adapter plugged in, the adapter emulator
# starts first; choose the COM port it names. Extra arguments go to the emulator.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
build_targets KorvexConfigPrj korvex-adapter-sim

configurator=build/configurator/KorvexConfigPrj
if adapter_plugged_in; then
    say "Starting the configurator (a USB adapter is plugged in: choose its port)"
    exec "$configurator"
fi
start_emulator 115200 --traffic demo "$@"
say "Starting the configurator: choose COM$EMULATOR_COM and press \"打开串口\""
"$configurator"
