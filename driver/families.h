// The test matrix families of the benchmark.
#pragma once

// The family numbers, in the order the benchmark tests them.
inline constexpr int family_numbers[] = {2, 3, -3, 4, -6, 6, 7, 8};

// Fills the upper bidiagonal of order n (n <= length of q and e) from
// family mtype: diagonal q(1..n), superdiagonal e(1..n), e(i) in row i,
// column i+1 (e(n) plays no part). Families 2, 3, -3, 4, -6, 6, 7, 8; any
// other mtype leaves q and e as they are, and so do the positions a family
// does not assign. Families 7 and 8 use j as their loop counter and leave it
// at n/11 and 0; the others do not touch it. Family -3 prints "q(1)=".
void build_matrix(const int& mtype, const int& n, double* q, double* e, int& j);

// The same matrix, printing nothing.
void fill_family(const int& mtype, const int& n, double* q, double* e, int& j);
