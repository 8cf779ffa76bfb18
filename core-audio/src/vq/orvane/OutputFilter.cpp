/*
 * Returns a processing-rate signal to the host rate. setup fixes the factor, the optional FIR and,
 * in fold mode, a two-part fold buffer, and it must run before the other calls. process and skip
 * both check the input shape through filtered_channels first. Without folding, each channel goes
 * straight to decimate. With folding, fold_piece mixes pieces of at most foldLength samples into
 * the buffer, and each piece is decimated or skipped before the next one overwrites it.
 */
#include "vq/orvane/OutputFilter.h"

#include <algorithm>

namespace vq::orvane {

namespace {

/** Longest piece folded at once, in processing-rate samples: bounds the fold buffer. */
constexpr std::size_t maxFoldLength = 4096;

} // namespace

template <typename T>
bool OutputFilter<T>::setup(bool newFold, std::uint32_t channels, std::uint32_t newFactor,
                            const filter::crossover::FilterView<T>& oversamplingFilter, std::uint32_t maxInputSamples)
{
    if (newFactor == 0)
        return false;
    const bool withFir = oversamplingFilter.taps != nullptr;
    // When the FIR refuses its taps, the fold flag, the factor and the fold buffer keep their
    // previous values.
    if (withFir && !fir.setup(oversamplingFilter.taps, oversamplingFilter.length, channels))
        return false;
    firEnabled = withFir;
    fold = newFold;
    factor = newFactor;
    foldLength = 0;
    foldBuffer.clear();
    if (fold)
    {
        const std::size_t longest = std::min<std::size_t>(maxInputSamples, maxFoldLength);
        // Rounded down to a whole multiple of the factor, and at least one factor: 1000 samples at
        // factor 3 give 999, 10000 at factor 4 are capped to 4096, and 2 at factor 4 give 4. Every
        // piece then starts on a kept sample.
        foldLength = std::max<std::size_t>(longest - longest % factor, factor);
        foldBuffer.assign(2 * foldLength, T(0));
    }
    return true;
}

template <typename T>
bool OutputFilter<T>::process(const AudioRange<T, 16>& in, const AudioRange<T, 16>& out)
{
    std::uint32_t channels = 0;
    // At factor 2, an input of 512 samples needs an output of exactly 256; an input that is not a
    // whole multiple of the factor is refused.
    if (!filtered_channels(in, channels) || out.channelCount != channels || in.sampleCount % factor != 0 ||
        in.sampleCount / factor != out.sampleCount)
        return false;

    if (!fold)
    {
        for (std::uint32_t c = 0; c < channels; ++c)
            decimate(c, in.channel[c], in.sampleCount, out.channel[c]);
        return true;
    }

    const T* left = foldBuffer.data();
    const T* right = left + foldLength;
    for (std::size_t start = 0; start < in.sampleCount; start += foldLength)
    {
        const std::size_t length = fold_piece(in, start);
        // start is a multiple of foldLength and so of the factor, so start / factor is the exact
        // output position of this piece.
        decimate(0, left, length, out.channel[0] + start / factor);
        decimate(1, right, length, out.channel[1] + start / factor);
    }
    return true;
}

template <typename T>
bool OutputFilter<T>::skip(const AudioRange<T, 16>& in)
{
    std::uint32_t channels = 0;
    if (!filtered_channels(in, channels) || in.sampleCount % factor != 0)
        return false;
    if (!firEnabled)
        return true;
    if (!fold)
    {
        for (std::uint32_t c = 0; c < channels; ++c)
            fir.skip(c, in.channel[c], in.sampleCount);
        return true;
    }
    // Only the last inputs stay in the history: fold just those.
    const std::size_t kept = std::min<std::size_t>(in.sampleCount, fir.history_length());
    const T* left = foldBuffer.data();
    const T* right = left + foldLength;
    for (std::size_t start = in.sampleCount - kept; start < in.sampleCount; start += foldLength)
    {
        const std::size_t length = fold_piece(in, start);
        fir.skip(0, left, length);
        fir.skip(1, right, length);
    }
    return true;
}

template <typename T>
std::size_t OutputFilter<T>::fold_piece(const AudioRange<T, 16>& in, std::size_t start)
{
    const T centreGain = T(0.7071067811865476); // 1/√2
    const std::size_t length = std::min(foldLength, in.sampleCount - start);
    T* left = foldBuffer.data();
    T* right = left + foldLength;
    const T* sideLeft = in.channel[0] + start;
    const T* sideRight = in.channel[1] + start;
    const T* centre = in.channel[2] + start;
    for (std::size_t k = 0; k < length; ++k)
    {
        left[k] = sideLeft[k] + centreGain * centre[k];
        right[k] = sideRight[k] + centreGain * centre[k];
    }
    return length;
}

template <typename T>
bool OutputFilter<T>::filtered_channels(const AudioRange<T, 16>& in, std::uint32_t& channels) const
{
    if (fold && (in.channelCount != 3 || foldLength == 0))
        return false;
    channels = fold ? 2 : in.channelCount;
    return !firEnabled || fir.channels() == channels;
}

template <typename T>
void OutputFilter<T>::decimate(std::uint32_t channel, const T* input, std::size_t count, T* output)
{
    if (firEnabled)
    {
        fir.process_decimated(channel, input, count, factor, output);
        return;
    }
    // Without a FIR the samples at 0, factor, 2·factor … are copied: factor 4 over 16 inputs keeps
    // 0, 4, 8 and 12.
    for (std::size_t k = 0; k < count; k += factor)
        *output++ = input[k];
}

template <typename T>
void OutputFilter<T>::reset()
{
    // Nothing else holds state between calls, because the fold buffer is refilled for every piece.
    if (firEnabled)
        fir.reset();
}

template class OutputFilter<float>;
template class OutputFilter<double>;

} // namespace vq::orvane
