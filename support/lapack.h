// Binding to the reference LAPACK and BLAS (gfortran calling convention):
// every argument by address, a trailing hidden size_t length for each
// character argument, LOGICAL as a 32-bit integer. The thin inline wrappers
// under the routines' own names pass scalars by reference and fill in the
// hidden lengths.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>

using logical = int;  // Fortran LOGICAL

extern "C" {
// Both d and e are overwritten: d returns the singular values in decreasing order. The qd array is
// built in work, which needs 4n doubles.
void dlasq1_(const int* n, double* d, double* e, double* work, int* info);
// n0 and pp are not const because the routine lowers n0 as values deflate and may reset pp. The
// arguments from ttype to tau are state that the caller keeps between calls and must hand back
// unchanged.
void dlasq3_(const int* i0, int* n0, double* z, int* pp, double* dmin, double* sigma,
             double* desig, double* qmax, int* nfail, int* iter, int* ndiv,
             const logical* ieee, int* ttype, double* dmin1, double* dmin2, double* dn,
             double* dn1, double* dn2, double* g, double* tau);
// Chooses the next shift from the latest transform without changing z. The difference n0in - n0
// tells it how many values have just deflated, and g carries over from one call to the next.
void dlasq4_(const int* i0, const int* n0, const double* z, const int* pp, const int* n0in,
             const double* dmin, const double* dmin1, const double* dmin2, const double* dn,
             const double* dn1, const double* dn2, double* tau, int* ttype, double* g);
// tau is not const: a shift negligible beside sigma, as judged with eps, is set to zero, so the
// caller must read tau back before adding it to the accumulated shift.
void dlasq5_(const int* i0, const int* n0, double* z, const int* pp, double* tau,
             const double* sigma, double* dmin, double* dmin1, double* dmin2, double* dn,
             double* dnm1, double* dnm2, const logical* ieee, const double* eps);
// The zero-shift transform, hence no tau, sigma or eps; it guards its divisions itself and so
// takes no ieee flag either.
void dlasq6_(const int* i0, const int* n0, double* z, const int* pp, double* dmin,
             double* dmin1, double* dmin2, double* dn, double* dnm1, double* dnm2);
// With ncvt, nru and ncc all zero, just the singular values are computed and vt, u and c are not
// referenced, yet their leading dimensions must still be at least 1.
void dbdsqr_(const char* uplo, const int* n, const int* ncvt, const int* nru, const int* ncc,
             double* d, double* e, double* vt, const int* ldvt, double* u, const int* ldu,
             double* c, const int* ldc, double* work, int* info, std::size_t uplo_len);
// Singular values of the 2 by 2 triangle with diagonal f, h and off-diagonal g; there is no info
// to check.
void dlas2_(const double* f, const double* g, const double* h, double* ssmin, double* ssmax);
// Multiplies by cto/cfrom in steps, so that the quotient itself need not be representable. A cfrom
// of zero or NaN is refused through info.
void dlascl_(const char* type, const int* kl, const int* ku, const double* cfrom,
             const double* cto, const int* m, const int* n, double* a, const int* lda,
             int* info, std::size_t type_len);
// id gives the direction, "I" for increasing or "D" for decreasing; the sort is in place.
void dlasrt_(const char* id, const int* n, double* d, int* info, std::size_t id_len);
// A DOUBLE PRECISION function returns its value as a C double, with no result argument.
double dlamch_(const char* cmach, std::size_t cmach_len);
// Hidden lengths follow the order of the character arguments, here name before opts; swapped, they
// would still compile and misread both strings.
int ilaenv_(const int* ispec, const char* name, const char* opts, const int* n1, const int* n2,
            const int* n3, const int* n4, std::size_t name_len, std::size_t opts_len);
// info is the position of the bad argument as a positive number. The reference version prints a
// message and stops the program, so a caller should not count on a return.
void xerbla_(const char* srname, const int* info, std::size_t srname_len);
// Increments count elements, not bytes; x and y must not overlap.
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
// An lwork of -1 is a query: the best size comes back in work[0] and the matrix is left alone. e
// holds one entry fewer than d, whose length is min(m, n).
void dgebrd_(const int* m, const int* n, double* a, const int* lda, double* d, double* e,
             double* tauq, double* taup, double* work, const int* lwork, int* info);
// work is referenced just for the infinity norm, where it needs m entries.
double dlange_(const char* norm, const int* m, const int* n, const double* a, const int* lda,
               double* work, std::size_t norm_len);
// The pieces of dgebrd: panel reduction, unblocked reduction, and BLAS's
// matrix product that updates the rest.
void dlabrd_(const int* m, const int* n, const int* nb, double* a, const int* lda, double* d,
             double* e, double* tauq, double* taup, double* x, const int* ldx, double* y,
             const int* ldy);
// Takes no lwork and cannot check the size: work must hold max(m, n) entries.
void dgebd2_(const int* m, const int* n, double* a, const int* lda, double* d, double* e,
             double* tauq, double* taup, double* work, int* info);
// With beta zero, c need not be set on entry. c must not overlap a or b, as Fortran lets the
// routine assume that an output has no alias.
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc, std::size_t transa_len,
            std::size_t transb_len);
