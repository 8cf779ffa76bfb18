#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vq/audio/measure/EBU/BlockSink.h"
#include "vq/audio/measure/Interface.h"

namespace vq::audio::measure::EBU {

/**
 * Common base of the K-weighted loudness meters. It weights every channel by
 * a +4 dB high shelf at 1500 Hz followed by a second-order Butterworth
 * high-pass at 60 Hz, both designed at the meter's own rate, cuts the signal
 * into consecutive blocks of `block_seconds` counted from the last reset
 * (independent of how the signal is divided into calls) and hands the energy
 * of every finished block, Σz² over all channels, to `Derived`.
 *
 * Loudness is 10·log10(energy / samples) − 0.691 LUFS; zero energy and any
 * non-finite result read negative infinity.
 *
 * Hooks of `Derived`, called without virtual dispatch:
 *   bool settings_valid() const   — its own construction arguments are usable;
 *   void on_block(T energy)       — a block has finished;
 *   void on_reset()               — clear the accumulators.
 *
 * The members are defined in CRTPDefinitions.h, which the implementation file
 * of each derived meter includes to instantiate its base.
 *
 * Threads: one thread per meter. `prepare` allocates (one filter state per
 * channel); `process`, `reset` and `value` do not.
 */
template <typename Derived, typename T>
class CRTP : public Interface<T>, public BlockSink<T>
{
public:
    /**
     * Designs the weighting for `sampleRate`, keeps one filter state per channel
     * and resets. False for rate 0, a block length not above 0, a block of less
     * than one sample, a rate below 3000 Hz or settings the derived meter
     * refuses; what earlier steps changed then stays.
     */
    bool prepare(std::uint32_t sampleRate, std::uint32_t channels) override;

    /** Clears the filter states, the unfinished block and the derived averages. */
    void reset() override;

    /**
     * Weights and accumulates one block. False, changing nothing, when the
     * channel count differs from the prepared one or when no block length is
     * set (never prepared, or a refused `prepare`).
     */
    bool process(const AudioRange<const T>& block) override;

    /** Most meters `process_together` runs side by side. */
    static constexpr std::size_t maxTogether = 4;

    /**
     * The same as `meters[i]->process` of the single channel `samples[i]`,
     * `count` samples long, for i from 0 to `meterCount` − 1 (at most
     * maxTogether), with the same results. When every meter weights one
     * channel and all share their block length and stand at the same point of
     * their blocks (meters reset and fed together, as the channels of the
     * engine's input and output are), their weightings run side by side in the
     * lanes of one vector, each lane with the arithmetic of its meter alone, so
     * that one recursion's latency serves them all. False when a meter refuses
     * its block (those before it have then taken theirs).
     */
    static bool process_together(CRTP* const* meters, const T* const* samples, std::size_t meterCount,
                                 std::size_t count);

    T min_value() const override;

    /** Hands a block weighted elsewhere to `Derived` as if this meter had finished it. */
    void add_block(T energy) override { static_cast<Derived&>(*this).on_block(energy); }
    std::uint32_t block_length() const override { return block_size; }

    /**
     * From now on every block this meter finishes also goes to `follower`
     * (another loudness meter of the same channel, reset together with this
     * one), which then needs no `process` of its own for that signal: one
     * weighting serves both. False, changing nothing, when the block lengths
     * differ or this meter is not prepared. Set-up only: allocates.
     */
    bool feed(BlockSink<T>& follower);

protected:
    explicit CRTP(T blockSeconds) noexcept : block_seconds(blockSeconds) {}

    /** 10·log10(energy / samples) − 0.691, or negative infinity for no energy, no samples or a non-finite result. */
    static T loudness(T energy, std::uint64_t samples) noexcept;

    /** Samples per block; 0 until `prepare`. */
    std::uint32_t block_size = 0;

private:
    struct FilterState
    {
        T s1 = 0; ///< shelf state
        T s2 = 0;
        T h1 = 0; ///< high-pass state
        T h2 = 0;
    };

    /** Transposed direct form II coefficients; the defaults pass the signal unchanged. */
    struct Biquad
    {
        T b0 = 1;
        T b1 = 0;
        T b2 = 0;
        T a1 = 0;
        T a2 = 0;
    };

    /** One sample through the shelf and then the high-pass, with state `s`; returns the weighted sample. */
    static T weigh_step(const Biquad& sh, const Biquad& hp, FilterState& s, T x) noexcept
    {
        const T y = sh.b0 * x + s.s1;
        s.s1 = s.s2 + sh.b1 * x - sh.a1 * y;
        s.s2 = sh.b2 * x - sh.a2 * y;
        const T z = hp.b0 * y + s.h1;
        s.h1 = s.h2 + hp.b1 * y - hp.a1 * z;
        s.h2 = hp.b2 * y - hp.a2 * z;
        return z;
    }

    void design_shelf(T rate) noexcept;
    void design_high_pass(T rate) noexcept;

    /** Weights `count` samples through `state` and returns Σz². */
    T weigh(const T* samples, std::size_t count, FilterState& state) const noexcept;
    /** Hands the finished block to `Derived` and the followers and starts the next one. */
    void finish_block() noexcept;

    std::vector<FilterState> filter_states;
    /** Meters that take this meter's finished blocks too. */
    std::vector<BlockSink<T>*> followers;
    Biquad shelf;
    Biquad high_pass;
    /** Samples still missing to complete the current block. */
    std::uint32_t remaining = 0;
    /** Σz² of the current block so far, all channels. */
    T block_energy = 0;
    const T block_seconds;
};

} // namespace vq::audio::measure::EBU
