#pragma once

#include <cstddef>
#include <iterator>

namespace vq::orvane::v3 {

/**
 * The bands of the product, declared once: how many, what they are called, the
 * crossovers between them and the distances of the band weighting. Every layer
 * reads it: the records (band entries, crossover lists, meter records), the
 * engine's set-up, the plug-in's parameter identifiers, output buses and
 * editor columns, the renderer's fields, band files and meter columns.
 *
 * Bands are in user order, lowest first; crossover k lies between band k and
 * band k + 1. The arrays are sized by the names: a band added to `names` needs
 * its crossover and its distance before anything compiles.
 *
 * Threads: constants; any thread.
 */
struct BandLayout
{
    /**
     * Band names: the middle of the band parameters' identifiers ("LR " + "LF" +
     * " Volume"), the names of the band output buses, the editor's column
     * headings and the renderer's band fields and files.
     */
    static constexpr const char* names[] = {"LF", "LMF", "MF", "HMF", "HF"};
    static constexpr std::size_t count = std::size(names);
    static constexpr std::size_t crossoverCount = count - 1;

    /** One crossover: its default and the range it may take, in Hz. */
    struct Crossover
    {
        int defaultHz;
        int lowestHz;
        int highestHz;
    };

    /** The crossovers, lowest first: LF/LMF, LMF/MF, MF/HMF, HMF/HF. */
    static constexpr Crossover crossovers[] = {
        {160, 50, 320}, {800, 240, 1600}, {4000, 800, 8000}, {11000, 3000, 16000}};

    /** The least ratio between neighbouring crossovers: a third of an octave, 2^(1/3) in single precision. */
    static constexpr float crossoverMinRatio = 1.2599211f;

    /**
     * Band weighting: the distance between two engine bands by how many band
     * positions lie between them (entry 0: a band to itself). The float engine
     * takes the values rounded to float.
     */
    static constexpr double distanceByGap[] = {0.0, 0.5263157894736843, 1.0, 1.4925373134328357, 2.0};
};

static_assert(std::size(BandLayout::crossovers) == BandLayout::crossoverCount,
              "one crossover between each pair of neighbouring bands");
static_assert(std::size(BandLayout::distanceByGap) == BandLayout::count,
              "one band-weighting distance for every gap from 0 to count - 1");

} // namespace vq::orvane::v3
