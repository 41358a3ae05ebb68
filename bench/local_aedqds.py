"""aedqds for the benchmarks: from PYTHONPATH, else from build/python of
this tree, which is then put on PYTHONPATH too, for the processes they
start."""

import os
import pathlib
import sys

try:
    import aedqds
except ImportError:
    build = str(pathlib.Path(__file__).resolve().parent.parent / "build" / "python")
    sys.path.insert(0, build)
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [build, os.environ.get("PYTHONPATH")]))
    import aedqds

__all__ = ["aedqds"]
