#pragma once

#include <cstdint>

#include "vq/AudioRange.h"

namespace vq::audio::measure {

/**
 * A meter: takes blocks of multi-channel audio and keeps one reading, fetched
 * after each block. Holders own meters as std::unique_ptr<Interface<T>> and use
 * only these operations.
 *
 * Threads: a meter belongs to one engine and is touched only by the thread that
 * runs that engine; there is no locking. `prepare` may allocate; `reset`,
 * `process`, `value` and `min_value` never do.
 */
template <typename T>
class Interface
{
public:
    virtual ~Interface() = default;

    /** Sets the meter up for a sample rate and a channel count; false when refused. */
    virtual bool prepare(std::uint32_t sampleRate, std::uint32_t channels) = 0;

    /** Returns the meter to its state right after `prepare`. */
    virtual void reset() = 0;

    /** Consumes every channel of one block; the meter only reads the samples. */
    virtual bool process(const AudioRange<const T>& block) = 0;

    /** The current reading: dB for level meters, LUFS for loudness meters. */
    virtual T value() const = 0;

    /** The lowest reading the meter can report (negative infinity). */
    virtual T min_value() const = 0;
};

} // namespace vq::audio::measure
