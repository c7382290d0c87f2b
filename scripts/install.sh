#!/usr/bin/env bash
# Builds the Debian package and installs it with apt-get, which pulls in what it depends on.
# Remove it again with: apt-get remove arrays
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
scripts/setup.sh run
# The program alone: building the package needs neither the tests nor the benchmarks.
cmake --preset package >/dev/null
cmake --build --preset package
(cd build-package && cpack -G DEB >/dev/null)
package=$(ls build-package/arrays_*.deb)
as_root "installing $package" apt-get install -y "./$package"
