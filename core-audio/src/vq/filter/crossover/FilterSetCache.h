#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "vq/filter/crossover/FilterSet.h"
#include "vq/filter/crossover/FilterView.h"

namespace vq::filter::crossover {

/**
 * The process-wide store of designed crossover banks, one per sample type.
 * Every distinct key is designed once and kept until process exit, so the
 * views it hands out stay valid for every engine. Entries are never removed
 * or replaced.
 *
 * Thread safety: any thread but the audio thread (a miss designs for up to a
 * few hundred milliseconds). The mutex is held only while the map is searched
 * and while a new bank is inserted, never during a design: concurrent requests
 * for one missing key may all design, the first insertion wins and the others
 * use its views. Stored banks are never written again, so their taps are read
 * without a lock.
 */
template <typename T>
class FilterSetCache
{
public:
    struct Key
    {
        /** Crossover frequencies in Hz, strictly increasing; one band filter per gap between them. */
        std::vector<T> crossovers;
        /** 0 minimum phase, 1 and 2 linear phase. */
        std::int32_t quality = 0;
        /** 0 steep (order 4), 1 gentle (order 2). */
        std::int32_t slope = 0;
        /** Host sample rate in Hz; sets the anti-image cutoff of the linear-phase banks. */
        std::uint32_t rate = 0;
        /** Host rate × oversampling factor: the rate the bank is designed for. */
        std::uint32_t processingRate = 0;
    };

    /** The cache of this sample type, created on first use, destroyed at process exit. */
    static FilterSetCache& instance();

    /**
     * Hands out the views of the bank for `key`, one per band filter, lowest
     * band first, designing and storing the bank on a miss:
     * - quality 0: minimum phase at the processing rate, 4096 taps, the delay
     *   found in the summed bank;
     * - qualities 1 and 2: linear phase with 4096·m taps and delay 2048·m,
     *   m = processing rate / 48000 or / 44100 (1, 2, 4 or 8), and the
     *   anti-image cutoff at half the host rate.
     * Returns false, leaving `views` untouched and storing nothing, for more
     * than `maxCrossovers` crossovers (a bank is kept until exit: the caller
     * bounds what may be stored), a crossover that is NaN or infinite,
     * crossovers that are not strictly increasing, a slope other than 0 or 1, a
     * quality other than 0, 1 or 2, an unsupported processing rate, or a
     * minimum-phase bank with an ambiguous delay.
     */
    bool acquire(const Key& key, std::size_t maxCrossovers, std::vector<FilterView<T>>& views);

    /** Number of stored banks. */
    std::size_t size() const;

    FilterSetCache(const FilterSetCache&) = delete;
    FilterSetCache& operator=(const FilterSetCache&) = delete;

private:
    /** Rate, processing rate, quality, slope, then the crossovers lexicographically. */
    struct KeyOrder
    {
        bool operator()(const Key& a, const Key& b) const;
    };

    struct Entry
    {
        std::shared_ptr<FilterSet<T>> filterSet;
        std::vector<FilterView<T>> views;
    };

    FilterSetCache() = default;

    /** A newly designed bank for `key` with its views; empty when the key is refused. */
    static std::optional<Entry> design(const Key& key);

    // Destroyed in reverse order at exit: the mutex first, then the banks.
    std::map<Key, Entry, KeyOrder> entries;
    mutable std::mutex mutex;
};

} // namespace vq::filter::crossover
