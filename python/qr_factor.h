// The QR factorisation of a tall matrix, stoppable.
#pragma once

#include <atomic>
#include <complex>

// A = QR for the m x n column-major matrix a (leading dimension lda), m >= n:
// the steps of LAPACK's dgeqrf (zgeqrf for complex a), panel after panel
// with the same block size and crossover, so that a (R on and above the
// diagonal, the reflectors below) and tau (n entries) are theirs bit for
// bit. Before each panel it reads `stop` (when not null) and returns false
// if it is set, a left partly factored.
template <class T>
bool qr_factor(int m, int n, T* a, int lda, T* tau, const std::atomic<bool>* stop);
