#!/bin/sh
# Installs the Python package into a fresh prefix with `cmake --install` and
# imports it from there: build directory, cmake, package directory relative
# to the prefix, interpreter.
set -eu
build=$1 cmake=$2 site=$3 python=$4
prefix=$build/python-installed
rm -rf "$prefix"
"$cmake" --install "$build" --component python --prefix "$prefix" > /dev/null
cd "$prefix"
PYTHONPATH="$prefix/$site" "$python" -c '
import sys, aedqds
assert aedqds.__file__ == sys.argv[1] + "/aedqds/__init__.py", aedqds.__file__
assert aedqds.svdvals([3.0, -4.0], [0.0]).tolist() == [4.0, 3.0]
print("imported", aedqds.__file__)
' "$prefix/$site"
# The directory is one the interpreter itself looks in, under its own prefix
# (dist-packages of /usr/local for Debian's).
"$python" -c '
import os, sys
site = sys.argv[1]
assert any(os.path.join(p, site) in sys.path for p in (sys.prefix, os.path.join(sys.prefix, "local"))), (site, sys.path)
' "$site"
