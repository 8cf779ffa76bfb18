#pragma once

#include "vq/orvane/StaticParameters.h"
#include "vq/orvane/v3/parameter/Static.h"

#include <cstdint>
#include <vector>

namespace vq::orvane::v3 {

/**
 * The values an engine's set-up derives from its static record, each from the
 * record alone: rate family, oversampling, centre block length, the crossover
 * list of the enabled bands and the band-weighting rows. Pure functions; any
 * thread may call.
 */

/** Host-rate multiple r: host rate / 48000 (tested first) or / 44100, when that is 1, 2, 4 or 8; else 0. */
std::uint32_t rate_multiple(std::int32_t hostRate);

/** Centre-extraction block length W (1024 × r) at a supported host rate; 0 at any other. */
std::uint32_t centre_block_length(std::int32_t hostRate);

/**
 * Oversampling factor m for a quality and host-rate multiple:
 * quality 0 never oversamples; 1 doubles up to 96 kHz; 2 quadruples at
 * 44.1/48 kHz and doubles at 88.2/96 kHz. 0 for a quality other than 0, 1, 2.
 */
std::uint32_t oversampling_factor(std::int32_t quality, std::uint32_t multiple);

/**
 * The crossover list the enabled bands need, ascending by band: the upper
 * crossover of every enabled band except the highest enabled one. A disabled
 * band joins the next enabled band above it; bands above the highest enabled
 * one join that band. One or no enabled band gives an empty list. The list is
 * not checked for order here (the filter designs refuse a bad one).
 */
template <typename T>
std::vector<T> merged_crossovers(const parameter::Static& record);

/**
 * Band-weighting rows for crossovers.size() + 1 bands, at most
 * BandLayout::count: row k holds the distances of band position k to every
 * band (BandLayout::distanceByGap, by how many bands lie between) and a scale
 * spaced evenly from the lowest band's (lowest crossover / 160 × 0.12) to the
 * highest band's (highest crossover / 11000 × 0.54); a single band has scale 0.
 */
template <typename T>
std::vector<typename StaticParameters<T>::BandWeights> band_weights(const std::vector<T>& crossovers);

} // namespace vq::orvane::v3
