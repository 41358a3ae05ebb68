/*
 * Computes the families from formulas in the row number, through views indexed from 1 over the
 * caller's arrays; build_matrix runs the same fill and adds the printed line.
 */
#include "families.h"

#include "arr1.h"
#include "line.h"

void build_matrix(const int& mtype, const int& n, double* q, double* e, int& j) {
  fill_family(mtype, n, q, e, j);
  if (mtype == -3) line("q(1)=", q[0]);
}

void fill_family(const int& mtype, const int& n, double* qp, double* ep, int& j) {
  Z1 q{qp};
  Z1 e{ep};

  if (mtype == 2) {
    for (int i = 1; i <= n; ++i) {
      q(i) = 1;
      e(i) = 2;
    }
  }
  if (mtype == 3) {
    for (int i = 1; i <= n; ++i) {
      q(i) = n - i + 1;
      e(i) = q(i) / 5.0;
    }
  }
  if (mtype == -3) {
    for (int i = 1; i <= n; ++i) {
      q(i) = n - i + 1;
      e(i) = 1;
    }
  }
  if (mtype == 4) {
    const int h = (n + 1) / 2;
    for (int i = 1; i <= h; ++i) q(i) = i;
    // For n = 5, h is 3 and the diagonal is 1 2 3 1 0.
    for (int i = h + 1; i <= n; ++i) q(i) = n - i;
    for (int i = 1; i <= n - 1; ++i) e(i) = q(i) / 5.0;
  }
  if (mtype == -6) {
    for (int i = 1; i <= n; ++i) q(i) = n - i / 2;
    // Must follow the line above, whose odd positions it overwrites: n = 6 gives 6 5 5 4 4 3
    // first, then 1 5 2 4 3 3.
    for (int i = 1; i <= n / 2; ++i) q(2 * i - 1) = i;
    // Integer division, unlike the / 5.0 of families 3 and 4: n - i = 9 gives 1, not 1.8.
    for (int i = 1; i <= n; ++i) e(i) = (n - i) / 5;
  }
  if (mtype == 6) {
    for (int i = 1; i <= n / 2; ++i) {
      q(2 * i - 1) = n - i + 1;
      q(2 * i) = i;
    }
    for (int i = 1; i <= n - 1; ++i) e(i) = (n - i) / 5;
  }
  if (mtype == 7) {
    // Blocks of eleven, 1 11 21 31 41 51 41 31 21 11 1 on the diagonal,
    // coupled by a weak link of 1e-4.
    for (j = 0; j <= n / 11 - 1; ++j) {
      const int s = 11 * j;
      for (int i = 1; i <= 6; ++i) {
        q(s + i) = 10 * (i - 1) + 1;
        e(s + i) = 1;
      }
      for (int i = 7; i <= 10; ++i) {
        q(s + i) = 10 * (11 - i) + 1;
        e(s + i) = 1;
      }
      q(s + 11) = 1;
      // The float constant widened to double differs slightly from 1.0e-4, so dropping the f would
      // change the matrix.
      e(s + 11) = double(1.0e-4f);
    }
  }
  if (mtype == 8) {
    // Graded: each diagonal entry 1.01 times the one below it, from 1e-20.
    if (n < 1) return;
    q(n) = double(1.0e-20f);
    // Runs upwards from the last row because each entry is built from the one below.
    for (j = n - 1; j >= 1; --j) {
      q(j) = q(j + 1) * double(1.01f);
      e(j) = q(j);
    }
  }
}
