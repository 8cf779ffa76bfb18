#pragma once

// The member definitions of CRTP, for the implementation file of each meter derived from it, which
// instantiates its base there (`template class CRTP<Meter<float>, float>;`): the base calls its meter's hooks,
// so it can be instantiated only where the meter is complete, and the meters include the base, not the base
// its meters.
#include "vq/audio/measure/EBU/CRTP.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

namespace vq::audio::measure::EBU {

namespace detail {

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

/** Coefficients per lane in WeighFour: shelf b0, b1, b2, a1, a2, then the high-pass's. */
inline constexpr std::size_t weighCoefficients = 10;
/** State values per lane in WeighFour: shelf s1, s2, then the high-pass's h1, h2. */
inline constexpr std::size_t weighStates = 4;
inline constexpr std::size_t weighLanes = 4;

/**
 * Four single-channel K-weightings side by side (a kernel of vq/simd/Dispatch.h): lane i filters
 * samples[i][from … from + count) with coefficients[c·4 + i] and state[v·4 + i] and adds Σz² into
 * sums[i], with the operations of CRTP::weigh_step in its order, so every lane has the bits of a
 * meter alone in both forms. Four floats fill a 16-byte vector; four doubles one AVX vector, or
 * two 16-byte ones.
 */
template <typename T>
struct WeighFour
{
    template <simd::Form F>
    static VQ_SIMD_INLINE void run(const T* const* samples, std::size_t from, std::size_t count, const T* coefficients,
                                   T* state, T* sums) noexcept
    {
        using V = std::conditional_t<F == simd::Form::avx && std::is_same_v<T, double>, simd::double4,
                                     typename simd::Lanes32<T>::Half>;
        constexpr std::size_t width = simd::lane_count<V>;
        constexpr std::size_t parts = weighLanes / width;
        V c[weighCoefficients][parts];
        V v[weighStates][parts];
        V sum[parts];
        for (std::size_t p = 0; p < parts; ++p)
        {
            for (std::size_t k = 0; k < weighCoefficients; ++k)
                c[k][p] = simd::load_as<V>(coefficients + k * weighLanes + p * width);
            for (std::size_t k = 0; k < weighStates; ++k)
                v[k][p] = simd::load_as<V>(state + k * weighLanes + p * width);
            sum[p] = simd::load_as<V>(sums + p * width);
        }
        for (std::size_t n = from; n < from + count; ++n)
            for (std::size_t p = 0; p < parts; ++p)
            {
                V x;
                for (std::size_t j = 0; j < width; ++j)
                    x[j] = samples[p * width + j][n];
                V& s1 = v[0][p];
                V& s2 = v[1][p];
                V& h1 = v[2][p];
                V& h2 = v[3][p];
                const V y = c[0][p] * x + s1;
                s1 = s2 + c[1][p] * x - c[3][p] * y;
                s2 = c[2][p] * x - c[4][p] * y;
                const V z = c[5][p] * y + h1;
                h1 = h2 + c[6][p] * y - c[8][p] * z;
                h2 = c[7][p] * y - c[9][p] * z;
                sum[p] += z * z;
            }
        for (std::size_t p = 0; p < parts; ++p)
            for (std::size_t j = 0; j < width; ++j)
            {
                for (std::size_t k = 0; k < weighStates; ++k)
                    state[k * weighLanes + p * width + j] = v[k][p][j];
                sums[p * width + j] = sum[p][j];
            }
    }
};

} // namespace detail

template <typename Derived, typename T>
bool CRTP<Derived, T>::prepare(std::uint32_t sampleRate, std::uint32_t channels)
{
    if (sampleRate == 0)
        return false;
    if (!(block_seconds > 0) || !static_cast<const Derived&>(*this).settings_valid())
        return false;
    const T rate = static_cast<T>(sampleRate);
    block_size = static_cast<std::uint32_t>(block_seconds * rate);
    if (block_size == 0)
        return false;
    filter_states.resize(channels);
    // Both corners must lie below Nyquist; 1500 Hz is the higher one.
    if (rate / 2 < 1500)
        return false;
    design_shelf(rate);
    design_high_pass(rate);
    this->reset();
    return true;
}

template <typename Derived, typename T>
void CRTP<Derived, T>::design_shelf(T rate) noexcept
{
    // High shelf from the bilinear transform with the corner prewarped: corner
    // 1500 Hz, Q 0.7, gain A² = +4 dB towards Nyquist.
    using K = detail::ShelfConstants<T>;
    const T w = T(9424.77796076938) / rate; // 2π·1500 / rate
    const T s = std::sin(w);
    const T c = std::cos(w);
    const T g = static_cast<T>(s * T(1.1220184543019636) / 0.7); // s·√A / Q, the quotient in double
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
    const T t = k * T(1.414213562373095);
    const T n = T(1) / (t + T(1) + k * k);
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
    if (block.channelCount != filter_states.size())
        return false;

    std::size_t offset = 0;
    while (offset < block.sampleCount)
    {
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
    static_cast<Derived&>(*this).on_block(block_energy);
    for (BlockSink<T>* follower : followers)
        follower->add_block(block_energy);
    block_energy = 0;
    remaining = block_size;
}

template <typename Derived, typename T>
bool CRTP<Derived, T>::process_together(CRTP* const* meters, const T* const* samples, std::size_t meterCount,
                                        std::size_t count)
{
    const auto single = [count](const T* channel) {
        AudioRange<const T> block;
        block.channel[0] = channel;
        block.channelCount = 1;
        block.sampleCount = count;
        return block;
    };
    const CRTP& lead = *meters[0];
    bool inStep = meterCount <= maxTogether && lead.block_size != 0 && lead.remaining != 0;
    for (std::size_t i = 0; i < meterCount && inStep; ++i)
        inStep = meters[i]->filter_states.size() == 1 && meters[i]->block_size == lead.block_size &&
                 meters[i]->remaining == lead.remaining;
    if (!inStep)
    {
        for (std::size_t i = 0; i < meterCount; ++i)
            if (!meters[i]->process(single(samples[i])))
                return false;
        return true;
    }

    // weigh() in the lanes of WeighFour, lane i for meter i; lanes without a meter repeat meter 0.
    static_assert(maxTogether == detail::weighLanes);
    const T* laneSamples[detail::weighLanes];
    T coefficients[detail::weighCoefficients * detail::weighLanes];
    T state[detail::weighStates * detail::weighLanes];
    for (std::size_t i = 0; i < detail::weighLanes; ++i)
    {
        const CRTP& meter = i < meterCount ? *meters[i] : lead;
        laneSamples[i] = i < meterCount ? samples[i] : samples[0];
        const T values[detail::weighCoefficients] = {
            meter.shelf.b0,     meter.shelf.b1,     meter.shelf.b2,     meter.shelf.a1,     meter.shelf.a2,
            meter.high_pass.b0, meter.high_pass.b1, meter.high_pass.b2, meter.high_pass.a1, meter.high_pass.a2};
        for (std::size_t k = 0; k < detail::weighCoefficients; ++k)
            coefficients[k * detail::weighLanes + i] = values[k];
        const FilterState& s = meter.filter_states[0];
        const T states[detail::weighStates] = {s.s1, s.s2, s.h1, s.h2};
        for (std::size_t k = 0; k < detail::weighStates; ++k)
            state[k * detail::weighLanes + i] = states[k];
    }
    std::size_t offset = 0;
    while (offset < count)
    {
        const std::size_t run = std::min<std::size_t>(count - offset, lead.remaining);
        T sums[detail::weighLanes] = {};
        simd::run<detail::WeighFour<T>>(static_cast<const T* const*>(laneSamples), offset, run,
                                        static_cast<const T*>(coefficients), static_cast<T*>(state),
                                        static_cast<T*>(sums));
        offset += run;
        for (std::size_t i = 0; i < meterCount; ++i)
        {
            CRTP& meter = *meters[i];
            meter.block_energy += sums[i];
            meter.remaining -= static_cast<std::uint32_t>(run);
            if (meter.remaining == 0)
                meter.finish_block();
        }
    }
    for (std::size_t i = 0; i < meterCount; ++i)
        meters[i]->filter_states[0] = {state[i], state[detail::weighLanes + i], state[2 * detail::weighLanes + i],
                                       state[3 * detail::weighLanes + i]};
    return true;
}

template <typename Derived, typename T>
bool CRTP<Derived, T>::feed(BlockSink<T>& follower)
{
    if (block_size == 0 || follower.block_length() != block_size)
        return false;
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
    if (!(energy > 0) || samples == 0)
        return floor;
    const T lufs = T(10) * std::log10(energy / static_cast<T>(samples)) - T(0.691);
    // NaN or infinite energy has no loudness; it must not reach an average.
    return std::isfinite(lufs) ? lufs : floor;
}

} // namespace vq::audio::measure::EBU
