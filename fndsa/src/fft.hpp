// Fast Fourier transform of real polynomials modulo x^n + 1 (n = 2^logn, logn <= 9), in
// IEEE-754 binary64.
//
// FFT form of a polynomial of degree n: its values at n/2 of the n roots of x^n + 1, one of
// each conjugate pair (the other values are their conjugates). A buffer of n doubles holds
// the real parts in [0, n/2) and the imaginary parts in [n/2, n). Value u sits at root
// w_u = zeta^(2 brv(u) + 1), zeta = e^(i pi / n); w_{2u+1} = -w_{2u} and w_{2u}^2 is root u
// of the half-size transform, so split and merge act on neighbouring pairs.
// For logn = 0 a polynomial is a single real number and is its own FFT form.
#pragma once

#include <cstddef>

namespace fndsa::detail {

void fft(double* a, unsigned logn);
void inverse_fft(double* a, unsigned logn);

void poly_add(double* a, const double* b, unsigned logn);
void poly_sub(double* a, const double* b, unsigned logn);
void poly_neg(double* a, unsigned logn);
void poly_scale(double* a, double factor, unsigned logn);
// a <- a * b.
void poly_mul_fft(double* a, const double* b, unsigned logn);
// a <- a * adj(b).
void poly_mul_adj_fft(double* a, const double* b, unsigned logn);
// a <- a / b.
void poly_div_fft(double* a, const double* b, unsigned logn);
// out <- a adj(a) + b adj(b): self-adjoint, its imaginary parts are zero.
void poly_norm2_fft(double* out, const double* a, const double* b, unsigned logn);

// f = f0(x^2) + x f1(x^2): f0 and f1 (n/2 doubles each, FFT form of logn - 1) from f.
void poly_split_fft(double* f0, double* f1, const double* f, unsigned logn);
// Inverse of the split.
void poly_merge_fft(double* f, const double* f0, const double* f1, unsigned logn);

}  // namespace fndsa::detail
