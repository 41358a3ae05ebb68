"""The package as Python tools see it: its version is the CMake project's,
its stubs give every function's real signature."""

import ast
import inspect
import pathlib
import re

import aedqds
import aedqds.dask

SOURCE = pathlib.Path(__file__).resolve().parents[2]


def test_version_is_the_cmake_projects():
    cmake = (SOURCE / "CMakeLists.txt").read_text()
    assert aedqds.__version__ == re.search(r"project\(aedqds VERSION ([0-9.]+)", cmake).group(1)


def stub_signatures(path):
    """name -> parameter names of each function in a stub (of an overloaded
    one, the last overload's)."""
    out = {}
    for node in ast.parse(path.read_text()).body:
        if isinstance(node, ast.FunctionDef):
            args = node.args
            names = [a.arg for a in args.args + args.kwonlyargs]
            out[node.name] = names
    return out


def test_stubs_have_the_real_signatures():
    package = pathlib.Path(aedqds.__file__).parent
    assert (package / "py.typed").exists()
    stubs = stub_signatures(package / "_core.pyi")
    for name in ("svdvals", "svdvals_dense", "svdvals_many"):
        real = list(inspect.signature(getattr(aedqds, name)).parameters)
        assert stubs[name] == real, name
    for name in aedqds.dask.__all__:  # typed in place
        hints = getattr(aedqds.dask, name).__annotations__
        assert "return" in hints and set(hints) - {"return"} == \
            set(inspect.signature(getattr(aedqds.dask, name)).parameters), name
