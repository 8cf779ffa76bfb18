#pragma once

#include "vq/fftconvolver/FilterBankSpectra.h"
#include "vq/fftconvolver/PartitionPlan.h"
#include "vq/filter/crossover/FilterView.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace vq::orvane::v3 {

/**
 * The band split's filter spectra, shared by every engine that splits with
 * the same bank cut by the same partition plan, one store per sample type.
 * A bank from the filter-set cache keeps its taps at one address for the life
 * of the process, so the address of its first band filter names it. The
 * store holds only weak references: the spectra go with the last engine that
 * uses them, and the next engine that asks computes them again.
 *
 * Threads: any thread but the audio thread (a miss computes the spectra,
 * allocating). The mutex is held only while the map is searched and while a
 * new entry is stored, never while spectra are computed: concurrent requests
 * for one missing entry may all compute, the first one stored wins and the
 * others use it. Stored spectra are read-only.
 */
template <typename T>
class SpectraCache
{
public:
    /** The store of this sample type, created on first use, destroyed at process exit. */
    static SpectraCache& instance();

    /**
     * The spectra of `bank` (filter-set cache views, all of one length) cut by
     * `plan`: the ones another living engine uses, or new ones.
     */
    std::shared_ptr<const fftconvolver::FilterBankSpectra<T>>
    acquire(const std::vector<filter::crossover::FilterView<T>>& bank, const fftconvolver::PartitionPlan& plan);

    /** Entries whose spectra some engine still uses. */
    std::size_t size() const;

    SpectraCache(const SpectraCache&) = delete;
    SpectraCache& operator=(const SpectraCache&) = delete;

private:
    SpectraCache() = default;

    /** First taps of the bank, its filter count and length, then each stage's size, offset and count. */
    using Key = std::tuple<const T*, std::size_t, std::size_t, std::vector<std::size_t>>;

    static Key key_of(const std::vector<filter::crossover::FilterView<T>>& bank,
                      const fftconvolver::PartitionPlan& plan);

    mutable std::mutex mutex;
    std::map<Key, std::weak_ptr<const fftconvolver::FilterBankSpectra<T>>> entries;
};

} // namespace vq::orvane::v3
