#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vq::jp {

/**
 * A value range given by breakpoints in real units, ascending, at least two.
 * Every segment between neighbouring breakpoints takes the same share of the
 * normalised travel 0 to 1 and maps linearly inside it, so a level fader can
 * give -6 dB half of its travel and 0 dB three quarters.
 *
 * Threads: immutable after construction; any thread may map values. The
 * mappings allocate nothing (a binary search over the breakpoints).
 */
class RangedB
{
public:
    explicit RangedB(juce::Array<float> breakpoints);

    /** A value in real units to 0..1. */
    float toNormalised(float value) const noexcept;

    /** 0..1 to a value in real units. */
    float fromNormalised(float position) const noexcept;

    /**
     * A JUCE range over the first to the last breakpoint whose mappings are the
     * two above, with interval 0, skew 1 and no snap function. The range refers
     * to this object, which must outlive it.
     */
    juce::NormalisableRange<float> createNormalisableRange() const;

    const juce::Array<float>& getBreakpoints() const noexcept { return breakpoints; }

private:
    juce::Array<float> breakpoints;
};

} // namespace vq::jp
