// Discrete Gaussian sampling for signing: SamplerZ over the integers and the fast Fourier
// sampler over the tree of LDL* decompositions of the signing basis' Gram matrix.
#pragma once

#include <cstddef>

#include "random.hpp"

namespace fndsa::detail {

// 1 / sigma of the signature distribution and sigma_min.
inline constexpr double kInverseSigma = 0.0060336696681577232;
inline constexpr double kSigmaMin = 1.2778336969128336;

// An integer from D_{Z, mu, sigma'} with isigma = 1 / sigma', sigma' in [sigma_min, 1.8205].
// Random bytes are taken in the order of the reference algorithm: 9 bytes (big-endian)
// for the base sampler, one for the sign, then one or more for the Bernoulli trial.
int sample_z(RandomSource& random, double mu, double isigma);

// Number of doubles of scratch space ff_sample needs for degree 2^logn.
inline constexpr std::size_t ff_sample_scratch(unsigned logn) { return std::size_t{10} << logn; }

// Samples z close to the target (t0, t1) for the Gram matrix [[g00, g01], [adj(g01), g11]]
// (FFT form, g00 and g11 self-adjoint); z overwrites t0 and t1 (FFT form of integer
// polynomials). The Gram matrix is left unchanged.
void ff_sample(RandomSource& random, double* t0, double* t1, const double* g00, const double* g01, const double* g11,
               unsigned logn, double* scratch);

}  // namespace fndsa::detail
