#include "vq/orvane/v3/HeldPeak.h"

#include "vq/audio/measure/LevelDb.h"

#include <cmath>
#include <limits>

namespace vq::orvane::v3 {

template <typename T>
void HeldPeak<T>::setup(T newHoldSeconds, std::uint32_t sampleRate)
{
    holdSeconds = newHoldSeconds;
    rate = static_cast<T>(sampleRate);
    reset();
}

template <typename T>
void HeldPeak<T>::reset()
{
    lastMagnitude = T(1);
    lastDb = T(0);
    heldMagnitude = T(0);
    heldDb = -std::numeric_limits<T>::infinity();
    elapsedSeconds = holdSeconds;
}

template <typename T>
void HeldPeak<T>::take(T largest, std::size_t sampleCount)
{
    if (sampleCount > 0)
    {
        lastMagnitude = largest;
        // Formed when it may be shown: above the held magnitude, or at the hold's end (below).
        lastDb = std::numeric_limits<T>::quiet_NaN();
    }
    const T blockSeconds = static_cast<T>(sampleCount) / rate;
    // log10 never decreases, so a magnitude not above the one shown never reads higher in dB.
    bool shown = false;
    if (lastMagnitude > heldMagnitude)
    {
        if (std::isnan(lastDb))
            lastDb = audio::measure::level_db(lastMagnitude);
        shown = lastDb > heldDb;
    }
    if (shown || elapsedSeconds + blockSeconds >= holdSeconds)
    {
        if (std::isnan(lastDb))
            lastDb = audio::measure::level_db(lastMagnitude);
        // Silence (and NaN) reads −inf: any later reading above it shows.
        heldMagnitude = lastMagnitude > 0 ? lastMagnitude : T(0);
        heldDb = lastDb;
        elapsedSeconds = blockSeconds;
    }
    else
    {
        elapsedSeconds += blockSeconds;
    }
}

template class HeldPeak<float>;
template class HeldPeak<double>;

} // namespace vq::orvane::v3
