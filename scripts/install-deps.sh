#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent, and quiet when all is present.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    qt6-base-dev qt6-svg-dev libqt6sql6-sqlite sqlite3 libqcustomplot-dev
    fonts-noto-cjk qt6-translations-l10n zlib1g-dev libdeflate-dev
    dpkg-dev file desktop-file-utils appstream lintian
    python3-can  # other tools' capture files, for the interoperability tests
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
