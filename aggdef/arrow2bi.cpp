// Reduction of an arrow matrix (diagonal plus first row) to upper bidiagonal
// form by plane rotations chased down the diagonal, and the three rotations
// it is built from.
#include <cmath>

#include "aggdef.h"
#include "arr1.h"

namespace {

// sqrt(a*a + b*b) as the rotations write it. Where the squares fall below
// the normal range (entries under 2^-511, as in windows of values far below
// the matrix's largest) they lose their digits or vanish, and dividing by the
// result would give infinities and NaNs: there hypot forms the same norm
// without underflow.
double rotation_norm(const double& a, const double& b) {
  const double r = std::sqrt(a * a + b * b);
  return r >= 0x1p-511 ? r : std::hypot(a, b);
}

// Cosine and sine of the rotation built from (a, b): c = a/r, s = b/r. Both
// zero leave nothing to remove, and the rotation is the identity.
void rotation(const double& a, const double& b, double& c, double& s) {
  c = 1.0;
  s = 0.0;
  if (a != 0.0 || b != 0.0) {
    const double r = rotation_norm(a, b);
    c = a / r;
    s = b / r;
  }
}

// The entries a rotation of the chase reads, d(1..2) and e(1..2), and its
// writing them back.
struct Pair {
  double d1, d2, e1, e2;
  Pair(const double* d, const double* e) : d1(d[0]), d2(d[1]), e1(e[0]), e2(e[1]) {}
  static void store(double* d, double* e, double nd1, double nd2, double ne1, double ne2) {
    d[0] = nd1;
    d[1] = nd2;
    e[0] = ne1;
    e[1] = ne2;
  }
};

}  // namespace

// Rotation of two consecutive columns that removes the bulge v against the
// superdiagonal entry e(1) in the row above; leaves a bulge below d(2).
void rrotate2(double* d, double* e, double& v) {
  const Pair p{d, e};
  const double v0 = v;
  double c, s;
  rotation(p.e1, v0, c, s);
  Pair::store(d, e, p.d1 * c + p.e2 * s, p.d2 * c, p.e1 * c + v0 * s, p.e2 * c - p.d1 * s);
  v = p.d2 * s;
}

// Rotation of two consecutive columns that moves the first-row entry e(2)
// into e(1); creates the superdiagonal entry e(2) and a bulge below d(2).
void rrotate3(double* d, double* e, double& v) {
  const Pair p{d, e};
  double c, s;
  rotation(p.e1, p.e2, c, s);
  Pair::store(d, e, p.d1 * c, p.d2 * c, p.e1 * c + p.e2 * s, -(p.d1 * s));
  v = p.d2 * s;
}

// Rotation of two consecutive rows that removes the bulge v below d(1);
// leaves a bulge to the right of e(1), two columns right of d(1).
void lrotate2(double* d, double* e, double& v) {
  const Pair p{d, e};
  const double v0 = v;
  double c, s;
  rotation(p.d1, v0, c, s);
  Pair::store(d, e, p.d1 * c + v0 * s, p.d2 * c - p.e1 * s, p.e1 * c + p.d2 * s, p.e2 * c);
  v = p.e2 * s;
}

// Arrow of order n: diagonal d(1..n), first row d(1), e(1..n-1) (e(j) in
// column j+1), e(n) = 0. Folds the first row in from the right, column by
// column, and chases each bulge off the bottom. Row 1 and column 1 are never
// rotated, so d(1) stays and an arrow embedded below a bidiagonal keeps the
// rows above valid. On exit e(1..n-1) is the superdiagonal, e(n) still 0.
void arrow2bi(const int& n, double* d, double* e) {
  if (n <= 2) return;
  Z1 dd{d};
  Z1 ee{e};
  double v = 0.0;
  for (int i = n; i >= 3; --i) {
    rrotate3(&dd(i - 1), &ee(i - 2), v);
    lrotate2(&dd(i - 1), &ee(i - 1), v);
    for (int j = i + 1; j <= n; ++j) {
      rrotate2(&dd(j - 1), &ee(j - 2), v);
      lrotate2(&dd(j - 1), &ee(j - 1), v);
    }
  }
}
