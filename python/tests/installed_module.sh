#!/bin/sh
# Installs the Python module into a fresh prefix with `cmake --install` and
# imports it from there: build directory, cmake, module directory relative
# to the prefix, interpreter.
set -eu
build=$1 cmake=$2 site=$3 python=$4
prefix=$build/python-installed
rm -rf "$prefix"
"$cmake" --install "$build" --component python --prefix "$prefix" > /dev/null
cd "$prefix"
PYTHONPATH="$prefix/$site" "$python" -c '
import sys, aedqds
assert aedqds.__file__.startswith(sys.argv[1] + "/"), aedqds.__file__
assert aedqds.svdvals([3.0, -4.0], [0.0]).tolist() == [4.0, 3.0]
print("imported", aedqds.__file__)
' "$prefix/$site"
