/*
 * Measures loudness block by block. prepare designs a high shelf and a high-pass filter for the
 * rate and sets the block length. process runs each channel through both filters and adds the
 * squared output to the current block. Each finished block's energy goes first to the derived
 * meter's on_block, then to every BlockSink added by feed. The derived class supplies
 * settings_valid, on_reset and on_block through static casts, and process_pair runs two mono
 * meters in one loop.
 */
#include "vq/audio/measure/EBU/CRTP.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vq/audio/measure/EBU/Integrated.h"
#include "vq/audio/measure/EBU/NonGated.h"

namespace vq::audio::measure::EBU {

namespace {

/**
 * Shelf constants built from A = 10^(4/40). The float meter forms A + 1, A − 1
 * and −2A from the single-precision A, so its coefficients come from one
 * consistent value of A.
 */
template <typename T>
struct ShelfConstants;

template <>
struct ShelfConstants<double>
{
    static constexpr double a = 1.2589254117941673;
    static constexpr double aPlusOne = 2.2589254117941673;
    static constexpr double aMinusOne = 0.2589254117941673;
    static constexpr double minusTwoA = -2.5178508235883346;
};

template <>
struct ShelfConstants<float>
{
    static constexpr float a = 1.2589254117941673f;
    static constexpr float aPlusOne = a + 1.0f;
    static constexpr float aMinusOne = a - 1.0f;
    static constexpr float minusTwoA = -2.0f * a;
};

} // namespace

template <typename Derived, typename T>
bool CRTP<Derived, T>::prepare(std::uint32_t sampleRate, std::uint32_t channels)
{
    if (sampleRate == 0)
        return false;
    // Written as !(x > 0) so a NaN block_seconds fails as well as zero or negative.
    if (!(block_seconds > 0) || !static_cast<const Derived&>(*this).settings_valid())
        return false;
    const T rate = static_cast<T>(sampleRate);
    // Truncates: 0.4 s at 48000 Hz gives 19200 samples, and a length under one sample gives 0 and
    // fails.
    block_size = static_cast<std::uint32_t>(block_seconds * rate);
    if (block_size == 0)
        return false;
    filter_states.resize(channels);
    // Both corners must lie below Nyquist; 1500 Hz is the higher one.
    if (rate / 2 < 1500)
        return false;
    // Only rates with both corners below Nyquist get here: 2000 Hz stops above (1000 < 1500),
    // 44100 Hz passes.
    design_shelf(rate);
    design_high_pass(rate);
    // Runs after block_size is set, because reset arms the countdown from it and clears the filter
    // history.
    this->reset();
    return true;
}

template <typename Derived, typename T>
void CRTP<Derived, T>::design_shelf(T rate) noexcept
{
    // High shelf from the bilinear transform with the corner prewarped: corner
    // 1500 Hz, Q 0.7, gain A² = +4 dB towards Nyquist.
    using K = ShelfConstants<T>;
    const T w = T(9424.77796076938) / rate; // 2π·1500 / rate
    const T s = std::sin(w);
    const T c = std::cos(w);
    const T g = static_cast<T>(s * T(1.1220184543019636) / 0.7); // s·√A / Q, the quotient in double
    // Dividing every coefficient by a0 gives the recursion an output coefficient of 1.
    const T a0 = K::aPlusOne - K::aMinusOne * c + g;
    shelf.b0 = K::a * (K::aPlusOne + K::aMinusOne * c + g) / a0;
    shelf.b1 = K::minusTwoA * (K::aMinusOne + K::aPlusOne * c) / a0;
    shelf.b2 = K::a * (K::aPlusOne + K::aMinusOne * c - g) / a0;
    shelf.a1 = T(2) * (K::aMinusOne - K::aPlusOne * c) / a0;
    shelf.a2 = (K::aPlusOne - K::aMinusOne * c - g) / a0;
}

template <typename Derived, typename T>
void CRTP<Derived, T>::design_high_pass(T rate) noexcept
{
    // Second-order Butterworth high-pass at 60 Hz by the bilinear transform.
    const T k = std::tan(T(188.49555921538757) / rate); // tan(π·60 / rate)
    // t is √2·k, the 1/Q term of a Butterworth section (Q = 1/√2).
    const T t = k * T(1.414213562373095);
    const T n = T(1) / (t + T(1) + k * k);
    // The numerator n, −2n, n sums to zero, so the filter passes nothing at 0 Hz.
    high_pass.b0 = n;
    high_pass.b1 = T(-2) * n;
    high_pass.b2 = n;
    high_pass.a1 = T(2) * n * (k * k - T(1));
    high_pass.a2 = n * (T(1) - t + k * k);
}

template <typename Derived, typename T>
void CRTP<Derived, T>::reset()
{
    std::fill(filter_states.begin(), filter_states.end(), FilterState{});
    static_cast<Derived&>(*this).on_reset();
    remaining = block_size;
    block_energy = 0;
}

template <typename Derived, typename T>
bool CRTP<Derived, T>::process(const AudioRange<const T>& block)
{
    // Without a block length no block could ever finish.
    if (block_size == 0 || remaining == 0)
        return false;
    // The channel count set by prepare must match; a channel above it would have no filter state.
    if (block.channelCount != filter_states.size())
        return false;

    std::size_t offset = 0;
    while (offset < block.sampleCount)
    {
        // Each run stops at the block boundary: with 100 samples left and 512 given, a run of 100
        // closes the block first.
        const std::size_t run = std::min<std::size_t>(block.sampleCount - offset, remaining);
        for (std::uint32_t c = 0; c < block.channelCount; ++c)
            block_energy += weigh(block.channel[c] + offset, run, filter_states[c]);
        remaining -= static_cast<std::uint32_t>(run);
        offset += run;
        if (remaining == 0)
            finish_block();
    }
    return true;
}

template <typename Derived, typename T>
void CRTP<Derived, T>::finish_block() noexcept
{
    // The derived meter sees the energy before the followers; then the sum is cleared and the
    // countdown rearmed.
    static_cast<Derived&>(*this).on_block(block_energy);
    for (BlockSink<T>* follower : followers)
        follower->add_block(block_energy);
    block_energy = 0;
    remaining = block_size;
}

template <typename Derived, typename T>
bool CRTP<Derived, T>::process_pair(CRTP& first, const T* firstSamples, CRTP& second, const T* secondSamples,
                                    std::size_t count)
{
    // The joint loop needs both meters prepared, mono, with equal block lengths and at the same
    // point in their blocks; otherwise each is processed alone.
    if (first.block_size == 0 || first.remaining == 0 || first.filter_states.size() != 1 ||
        second.filter_states.size() != 1 || second.block_size != first.block_size ||
        second.remaining != first.remaining)
    {
        const auto single = [count](const T* samples) {
            AudioRange<const T> block;
            block.channel[0] = samples;
            block.channelCount = 1;
            block.sampleCount = count;
            return block;
        };
        // If the first fails, && skips the second, which stays unchanged.
        return first.process(single(firstSamples)) && second.process(single(secondSamples));
    }

    // weigh() for both meters in one loop: the same operations per meter, two independent recursions.
    const Biquad fs = first.shelf, fh = first.high_pass, ss = second.shelf, sh = second.high_pass;
    // Coefficients and states are copied to locals for the loop, and the states are written back
    // at the end.
    FilterState p = first.filter_states[0], q = second.filter_states[0];
    std::size_t offset = 0;
    while (offset < count)
    {
        const std::size_t run = std::min<std::size_t>(count - offset, first.remaining);
        const T* a = firstSamples + offset;
        const T* b = secondSamples + offset;
        // Summing each run in a local and adding it once matches how process adds weigh's result,
        // so block energies equal those of two process calls.
        T firstSum = 0;
        T secondSum = 0;
        for (std::size_t k = 0; k < run; ++k)
        {
            const T z = weigh_step(fs, fh, p, a[k]);
            const T w = weigh_step(ss, sh, q, b[k]);
            firstSum += z * z;
            secondSum += w * w;
        }
        first.block_energy += firstSum;
        second.block_energy += secondSum;
        first.remaining -= static_cast<std::uint32_t>(run);
        second.remaining -= static_cast<std::uint32_t>(run);
        offset += run;
        if (first.remaining == 0)
        {
            first.finish_block();
            second.finish_block();
        }
    }
    first.filter_states[0] = p;
    second.filter_states[0] = q;
    return true;
}

template <typename Derived, typename T>
bool CRTP<Derived, T>::feed(BlockSink<T>& follower)
{
    // The follower must have the same block length, and this meter must be prepared, since
    // block_size is 0 before that.
    if (block_size == 0 || follower.block_length() != block_size)
        return false;
    // Kept by pointer and not owned, so the follower must outlive later blocks; adding it twice
    // delivers each block twice.
    followers.push_back(&follower);
    return true;
}

template <typename Derived, typename T>
T CRTP<Derived, T>::weigh(const T* samples, std::size_t count, FilterState& state) const noexcept
{
    const Biquad sh = shelf;
    const Biquad hp = high_pass;
    FilterState s = state;
    T sumOfSquares = 0;
    for (std::size_t k = 0; k < count; ++k)
    {
        const T z = weigh_step(sh, hp, s, samples[k]);
        sumOfSquares += z * z;
    }
    state = s;
    return sumOfSquares;
}

template <typename Derived, typename T>
T CRTP<Derived, T>::min_value() const
{
    return -std::numeric_limits<T>::infinity();
}

template <typename Derived, typename T>
T CRTP<Derived, T>::loudness(T energy, std::uint64_t samples) noexcept
{
    constexpr T floor = -std::numeric_limits<T>::infinity();
    // The negated test also sends NaN energy here, along with zero or negative energy and a zero
    // sample count.
    if (!(energy > 0) || samples == 0)
        return floor;
    // Energy 2 over 2 samples gives 10·log10(1) − 0.691 = −0.691.
    const T lufs = T(10) * std::log10(energy / static_cast<T>(samples)) - T(0.691);
    // NaN or infinite energy has no loudness; it must not reach an average.
    return std::isfinite(lufs) ? lufs : floor;
}

template class CRTP<Integrated<float>, float>;
template class CRTP<Integrated<double>, double>;
template class CRTP<NonGated<float>, float>;
template class CRTP<NonGated<double>, double>;

} // namespace vq::audio::measure::EBU
