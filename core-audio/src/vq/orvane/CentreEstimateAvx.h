#pragma once

#include <cstddef>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VQ_CENTRE_ESTIMATE_AVX 1
#endif

namespace vq::orvane {

#ifdef VQ_CENTRE_ESTIMATE_AVX
/**
 * The AVX form of estimateCentre's per-bin rule (bins from midBins up): whole
 * groups of 4 double or 8 float bins from bin `first` while a group fits in
 * `binCount`. Returns the first bin it left for the caller. Compiled for AVX:
 * call it only where centreEstimateUsesAvx() says so.
 */
template <typename T>
std::size_t estimateCentreAvx(const T* left, const T* right, const T* binWeights, T* centre, std::size_t first,
                              std::size_t binCount) noexcept;
#endif

} // namespace vq::orvane
