/*
 * Builds and runs the loudness meters of one channel: a held peak beside three HeldMeters that
 * have no hold. Only the momentary meter is fed samples, and its K-weighted 0.1 s blocks are
 * passed on to the short-term and integrated meters. So update and update_together run the
 * momentary weighting once, then only call show on the meters it fed. update_together groups
 * several sets so that their weightings run side by side.
 */
#include "vq/orvane/v3/LoudnessMeterSet.h"

#include <algorithm>
#include <memory>

#include "vq/audio/measure/EBU/Integrated.h"
#include "vq/audio/measure/EBU/NonGated.h"
#include "vq/audio/measure/LevelSums.h"

namespace vq::orvane::v3 {

namespace {

template <typename T>
constexpr T loudnessBlockSeconds = T(0.1);
template <typename T>
constexpr T peakHoldSeconds = T(4);
// 4 blocks of 0.1 s make the 0.4 s momentary window, and 30 make the 3 s short-term one.
constexpr std::uint32_t momentaryBlocks = 4;
constexpr std::uint32_t shortTermBlocks = 30;
template <typename T>
constexpr T integratedGateLufs = T(-70);

} // namespace

template <typename T>
bool LoudnessMeterSet<T>::create(std::uint32_t sampleRate)
{
    using namespace audio::measure;
    constexpr T blockSeconds = loudnessBlockSeconds<T>;
    auto momentaryMeter = std::make_unique<EBU::NonGated<T>>(blockSeconds, momentaryBlocks);
    auto shortTermMeter = std::make_unique<EBU::NonGated<T>>(blockSeconds, shortTermBlocks);
    auto integratedMeter = std::make_unique<EBU::Integrated<T>>(blockSeconds, integratedGateLufs<T>);
    // The raw pointer is taken before ownership moves into `momentary`, and it stays valid as long
    // as that HeldMeter holds the meter.
    weighting = momentaryMeter.get();
    EBU::BlockSink<T>& shortTermSink = *shortTermMeter;
    EBU::BlockSink<T>& integratedSink = *integratedMeter;
    // All three cut the same K-weighted signal into the same blocks: the momentary meter weights
    // it once and hands its blocks to the other two.
    peakMeter.setup(peakHoldSeconds<T>, sampleRate);
    // && stops at the first refused rate or failed feed, which leaves the later meters unprepared
    // or unlinked. A hold of 0 shows every block's reading.
    return short_term.create(std::move(shortTermMeter), 0, sampleRate) &&
           momentary.create(std::move(momentaryMeter), 0, sampleRate) &&
           integrated.create(std::move(integratedMeter), 0, sampleRate) && weighting->feed(shortTermSink) &&
           weighting->feed(integratedSink);
}

template <typename T>
bool LoudnessMeterSet<T>::update(const T* begin, const T* end, Meters::Loudness& record)
{
    // The peak is taken first, so the record's peak is written even when the momentary meter then
    // fails.
    take_peak(begin, static_cast<std::size_t>(end - begin));
    record.peak = static_cast<float>(peakMeter.held_db());
    if (!momentary.update(begin, end))
        return false;
    record.momentary = static_cast<float>(momentary.held());
    // Fed by the momentary meter's weighting.
    const std::size_t count = static_cast<std::size_t>(end - begin);
    // show, not update: these samples already reached this meter through the weighting's feed, so
    // only the hold bookkeeping is left to do.
    short_term.show(count);
    record.short_term = static_cast<float>(short_term.held());
    integrated.show(count);
    record.integrated = static_cast<float>(integrated.held());
    return true;
}

template <typename T>
bool LoudnessMeterSet<T>::update_together(LoudnessMeterSet* const* sets, const T* const* samples,
                                          Meters::Loudness* const* records, std::size_t setCount, std::size_t count)
{
    using Weighting = audio::measure::EBU::CRTP<audio::measure::EBU::NonGated<T>, T>;
    constexpr std::size_t most = Weighting::maxTogether;
    for (std::size_t first = 0; first < setCount; first += most)
    {
        // If `most` is 4, six sets run as a group of 4 and then a group of 2.
        const std::size_t group = std::min(setCount - first, most);
        Weighting* weightings[most] = {};
        for (std::size_t i = 0; i < group; ++i)
        {
            LoudnessMeterSet& set = *sets[first + i];
            set.take_peak(samples[first + i], count);
            records[first + i]->peak = static_cast<float>(set.peakMeter.held_db());
            weightings[i] = set.weighting;
        }
        // On failure, the earlier groups keep their written records, and this group has written
        // only its peaks.
        if (!Weighting::process_together(weightings, samples + first, group, count))
            return false;
        for (std::size_t i = 0; i < group; ++i)
        {
            LoudnessMeterSet& set = *sets[first + i];
            Meters::Loudness& record = *records[first + i];
            // Even the momentary meter is only shown here, because process_together already ran
            // its weighting on these samples.
            set.momentary.show(count);
            record.momentary = static_cast<float>(set.momentary.held());
            set.short_term.show(count);
            record.short_term = static_cast<float>(set.short_term.held());
            set.integrated.show(count);
            record.integrated = static_cast<float>(set.integrated.held());
        }
    }
    return true;
}

template <typename T>
void LoudnessMeterSet<T>::take_peak(const T* samples, std::size_t count)
{
    // An empty block keeps the last block's peak, as the peak meter keeps its reading.
    peakMeter.take(count > 0 ? audio::measure::largest_magnitude(samples, count) : T(0), count);
}

template <typename T>
void LoudnessMeterSet<T>::reset()
{
    peakMeter.reset();
    short_term.reset();
    momentary.reset();
    integrated.reset();
}

template class LoudnessMeterSet<float>;
template class LoudnessMeterSet<double>;

} // namespace vq::orvane::v3
