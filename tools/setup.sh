#!/bin/sh
# Installs the Debian packages the build needs, when any is missing.
set -e
pkgs="make g++ cmake liblapack-dev libblas-dev libgtest-dev clang libclang-rt-14-dev libcli11-dev
  python3-matplotlib libbenchmark-dev pybind11-dev python3-dev python3-numpy python3-scipy
  python3-pytest libgfortran-12-dev pkg-config python3-pip python3-venv python3-setuptools
  python3-wheel python3-build python3-dask python3-distributed"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages:$missing. Install them with:"
  echo "  sudo apt-get update && sudo apt-get install -y$missing"
  exit 1
fi
echo "Installing:$missing"
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
