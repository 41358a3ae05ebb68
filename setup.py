"""Builds the extension module aedqds._core with the project's CMake build
and puts it into the package (the metadata is in pyproject.toml).

AEDQDS_CMAKE_BUILD_DIR names a build tree to use (configured or not, its
options kept; the default is one of its own under build-python/, without
the tests); CMAKE_BUILD_PARALLEL_LEVEL the compile jobs."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
BUILD_BASE = ROOT / "build-python"


def cmake_version():
    """The version of the CMake project, the one source of it."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(aedqds\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        given = os.environ.get("AEDQDS_CMAKE_BUILD_DIR")
        tree = Path(given or BUILD_BASE / "cmake").resolve()
        # A tree of its own needs no tests (nor GoogleTest); a given one keeps
        # its options.
        tests = [] if given else ["-DAEDQDS_TESTS=OFF"]
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(tree), "-DCMAKE_BUILD_TYPE=Release",
                        f"-DPython3_EXECUTABLE={sys.executable}"] + tests, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(tree), "--target", "aedqds_python", "-j", jobs],
                       check=True)
        built = sorted((tree / "python" / "aedqds").glob("_core*.so"))
        if len(built) != 1:
            sys.exit(f"expected one extension module in {tree}/python/aedqds, found {built}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(built[0], target)


BUILD_BASE.mkdir(exist_ok=True)
setup(
    version=cmake_version(),
    ext_modules=[Extension("aedqds._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(BUILD_BASE)}, "egg_info": {"egg_base": str(BUILD_BASE)}},
)
