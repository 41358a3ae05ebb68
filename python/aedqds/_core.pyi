from typing import Any, Iterable, Literal, overload

import numpy as np
import numpy.typing as npt

__version__: str
methods: tuple[str, ...]

Method = Literal["dlasq1", "aggdef1-dqds", "aggdef2-dqds", "aggdef2-dqd", "automatic"]

class ConvergenceError(RuntimeError):
    status: int

@overload
def svdvals(d: npt.ArrayLike, e: npt.ArrayLike, method: Method | str = ..., window: int = ...,
            stats: Literal[False] = ..., threads: int | None = ...) -> npt.NDArray[np.float64]: ...
@overload
def svdvals(d: npt.ArrayLike, e: npt.ArrayLike, method: Method | str = ..., window: int = ...,
            *, stats: Literal[True], threads: int | None = ...
            ) -> tuple[npt.NDArray[np.float64], dict[str, Any]]: ...
@overload
def svdvals(d: npt.ArrayLike, e: npt.ArrayLike, method: Method | str, window: int,
            stats: Literal[True], threads: int | None = ...
            ) -> tuple[npt.NDArray[np.float64], dict[str, Any]]: ...
def svdvals_dense(a: npt.ArrayLike, overwrite_a: bool = ..., check_finite: bool = ...,
                  method: Method | str = ..., window: int = ...,
                  threads: int | None = ...) -> npt.NDArray[np.float32 | np.float64]: ...
def svdvals_many(pairs: Iterable[tuple[npt.ArrayLike, npt.ArrayLike]],
                 method: Method | str = ..., window: int = ...,
                 threads: int | None = ...) -> list[npt.NDArray[np.float64]]: ...
