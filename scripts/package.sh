#!/usr/bin/env bash
# Builds the Debian package and checks it: the menu entries and the AppStream metadata as
# they are installed, and lintian on the package. Prints the package's path last.
# Usage: scripts/package.sh [BUILD_DIR]   (default build-package: a release build without
# tests; an existing build folder is packaged as it is configured)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

dir=${1:-build-package}
if [ ! -f "$dir/CMakeCache.txt" ]; then
    # Debian's own compiler and linker flags for packages, with all of its hardening.
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
        LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
        cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKORVEX_BUILD_TESTS=OFF \
        -DKORVEX_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" >/dev/null
rm -f "$dir"/korvex-can-tools_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/korvex-can-tools_*.deb)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net --strict "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null
# Errors fail the check; warnings are printed for the reader.
lintian --fail-on error "$deb" || {
    echo "lintian found errors in $deb" >&2
    exit 1
}
echo "$deb"
