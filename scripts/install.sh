#!/usr/bin/env bash
# Builds the Debian package and installs it with apt-get, which pulls in what it depends on.
# Remove it again with: apt-get remove arrays
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release
(cd build-release && cpack -G DEB >/dev/null)
package=$(ls build-release/arrays_*.deb)
if [ "$(id -u)" -eq 0 ]; then
  apt-get install -y "./$package"
else
  sudo apt-get install -y "./$package"
fi
