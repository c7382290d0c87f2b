#!/usr/bin/env bash
# Builds the Debian package (scripts/build-deb.sh: dpkg-buildpackage in build-deb/) and installs
# it with apt-get, which pulls in what it depends on and recommends.
# Remove it again with: apt-get remove arrays
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
scripts/setup.sh run
package=$(scripts/build-deb.sh | tail -n 1)
echo "built $package"
as_root "installing $package" apt-get install -y "$package"
