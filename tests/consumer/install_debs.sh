#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# install_debs.sh DEBS ROOT: dpkg installs libdpslave1, libdpslave-dev and dpslave-tools from DEBS
# into the empty root ROOT, with a database of its own (the host's packages they depend on are
# not in it, so dependencies are not checked), as apt-get would on a system.
set -eu
debs=$1
root=$2
rm -rf "$root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
arch=$(dpkg --print-architecture)
dpkg --root="$root" --log=/dev/null --force-not-root --force-depends --force-script-chrootless \
  --install "$debs"/libdpslave1_*_"$arch".deb "$debs"/libdpslave-dev_*_"$arch".deb \
  "$debs"/dpslave-tools_*_"$arch".deb
dpkg --root="$root" --list 'libdpslave*' 'dpslave-tools' | grep '^ii'
