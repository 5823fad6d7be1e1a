#!/usr/bin/env bash
# Builds the Debian package from a configured and built build folder (B, $KV_BUILD_DIR or the
# first argument) and checks it: lintian reports no errors, the dependencies were computed from
# the linked libraries, and apt could install it on this system. The package lands in the build
# folder as kelvora_<version>_<architecture>.deb.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${KV_BUILD_DIR:-$top/B}}
cd "$build"
rm -f kelvora_*.deb
cpack -G DEB > cpack.log || { cat cpack.log; exit 1; }
deb=$(ls kelvora_*.deb)
# Errors fail the check; warnings are shown for the record.
lintian --fail-on error "$deb"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in
    *libqt6webenginewidgets6*libc6*|*libc6*libqt6webenginewidgets6*) ;;
    *) echo "the dependencies were not computed from the linked libraries" >&2; exit 1 ;;
esac
# Resolves the package's dependencies as an installation would, without installing anything.
apt-get install --simulate -qq "./$deb" > /dev/null
echo "$build/$deb"
