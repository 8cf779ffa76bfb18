/*
 * Keeps one process-wide map per sample type from a bank and plan to weakly held spectra. acquire
 * searches it under the mutex, computes spectra on a miss with the mutex released, then relocks
 * and stores its result unless another caller stored first.
 */
#include "vq/orvane/v3/SpectraCache.h"

namespace vq::orvane::v3 {

template <typename T>
SpectraCache<T>& SpectraCache<T>::instance()
{
    // A function-local static, so the language constructs it exactly once even when the first
    // calls race.
    static SpectraCache cache;
    return cache;
}

template <typename T>
typename SpectraCache<T>::Key SpectraCache<T>::key_of(const std::vector<filter::crossover::FilterView<T>>& bank,
                                                      const fftconvolver::PartitionPlan& plan)
{
    // Each stage adds three numbers, so a two-stage plan gives six; an empty bank keys as null
    // taps with length 0.
    std::vector<std::size_t> stages;
    for (const fftconvolver::PartitionStage& stage : plan.stages)
    {
        stages.push_back(stage.size);
        stages.push_back(stage.offset);
        stages.push_back(stage.count);
    }
    return Key{bank.empty() ? nullptr : bank.front().taps, bank.size(), bank.empty() ? 0 : bank.front().length,
               std::move(stages)};
}

template <typename T>
std::shared_ptr<const fftconvolver::FilterBankSpectra<T>>
SpectraCache<T>::acquire(const std::vector<filter::crossover::FilterView<T>>& bank,
                         const fftconvolver::PartitionPlan& plan)
{
    const Key key = key_of(bank, plan);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = entries.find(key);
        if (found != entries.end())
            if (auto shared = found->second.lock())
                return shared;
    }

    std::vector<const T*> taps;
    for (const auto& view : bank)
        taps.push_back(view.taps);
    auto computed = std::make_shared<fftconvolver::FilterBankSpectra<T>>();
    computed->initialize(taps.data(), bank.size(), bank.empty() ? 0 : bank.front().length, plan);

    const std::lock_guard<std::mutex> lock(mutex);
    // Expired entries are dropped here, so keys of released spectra do not pile up in the map.
    for (auto entry = entries.begin(); entry != entries.end();)
        entry = entry->second.expired() ? entries.erase(entry) : std::next(entry);
    auto& slot = entries[key];
    // Another caller may have stored spectra for this key while these were computed; theirs are
    // returned and `computed` is dropped.
    if (auto stored = slot.lock())
        return stored;
    slot = computed;
    return computed;
}

template <typename T>
std::size_t SpectraCache<T>::size() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    std::size_t alive = 0;
    for (const auto& entry : entries)
        alive += entry.second.expired() ? 0 : 1;
    return alive;
}

template class SpectraCache<float>;
template class SpectraCache<double>;

} // namespace vq::orvane::v3
