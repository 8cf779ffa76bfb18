#pragma once

#include "support/gui/ControlFixture.h"
#include "support/plugin/RecordingEngine.h"

#include <gtest/gtest.h>

namespace vq::test {

/**
 * The editor's controls over a processor prepared at 48 kHz with engines from a
 * recording constructor (latency 100 × (quality + 1) + topology, meters the
 * test writes). Message thread only; processOneBlock stands in for the
 * audio thread.
 */
class EngineControlFixture : public ControlFixture
{
protected:
    ~EngineControlFixture() override { processor.releaseResources(); }

    /**
     * Hands the processor the recording constructor and prepares it for host
     * blocks of up to blockSize frames: one engine is built at once. A test
     * that never calls it runs the real engines.
     */
    void prepare(int blockSize = 64)
    {
        processor.setEngineConstructor(engines.function());
        processor.setRateAndBufferSizeDetails(48000.0, blockSize);
        processor.prepareToPlay(48000.0, blockSize);
        ASSERT_NE(engines.latest(), nullptr);
    }

    /** One silent block of 64 frames, as the audio thread runs it: it publishes the engine's meters. */
    void processOneBlock()
    {
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    }

    RecordingConstructor engines;
};

} // namespace vq::test
