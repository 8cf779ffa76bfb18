/*
 * Splits each stereo block into left, right and centre channels in the frequency domain. setup
 * sizes every buffer from a block length W chosen by host rate, and analyse frames both inputs
 * into 2W samples, zero-padded to 4W, and transforms them. synthesise estimates the shared centre
 * spectrum, returns it to the time domain, removes it from both sides and passes the three frames
 * to the synthesis frames. Each synthesise needs an analyse before it, which the analysed flag
 * tracks.
 */
#include "vq/orvane/CentreExtraction.h"

#include <cmath>

#include "vq/orvane/CentreEstimate.h"

namespace vq::orvane {

namespace {

/** log2 of the block length at a host rate; 0 for a rate without one. */
std::uint32_t blockOrder(std::uint32_t hostRate)
{
    switch (hostRate)
    {
    case 44100:
    case 48000:
        return 10;
    case 88200:
    case 96000:
        return 11;
    case 176400:
    case 192000:
        return 12;
    case 352800:
    case 384000:
        return 13;
    default:
        return 0;
    }
}

} // namespace

template <typename T>
bool CentreExtraction<T>::setup(std::uint32_t hostRate)
{
    const std::uint32_t order = blockOrder(hostRate);
    if (order == 0)
        return false;
    // At 48000 Hz the order is 10, so W = 1024, frames are 2W = 2048 samples, the FFT is 4W = 4096
    // samples and there are 2W + 1 = 2049 bins.
    const std::uint32_t w = 1u << order;

    // w[k] = sin((k + 0.5)·(π/2)/W), computed in T.
    auto sineWindow = std::make_shared<std::vector<T>>(2 * std::size_t{w});
    // Over the 2W samples the argument runs from just above 0 to just below π, one half-period of
    // the sine, and every frame shares it through the pointer.
    for (std::size_t k = 0; k < sineWindow->size(); ++k)
        (*sineWindow)[k] = std::sin((static_cast<T>(k) + T(0.5)) * T(1.57079632679489661923) / static_cast<T>(w));

    CcsRealFft<T> newTransform;
    // The order here is at most 15, inside the 1 … 30 that CcsRealFft accepts, so its result is
    // not checked.
    newTransform.setup(order + 2);
    for (auto& frame : analysisFrames)
        frame.setup(w, sineWindow);
    for (auto& frame : synthesisFrames)
        frame.setup(w, sineWindow);
    transform = std::move(newTransform);
    window = std::move(sineWindow);
    stftBlock = w;
    analysed = false;
    // The weights all start at 1. The buffers hold left, right and centre back to back, 4W samples
    // or 2W + 1 bins each.
    binWeights.assign(2 * std::size_t{w} + 1, T(1));
    timeBuffers.assign(3 * 4 * std::size_t{w}, T(0));
    spectra.assign(3 * 2 * (2 * std::size_t{w} + 1), T(0));
    return true;
}

template <typename T>
void CentreExtraction<T>::reset() noexcept
{
    for (auto& frame : analysisFrames)
        frame.reset();
    for (auto& frame : synthesisFrames)
        frame.reset();
    analysed = false;
}

template <typename T>
bool CentreExtraction<T>::extractCentre(const vq::AudioRange<T, 16>& io, const vq::AudioRange<T, 16>& upmix) noexcept
{
    const std::size_t w = stftBlock;
    // Checking upmix here as well keeps analyse from running, and from setting analysed, for a
    // call that synthesise would refuse.
    if (w == 0 || io.channelCount != 2 || upmix.channelCount != 3 || io.sampleCount != w || upmix.sampleCount != w)
        return false;
    return analyse(io) && synthesise(upmix);
}

template <typename T>
bool CentreExtraction<T>::analyse(const vq::AudioRange<T, 16>& io) noexcept
{
    const std::size_t w = stftBlock;
    if (w == 0 || io.channelCount != 2 || io.sampleCount != w)
        return false;
    const std::size_t frameLength = 2 * w;
    const std::size_t bins = 2 * w + 1;
    T* left = timeBuffers.data();
    T* right = left + 4 * w;
    T* leftSpectrum = spectra.data();
    T* rightSpectrum = leftSpectrum + 2 * bins;

    // The lengths are checked above, so no frame refuses its block. The
    // analysis frames fill the first 2W samples; the padding stays zero.
    analysisFrames[0].process(left, frameLength, io.channel[0], w);
    analysisFrames[1].process(right, frameLength, io.channel[1], w);
    transform.forward(left, leftSpectrum);
    transform.forward(right, rightSpectrum);
    analysed = true;
    return true;
}

template <typename T>
bool CentreExtraction<T>::synthesise(const vq::AudioRange<T, 16>& upmix) noexcept
{
    const std::size_t w = stftBlock;
    if (w == 0 || !analysed || upmix.channelCount != 3 || upmix.sampleCount != w)
        return false;
    // Cleared first, so a second synthesise without a new analyse returns false.
    analysed = false;
    const std::size_t frameLength = 2 * w;
    const std::size_t bins = 2 * w + 1;
    T* left = timeBuffers.data();
    T* right = left + 4 * w;
    T* centre = right + 4 * w;
    T* leftSpectrum = spectra.data();
    T* rightSpectrum = leftSpectrum + 2 * bins;
    T* centreSpectrum = rightSpectrum + 2 * bins;

    estimateCentre(leftSpectrum, rightSpectrum, binWeights.data(), centreSpectrum, bins, midBins);
    transform.inverse(centreSpectrum, centre);

    const T sqrt2 = T(1.4142135623730951);
    // Only the first 2W samples of the 4W inverse are used. The left and right buffers still hold
    // their input frames, because forward takes its input as const.
    for (std::size_t i = 0; i < frameLength; ++i)
    {
        left[i] -= centre[i];
        right[i] -= centre[i];
        centre[i] *= sqrt2;
    }
    synthesisFrames[0].process(upmix.channel[0], w, left, frameLength);
    synthesisFrames[1].process(upmix.channel[1], w, right, frameLength);
    synthesisFrames[2].process(upmix.channel[2], w, centre, frameLength);
    return true;
}

template class CentreExtraction<float>;
template class CentreExtraction<double>;

} // namespace vq::orvane