// The pieces of dgeqrf: unblocked QR, the block reflector and its
// application.
void dgeqr2_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             int* info);
// Fills one triangle of the k by k factor t, upper for a forward product and lower for a backward
// one; the other triangle must not be relied on.
void dlarft_(const char* direct, const char* storev, const int* n, const int* k, const double* v,
             const int* ldv, const double* tau, double* t, const int* ldt, std::size_t direct_len,
             std::size_t storev_len);
// direct and storev must match those given to dlarft_, or t and v are read in the wrong layout.
// work has k columns, with ldwork at least n when applying from the left and m from the right.
void dlarfb_(const char* side, const char* trans, const char* direct, const char* storev,
             const int* m, const int* n, const int* k, const double* v, const int* ldv,
             const double* t, const int* ldt, double* c, const int* ldc, double* work,
             const int* ldwork, std::size_t side_len, std::size_t trans_len,
             std::size_t direct_len, std::size_t storev_len);
// R replaces the upper triangle of a and the reflectors lie below it, their factors in tau, so
// both are needed to apply Q later.
void dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             const int* lwork, int* info);
// Complex matrices (COMPLEX*16 is laid out as std::complex<double>).
void zgeqr2_(const int* m, const int* n, std::complex<double>* a, const int* lda,
             std::complex<double>* tau, std::complex<double>* work, int* info);
// As in the real case, the lengths are those of direct and storev, in that order.
void zlarft_(const char* direct, const char* storev, const int* n, const int* k,
             const std::complex<double>* v, const int* ldv, const std::complex<double>* tau,
             std::complex<double>* t, const int* ldt, std::size_t direct_len,
             std::size_t storev_len);
// For the complex routine trans is "N" or "C"; the "T" of the real one does not apply. The four
// lengths keep the order of the four character arguments.
void zlarfb_(const char* side, const char* trans, const char* direct, const char* storev,
             const int* m, const int* n, const int* k, const std::complex<double>* v,
             const int* ldv, const std::complex<double>* t, const int* ldt,
             std::complex<double>* c, const int* ldc, std::complex<double>* work,
             const int* ldwork, std::size_t side_len, std::size_t trans_len,
             std::size_t direct_len, std::size_t storev_len);
// Takes the same -1 query as dgeqrf_; the size comes back in the real part of work[0].
void zgeqrf_(const int* m, const int* n, std::complex<double>* a, const int* lda,
             std::complex<double>* tau, std::complex<double>* work, const int* lwork, int* info);
// d and e stay real, since the reflectors are chosen to make the bidiagonal real. Just nb rows and
// columns are reduced; x and y are returned for the caller to update the rest of a.
void zlabrd_(const int* m, const int* n, const int* nb, std::complex<double>* a, const int* lda,
             double* d, double* e, std::complex<double>* tauq, std::complex<double>* taup,
             std::complex<double>* x, const int* ldx, std::complex<double>* y, const int* ldy);
// work is complex here and must hold max(m, n) entries.
void zgebd2_(const int* m, const int* n, std::complex<double>* a, const int* lda, double* d,
             double* e, std::complex<double>* tauq, std::complex<double>* taup,
             std::complex<double>* work, int* info);
