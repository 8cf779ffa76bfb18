#pragma once

#include <cstddef>

#include "vq/Simd.h"

namespace vq::orvane {

#ifdef VQ_AVX_DISPATCH
/**
 * The AVX form of estimateCentre's per-bin rule (bins from midBins up): whole
 * groups of 4 double or 8 float bins from bin `first` while a group fits in
 * `binCount`. Returns the first bin it left for the caller. Compiled for AVX:
 * call it only where vq::avx_kernels_enabled() says so.
 */
template <typename T>
std::size_t estimateCentreAvx(const T* left, const T* right, const T* binWeights, T* centre, std::size_t first,
                              std::size_t binCount) noexcept;
#endif

} // namespace vq::orvane
