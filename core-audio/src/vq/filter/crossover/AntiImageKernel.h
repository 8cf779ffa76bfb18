#pragma once

#include <cstdint>
#include <vector>

namespace vq::filter::crossover {

/**
 * The low-pass that the linear-phase banks fold into every band filter to
 * remove everything above the host band (the images of a zero-stuffed
 * upsampler included): a sinc at `cutoff` Hz on the grid of `rate` Hz, shaped
 * by an 11-term periodic cosine-sum window of period length + 1, centred on
 * tap length/2, with unit DC gain. `length` is even. Allocates; design time
 * only.
 */
template <typename T>
std::vector<T> anti_image_kernel(std::uint32_t length, T cutoff, T rate);

} // namespace vq::filter::crossover