// alpha and beta are complex and go by address as well, so a real factor has to be widened first.
void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const std::complex<double>* alpha, const std::complex<double>* a, const int* lda,
            const std::complex<double>* b, const int* ldb, const std::complex<double>* beta,
            std::complex<double>* c, const int* ldc, std::size_t transa_len,
            std::size_t transb_len);
// Reduces to the same real d and e as the real routine, so what follows on the bidiagonal needs no
// complex version.
void zgebrd_(const int* m, const int* n, std::complex<double>* a, const int* lda, double* d,
             double* e, std::complex<double>* tauq, std::complex<double>* taup,
             std::complex<double>* work, const int* lwork, int* info);
// Both the norm and work are real although the matrix is complex.
double zlange_(const char* norm, const int* m, const int* n, const std::complex<double>* a,
               const int* lda, double* work, std::size_t norm_len);
// The factor cto/cfrom is real, so real and imaginary parts scale alike.
void zlascl_(const char* type, const int* kl, const int* ku, const double* cfrom,
             const double* cto, const int* m, const int* n, std::complex<double>* a,
             const int* lda, int* info, std::size_t type_len);

// Used by the tests as independent answers.
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
             const int* lda, double* s, double* u, const int* ldu, double* vt, const int* ldvt,
             double* work, const int* lwork, int* info, std::size_t jobu_len,
             std::size_t jobvt_len);
// On success d is in increasing order, the reverse of the singular value routines; e is destroyed.
// With compz "N", z is not referenced.
void dsteqr_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz,
             double* work, int* info, std::size_t compz_len);
}

