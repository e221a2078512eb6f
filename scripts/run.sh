#!/usr/bin/env bash
# Builds and starts the debugger. With no USB adapter plugged in, the adapter emulator starts
# first with demo traffic, and the debugger's serial settings point at it, so "打开串口" shows
# frames at once. Extra arguments go to the emulator (see its --help).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
build_targets KorvexDebug korvex-adapter-sim

debugger=build/debugger/KorvexDebug
if adapter_plugged_in; then
    say "Starting the debugger (a USB adapter is plugged in: choose its port in the serial settings)"
    exec "$debugger"
fi

# The emulator speaks the Korvex protocol unless told "--protocol slcan"; the debugger is set to
# the same kind.
kind=Korvex
previous=""
for argument in "$@"; do
    case "$previous $argument" in
        "--protocol slcan" | *" --protocol=slcan") kind=slcan ;;
    esac
    previous=$argument
done

baud=115200
start_emulator "$baud" --traffic demo "$@"
# The store is made from the same template the debugger carries, then told about the port. A
# store of an older debugger gets the adapter columns here as the debugger would add them.
store=build/debugger/data.mdb
[ -f "$store" ] || cp build/debugger/resources/store_template.mdb "$store"
for column in AdapterKind CanBitRate; do
    sqlite3 "$store" "SELECT $column FROM KXConfig LIMIT 0" 2>/dev/null ||
        sqlite3 "$store" "ALTER TABLE KXConfig ADD COLUMN $column TEXT"
done
sqlite3 "$store" "UPDATE KXConfig SET COM='$EMULATOR_COM', BaudRate='$baud', AdapterKind='$kind', \
CanBitRate=COALESCE(CanBitRate, '500000')"
say "Starting the debugger on COM$EMULATOR_COM ($kind) at $baud baud; press \"打开串口\" to see the frames"
"$debugger"
