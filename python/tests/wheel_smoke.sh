#!/bin/sh
# Builds the wheel as a user would (PEP 517, no isolation: only Debian's
# packages), installs it into a fresh venv and runs it from outside the
# source tree: source directory, build directory, interpreter, the CMake
# project's version.
set -eu
src=$1 build=$2 python=$3 version=$4
work=$build/python-wheel
rm -rf "$work/dist" "$work/venv"
mkdir -p "$work"
# The wheel's own CMake tree stays between runs, so that a rerun compiles
# only what changed.
if ! AEDQDS_CMAKE_BUILD_DIR="$work/cmake" "$python" -m build --wheel --no-isolation \
     --outdir "$work/dist" "$src" > "$work/build.log" 2>&1; then
  cat "$work/build.log"
  exit 1
fi
"$python" -m venv --system-site-packages --without-pip "$work/venv"
"$work/venv/bin/python" -m pip install -q --no-index --no-deps "$work"/dist/aedqds-*.whl
cd "$work"
"$work/venv/bin/python" - "$work/venv" "$version" <<'PY'
import importlib.metadata, pathlib, sys
import numpy as np
import aedqds
venv, version = sys.argv[1:]
where = pathlib.Path(aedqds.__file__).parent
assert str(where).startswith(venv + "/"), where
assert aedqds.__version__ == importlib.metadata.version("aedqds") == version
assert (where / "py.typed").exists() and (where / "_core.pyi").exists()
s = aedqds.svdvals(np.array([[3.0, -4.0], [1.0, 2.0]]), np.array([[0.0], [0.0]]))
assert s.tolist() == [[4.0, 3.0], [2.0, 1.0]], s
assert aedqds.svdvals_dense(np.eye(3, dtype=np.float32) * 2).tolist() == [2.0] * 3
assert aedqds.svdvals_dense(np.eye(2, dtype=np.float32)).dtype == np.float32
print("wheel", version, "installed and imported from", where)
PY
