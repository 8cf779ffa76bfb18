/*
 * Gathers the engine's meter readings into one Meters block. Loudness sets run at the host rate:
 * 0–1 for input, 2–3 for output. Level sets run at the processing rate, three per band position.
 * write_band_meters turns a position's level sets into the records of its channel groups.
 * create_meter_sets ends in reset, and rest_meters returns the block to rest.
 */
#include "vq/orvane/v3/FeedbackMgr.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "vq/audio/measure/LevelDb.h"

namespace vq::orvane::v3 {

namespace {

template <typename T>
void copy(Meters::Band& record, const LevelMeterSet<T>& set)
{
    record.peak = static_cast<float>(set.peak_db());
    record.rms = static_cast<float>(set.rms_db());
    record.largest_gain = static_cast<float>(set.largest_gain());
    record.smallest_gain = static_cast<float>(set.smallest_gain());
}

/** The level in dB of the mean power of two RMS magnitudes. */
template <typename T>
T power_mean_db(T first, T second)
{
    // Squares are averaged before the root, so RMS magnitudes 1 and 0 give about 0.707, not the
    // plain mean 0.5.
    return audio::measure::level_db(std::sqrt((second * second + first * first) * T(0.5)));
}

template <typename T>
void combine(Meters::Band& record, const LevelMeterSet<T>& first, const LevelMeterSet<T>& second)
{
    // The merged record takes the louder peak and the power mean of the RMS values. It also takes
    // the wider gain span: the larger of the largest gains and the smaller of the smallest.
    record.peak = static_cast<float>(std::max(first.peak_db(), second.peak_db()));
    record.rms = static_cast<float>(power_mean_db(first.rms_magnitude(), second.rms_magnitude()));
    record.largest_gain = static_cast<float>(std::max(first.largest_gain(), second.largest_gain()));
    record.smallest_gain = static_cast<float>(std::min(first.smallest_gain(), second.smallest_gain()));
}

} // namespace

template <typename T>
FeedbackMgr<T>::FeedbackMgr()
{
    meterBlock = Meters::at_rest();
}

template <typename T>
bool FeedbackMgr<T>::create_meter_sets(std::uint32_t hostRate, std::uint32_t processingRate)
{
    // The first failing create returns false at once, skipping the later sets and the reset.
    for (auto& set : loudnessSets)
        if (!set.create(hostRate))
            return false;
    for (auto& set : levelSets)
        if (!set.create(processingRate))
            return false;
    reset();
    return true;
}

template <typename T>
void FeedbackMgr<T>::reset()
{
    for (auto& set : loudnessSets)
        set.reset();
    for (auto& set : levelSets)
        set.reset();
    meterBlock = Meters::at_rest();
}

template <typename T>
void FeedbackMgr<T>::rest_meters()
{
    meterBlock = Meters::at_rest();
    // Unlike reset, no set is reset; only each level set's gain extremes go back to 1.
    for (auto& set : levelSets)
        set.set_gain_extremes(1, 1);
}

template <typename T>
bool FeedbackMgr<T>::meter_input(const AudioRange<T>& input)
{
    return meter_loudness(0, input);
}

template <typename T>
bool FeedbackMgr<T>::meter_output(const AudioRange<T>& output)
{
    return meter_loudness(2, output);
}

template <typename T>
bool FeedbackMgr<T>::meter_input_and_output(const AudioRange<T>& input, const AudioRange<T>& output)
{
    // With more than two channels on a side, or unequal lengths, two separate updates run; the &&
    // skips the output when the input fails.
    if (input.channelCount > 2 || output.channelCount > 2 || input.sampleCount != output.sampleCount)
        return meter_input(input) && meter_output(output);
    LoudnessMeterSet<T>* sets[4];
    const T* samples[4];
    Meters::Loudness* records[4];
    std::size_t count = 0;
    // Input channels come first, then output channels: stereo in and out give sets 0, 1, 2, 3 with
    // count 4, updated in one call over the shared length.
    for (const auto& [firstSet, signal] : {std::pair{0u, &input}, std::pair{2u, &output}})
        for (std::uint32_t c = 0; c < signal->channelCount; ++c, ++count)
        {
            sets[count] = &loudnessSets[firstSet + c];
            samples[count] = signal->channel[c];
            records[count] = &meterBlock.loudness[firstSet + c];
        }
    return LoudnessMeterSet<T>::update_together(sets, samples, records, count, input.sampleCount);
}

template <typename T>
bool FeedbackMgr<T>::meter_loudness(std::uint32_t firstSet, const AudioRange<T>& signal)
{
    // Each side owns only two loudness sets.
    if (signal.channelCount > 2)
        return false;
    LoudnessMeterSet<T>* sets[2];
    Meters::Loudness* records[2];
    for (std::uint32_t c = 0; c < signal.channelCount; ++c)
    {
        sets[c] = &loudnessSets[firstSet + c];
        records[c] = &meterBlock.loudness[firstSet + c];
    }
    return LoudnessMeterSet<T>::update_together(sets, signal.channel, records, signal.channelCount, signal.sampleCount);
}

template <typename T>
bool FeedbackMgr<T>::meter_band(std::uint32_t position, const AudioRange<T>& band)
{
    // Position p uses level sets 3p to 3p + 2; position 4 uses 12 to 14.
    if (position >= BandLayout::count || band.channelCount > 3)
        return false;
    for (std::uint32_t c = 0; c < band.channelCount; ++c)
    {
        const T* samples = band.channel[c];
        // A failure stops the loop; earlier channels stay updated.
        if (!levelSets[3 * position + c].update(samples, samples + band.sampleCount))
            return false;
    }
    return true;
}

template <typename T>
bool FeedbackMgr<T>::meter_band_piece(std::uint32_t position, const AudioRange<T>& piece)
{
    if (position >= BandLayout::count || piece.channelCount > 3)
        return false;
    for (std::uint32_t c = 0; c < piece.channelCount; ++c)
        levelSets[3 * position + c].take(piece.channel[c], piece.channel[c] + piece.sampleCount);
    return true;
}

template <typename T>
void FeedbackMgr<T>::write_band_meters(std::uint32_t band, std::uint32_t position, std::uint32_t internalChannels,
                                       const bool* silenced)
{
    assert(band < BandLayout::count && position < BandLayout::count && internalChannels >= 1 && internalChannels <= 3);
    // Records sit at group + count × band, so band 2 gives lr 6, centre 7, side 8; a skipped
    // record keeps its last value.
    const bool* skipped = silenced != nullptr ? silenced : silencedRecords;
    const LevelMeterSet<T>* sets = levelSets + 3 * position;
    const std::uint32_t lr = ChannelGroups::count * band;
    const std::uint32_t centre = lr + 1;
    const std::uint32_t side = lr + 2;
    // One channel fills LR from set 0, and two merge sets 0 and 1 into LR. Three channels put set
    // 2 into the centre record and merge side left and right, sets 0 and 1, into the side record.
    switch (internalChannels)
    {
    case 1:
        if (!skipped[lr])
            copy(meterBlock.bands[lr], sets[0]);
        break;
    case 2:
        if (!skipped[lr])
            combine(meterBlock.bands[lr], sets[0], sets[1]);
        break;
    case 3:
        if (!skipped[centre])
            copy(meterBlock.bands[centre], sets[2]);
        if (!skipped[side])
            combine(meterBlock.bands[side], sets[0], sets[1]);
        break;
    }
}

template class FeedbackMgr<float>;
template class FeedbackMgr<double>;

} // namespace vq::orvane::v3
