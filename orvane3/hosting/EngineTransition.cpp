/*
 * Runs the replaced engine beside the newly installed one, so the change is heard without a gap.
 * begin keeps the outgoing engine and derives the phase lengths. Each process call then feeds the
 * host block in pieces through both engines; the old engine gets its own copy of the input and
 * zeroed band buffers. Until the fade starts, the host hears the old engine. At each block's end,
 * advance steps through filling, probing, draining and fading, and once the fade is complete
 * cancel drops the old engine, so later blocks go to the new one alone.
 */
#include "orvane3/hosting/EngineTransition.h"

#include <algorithm>
#include <cmath>

namespace vq::jp::orvane3 {

EngineTransition::EngineTransition(std::size_t bandCount)
    : bandChannels(mainChannels * bandCount), buffers((mainChannels + bandChannels) * pieceLength, 0.0f),
      oldBands(bandChannels, nullptr), ownBands(bandChannels, nullptr)
{}

void EngineTransition::begin(std::shared_ptr<InstalledEngine> previous, const InstalledEngine& next) noexcept
{
    // Without a previous engine there is nothing to run beside, so no change starts.
    if (previous == nullptr)
        return;
    const auto& from = previous->info->staticParameters;
    const auto& to = next.info->staticParameters;
    // A different rate or channel count, or no positive rate for the timing below, means the new
    // engine is heard at once.
    if (from.sampleRate != to.sampleRate || from.channels != to.channels || to.sampleRate <= 0)
        return;
    outgoing = std::move(previous);
    phase = Phase::filling;
    position = 0;
    // Negative lengths count as zero, so that phase ends at the first block's end.
    fillLength = static_cast<std::uint64_t>(std::max(0, next.engine->fill_length()));
    drainLength = static_cast<std::uint64_t>(std::max(0, next.engine->latency()));
    latencyChanged = outgoing->engine->latency() != next.engine->latency();
    // At 48 kHz the probe is 2400 samples and the fade 960; the fade is at least 1, so the step in
    // processPiece never divides by zero.
    probeLength = static_cast<std::uint32_t>(std::lround(to.sampleRate * probeSeconds));
    fadeLength = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(to.sampleRate * fadeSeconds)));
}

void EngineTransition::cancel() noexcept
{
    outgoing = nullptr;
}

void EngineTransition::resetMeters() noexcept
{
    if (outgoing != nullptr)
        outgoing->engine->reset_meters();
}

const vq::orvane::v3::Meters& EngineTransition::process(vq::orvane::v3::Interface& current,
                                                        const vq::orvane::v3::parameter::Dynamic& record,
                                                        float* const* io, float* const* bandOutputs,
                                                        std::uint32_t numSamples) noexcept
{
    current.set_dynamic(record);
    if (outgoing == nullptr)
    {
        current.process(io, bandOutputs, numSamples);
        return current.meters();
    }
    auto& old = *outgoing->engine;
    old.set_dynamic(record);
    // Pieces fit the pieceLength buffers: a block of 5000 samples runs as 2048, 2048 and 904.
    for (std::uint32_t offset = 0; offset < numSamples;)
    {
        const std::uint32_t length = std::min(numSamples - offset, pieceLength);
        processPiece(current, io, bandOutputs, offset, length);
        offset += length;
    }
    // Chosen before advance, so the block whose end starts the fade still reports the old engine's
    // meters.
    const bool oldHeard = phase != Phase::fading;
    const auto& meters = oldHeard ? old.meters() : current.meters();
    advance(current, numSamples);
    return meters;
}

void EngineTransition::processPiece(vq::orvane::v3::Interface& current, float* const* io, float* const* bandOutputs,
                                    std::uint32_t offset, std::uint32_t length) noexcept
{
    // The old engine's pointers: its own copy of the input, and zeroed band outputs (a band it does not
    // have stays silent rather than keeping what the buffer held).
    float* oldIo[mainChannels] = {};
    float* ownIo[mainChannels] = {};
    for (std::size_t c = 0; c < mainChannels; ++c)
        if (io[c] != nullptr)
        {
            oldIo[c] = buffers.data() + c * pieceLength;
            ownIo[c] = io[c] + offset;
            // The copy is taken before current processes the host buffer in place, so both engines
            // see the same input.
            std::copy(ownIo[c], ownIo[c] + length, oldIo[c]);
        }
    for (std::size_t b = 0; b < bandChannels; ++b)
    {
        oldBands[b] = ownBands[b] = nullptr;
        if (bandOutputs[b] != nullptr)
        {
            oldBands[b] = buffers.data() + (mainChannels + b) * pieceLength;
            ownBands[b] = bandOutputs[b] + offset;
            std::fill(oldBands[b], oldBands[b] + length, 0.0f);
        }
    }

    current.process(ownIo, ownBands.data(), length);
    outgoing->engine->process(oldIo, oldBands.data(), length);

    const auto mix = [&](float* own, const float* old) {
        // Before the fade, the new engine's output is discarded and the host hears only the old
        // one.
        if (phase != Phase::fading)
        {
            std::copy(old, old + length, own);
            return;
        }
        const float step = 1.0f / static_cast<float>(fadeLength);
        for (std::uint32_t k = 0; k < length; ++k)
        {
            // With a fade of 960 at position 480, x = 0.5: the linear gains are 0.5 and 0.5, and
            // equal power gives about 0.707 each.
            const float x = std::min(1.0f, static_cast<float>(position + k) * step);
            // Equal power for misaligned (uncorrelated) outputs, equal amplitude for aligned ones.
            const float gain = latencyChanged ? std::sin(x * 1.5707964f) : x;
            const float oldGain = latencyChanged ? std::cos(x * 1.5707964f) : 1.0f - x;
            own[k] = own[k] * gain + old[k] * oldGain;
        }
    };
    for (std::size_t c = 0; c < mainChannels; ++c)
        if (ownIo[c] != nullptr)
            mix(ownIo[c], oldIo[c]);
    for (std::size_t b = 0; b < bandChannels; ++b)
        if (ownBands[b] != nullptr)
            mix(ownBands[b], oldBands[b]);
    // Counted once per piece, after every channel has faded from the same starting position.
    if (phase == Phase::fading)
        position += length;
}

void EngineTransition::advance(vq::orvane::v3::Interface& current, std::uint32_t length) noexcept
{
    switch (phase)
    {
    case Phase::filling:
        position += length;
        // Any overshoot past the phase's end is dropped: the next phase starts from zero at the
        // next block.
        if (position >= fillLength)
        {
            // Both engines measure the level their dynamics follow over the same input.
            current.start_level_probe();
            outgoing->engine->start_level_probe();
            phase = Phase::probing;
            position = 0;
        }
        break;
    case Phase::probing:
        position += length;
        if (position >= probeLength)
        {
            current.carry_dynamics_from(*outgoing->engine);
            phase = Phase::draining;
            position = 0;
        }
        break;
    case Phase::draining:
        // Blocks the new engine processed before it took the state over are still on their way out.
        position += length;
        if (position >= drainLength)
        {
            phase = Phase::fading;
            position = 0;
        }
        break;
    case Phase::fading:
        // processPiece counted the faded samples.
        if (position >= fadeLength)
            cancel();
        break;
    }
}

} // namespace vq::jp::orvane3
