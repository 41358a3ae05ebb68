// The reduction of a dense matrix to bidiagonal form, stoppable.
#pragma once

#include <atomic>
#include <complex>

// Q^H A P = B for the m x n column-major matrix a (leading dimension lda):
// the steps of LAPACK's dgebrd (zgebrd for complex a), panel after panel
// with the same block size and crossover, so that d, e, tauq, taup and a are
// theirs bit for bit; B is upper bidiagonal for m >= n, lower otherwise,
// with d its min(m, n) diagonal and e its min(m, n) - 1 off-diagonal entries
// (tauq, taup: min(m, n) each). Before each panel it reads `stop` (when
// not null) and returns false if it is set, a left partly reduced.
template <class T>
bool bidiagonal_form(int m, int n, T* a, int lda, double* d, double* e, T* tauq, T* taup,
                     const std::atomic<bool>* stop);