// A non-const reference marks an argument the routine writes, so info must be a variable of the
// caller.
inline void dlasq1(const int& n, double* d, double* e, double* work, int& info) {
  dlasq1_(&n, d, e, work, &info);
}
// n0, pp and the state behind them bind directly to the caller's variables, so updates are seen
// without copying back. No variable may be passed for two of them.
inline void dlasq3(const int& i0, int& n0, double* z, int& pp, double& dmin, double& sigma,
                   double& desig, double& qmax, int& nfail, int& iter, int& ndiv,
                   const logical& ieee, int& ttype, double& dmin1, double& dmin2, double& dn,
                   double& dn1, double& dn2, double& g, double& tau) {
  dlasq3_(&i0, &n0, z, &pp, &dmin, &sigma, &desig, &qmax, &nfail, &iter, &ndiv, &ieee, &ttype,
          &dmin1, &dmin2, &dn, &dn1, &dn2, &g, &tau);
}
// n0 and n0in are both read-only, so one variable may serve for both when nothing has deflated.
inline void dlasq4(const int& i0, const int& n0, const double* z, const int& pp,
                   const int& n0in, const double& dmin, const double& dmin1, const double& dmin2,
                   const double& dn, const double& dn1, const double& dn2, double& tau,
                   int& ttype, double& g) {
  dlasq4_(&i0, &n0, z, &pp, &n0in, &dmin, &dmin1, &dmin2, &dn, &dn1, &dn2, &tau, &ttype, &g);
}
// ieee is an int holding a Fortran LOGICAL: pass 0 or 1, the values gfortran itself uses.
inline void dlasq5(const int& i0, const int& n0, double* z, const int& pp, double& tau,
                   const double& sigma, double& dmin, double& dmin1, double& dmin2, double& dn,
                   double& dnm1, double& dnm2, const logical& ieee, const double& eps) {
  dlasq5_(&i0, &n0, z, &pp, &tau, &sigma, &dmin, &dmin1, &dmin2, &dn, &dnm1, &dnm2, &ieee, &eps);
}
inline void dlasq6(const int& i0, const int& n0, double* z, const int& pp, double& dmin,
                   double& dmin1, double& dmin2, double& dn, double& dnm1, double& dnm2) {
  dlasq6_(&i0, &n0, z, &pp, &dmin, &dmin1, &dmin2, &dn, &dnm1, &dnm2);
}
// strlen needs a terminated string: "U" gives length 1, whereas the address of a lone char would
// be read past its end.
inline void dbdsqr(const char* uplo, const int& n, const int& ncvt, const int& nru,
                   const int& ncc, double* d, double* e, double* vt, const int& ldvt, double* u,
                   const int& ldu, double* c, const int& ldc, double* work, int& info) {
  dbdsqr_(uplo, &n, &ncvt, &nru, &ncc, d, e, vt, &ldvt, u, &ldu, c, &ldc, work, &info,
          std::strlen(uplo));
}
inline void dlas2(const double& f, const double& g, const double& h, double& ssmin,
                  double& ssmax) {
  dlas2_(&f, &g, &h, &ssmin, &ssmax);
}
// Const references accept literals, as in kl = 0: the temporary lives until the call has returned,
// so its address stays valid throughout.
inline void dlascl(const char* type, const int& kl, const int& ku, const double& cfrom,
                   const double& cto, const int& m, const int& n, double* a, const int& lda,
                   int& info) {
  dlascl_(type, &kl, &ku, &cfrom, &cto, &m, &n, a, &lda, &info, std::strlen(type));
}
inline void dlasrt(const char* id, const int& n, double* d, int& info) {
  dlasrt_(id, &n, d, &info, std::strlen(id));
}
inline double dlamch(const char* cmach) { return dlamch_(cmach, std::strlen(cmach)); }
// name should be the full routine name, since its letters select the answer: "DGEBRD" is passed
// with length 6.
inline int ilaenv(const int& ispec, const char* name, const char* opts, const int& n1,
                  const int& n2, const int& n3, const int& n4) {
  return ilaenv_(&ispec, name, opts, &n1, &n2, &n3, &n4, std::strlen(name), std::strlen(opts));
}
// The length comes from the string, so srname needs no padding with blanks to a fixed width.
inline void xerbla(const char* srname, const int& info) {
  xerbla_(srname, &info, std::strlen(srname));
}
inline void dcopy(const int& n, const double* x, const int& incx, double* y, const int& incy) {
  dcopy_(&n, x, &incx, y, &incy);
}
// A size query can pass the literal -1 for lwork, but work must still point to at least one double
// to receive the answer.
inline void dgebrd(const int& m, const int& n, double* a, const int& lda, double* d, double* e,
                   double* tauq, double* taup, double* work, const int& lwork, int& info) {
  dgebrd_(&m, &n, a, &lda, d, e, tauq, taup, work, &lwork, &info);
}
inline double dlange(const char* norm, const int& m, const int& n, const double* a,
                     const int& lda, double* work) {
  return dlange_(norm, &m, &n, a, &lda, work, std::strlen(norm));
}
// For the size query, work must likewise have room for one complex value.
inline void zgebrd(const int& m, const int& n, std::complex<double>* a, const int& lda, double* d,
                   double* e, std::complex<double>* tauq, std::complex<double>* taup,
                   std::complex<double>* work, const int& lwork, int& info) {
  zgebrd_(&m, &n, a, &lda, d, e, tauq, taup, work, &lwork, &info);
}
inline double zlange(const char* norm, const int& m, const int& n, const std::complex<double>* a,
                     const int& lda, double* work) {
  return zlange_(norm, &m, &n, a, &lda, work, std::strlen(norm));
}
inline void zlascl(const char* type, const int& kl, const int& ku, const double& cfrom,
                   const double& cto, const int& m, const int& n, std::complex<double>* a,
                   const int& lda, int& info) {
  zlascl_(type, &kl, &ku, &cfrom, &cto, &m, &n, a, &lda, &info, std::strlen(type));
}
// a is destroyed, and vt receives the transpose of V, so right singular vectors are its rows.
inline void dgesvd(const char* jobu, const char* jobvt, const int& m, const int& n, double* a,
                   const int& lda, double* s, double* u, const int& ldu, double* vt,
                   const int& ldvt, double* work, const int& lwork, int& info) {
  dgesvd_(jobu, jobvt, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, work, &lwork, &info,
          std::strlen(jobu), std::strlen(jobvt));
}
// With compz "I", z is set to the identity first and returns the eigenvectors of the tridiagonal;
// with "V" it must hold the reducing matrix on entry. work then needs 2n - 2 doubles.
inline void dsteqr(const char* compz, const int& n, double* d, double* e, double* z,
                   const int& ldz, double* work, int& info) {
  dsteqr_(compz, &n, d, e, z, &ldz, work, &info, std::strlen(compz));
}
