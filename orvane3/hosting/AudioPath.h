#pragma once

#include "orvane3/hosting/AudioThreadData.h"
#include "orvane3/hosting/BlockGatherer.h"
#include "orvane3/hosting/EngineBlock.h"
#include "orvane3/hosting/EngineHandover.h"
#include "orvane3/hosting/EngineTransition.h"
#include "orvane3/hosting/InstalledEngine.h"
#include "orvane3/state/ParamConfigs.h"
#include "vq/orvane/v3/parameter/Dynamic.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vq::jp::orvane3 {

/**
 * The plug-in's audio path, from the host's buffer to the engine and back:
 * it maps the host's channels onto the main signal and the band outputs,
 * takes the engine the hand-over has installed (through an EngineTransition
 * in real time, at once offline), gathers the host's frames into engine
 * blocks (BlockGatherer) and runs each block through the engine with the
 * per-block record read from the host parameters when the block is complete
 * (processEngineBlock), publishing the meters after every engine block.
 *
 * The engine never sees the host's blocks: every engine block has the one
 * length the engines are planned for (engineBlock), so a call of one frame
 * costs no more per frame than a long one, and the output is the same, sample
 * for sample, however the host cuts its stream. Every engine block takes the
 * settings in effect at its last frame and glides to them over the block (a
 * change reaches the engine block holding its frame). The host hears the
 * engine block as latency beside the engine's own.
 *
 * The record comes straight from what the processor hands it at construction:
 * the parameter table, every row's raw host value (indexed by table row, filled
 * before the first block and never changed afterwards), and the solo flags and
 * the meter-reset request of AudioThreadData.
 *
 * Threads: configure allocates (construction or prepareToPlay, on the host's
 * thread while no block runs); requestReset, engineBlock and currentRecord
 * from any thread; processBlock on the audio thread only, which it never makes
 * allocate, free, lock or wait.
 */
class AudioPath
{
public:
    /** The widest main bus: the engine processes one or two channels. */
    static constexpr int mainChannels = static_cast<int>(BlockGatherer::mainChannels);

    AudioPath(EngineHandover& engineHandover, const ParamConfigs& parameterTable,
              const std::vector<std::atomic<float>*>& rawParameterValues, AudioThreadData& audioThreadData);

    AudioPath(const AudioPath&) = delete;
    AudioPath& operator=(const AudioPath&) = delete;

    /**
     * Gathers the host's frames into engine blocks of `block` (allocates); the gathered frames start at
     * silence. Host thread, while no block runs.
     */
    void configure(EngineBlock block);
    /**
     * Takes the installed engine for the stream about to start, waiting for the hand-over's lock if it must:
     * the audio thread only tries that lock, so one busy at the stream's first block (the message thread
     * installing or freeing an engine) would leave that block without its engine, passed through untouched,
     * and the next one starting the stream afresh. A change still running ends: the new stream starts on the
     * installed engine alone. Host thread (prepareToPlay, after the hand-over prepared), while no block runs.
     */
    void takeEngineBeforeStream();
    /** The engine block's length in frames, which the host hears as latency beside the engine's. Any thread. */
    std::uint32_t engineBlock() const noexcept { return gatheredBlock.load(); }

    /** Clears the engine's signal state and the gathered frames before the audio thread's next block. Any thread. */
    void requestReset() noexcept { resetRequested = true; }

    /** The per-block record of the current parameter values and solo flags. Any thread; allocates nothing. */
    vq::orvane::v3::parameter::Dynamic currentRecord(bool bypass) const noexcept;

    /**
     * One host call: `buffer` holds the main channels, then each band's outputs, every group `mainWidth`
     * channels wide (missing channels are skipped). `bypass` goes into the record of every engine block the
     * call completes; `offline` says the host renders offline (a new engine is heard at once). Without an
     * engine the buffer stays as it is. Audio thread.
     */
    void processBlock(juce::AudioBuffer<float>& buffer, int mainWidth, bool bypass, bool offline) noexcept;

private:
    /** Takes the installed engine when no change runs; a new one fades in, or starts the stream afresh. */
    void takeInstalledEngine(bool offline) noexcept;
    /** One complete engine block of `length` frames, in place on the gathered block's channels. */
    void processEngineBlock(float* const* io, float* const* bandOutputs, std::uint32_t length, bool bypass) noexcept;

    EngineHandover& engines;
    const ParamConfigs& table;
    const std::vector<std::atomic<float>*>& parameterValues;
    AudioThreadData& threadData;

    /**
     * Audio thread only: the engine of the current block, taken from the hand-over at its start (and before the
     * stream's first, by takeEngineBeforeStream).
     */
    std::shared_ptr<InstalledEngine> engine;
    /**
     * Audio thread only: a block of the current stream has run on `engine`. Until then a newly installed engine
     * replaces it outright, as at a stream's start without one.
     */
    bool streamHeard = false;
    /** Audio thread only: the change from the previous engine to `engine`. */
    EngineTransition transition;
    /** The host's frames on their way to the engine; the audio thread's, but configured by the host's thread. */
    BlockGatherer gatherer;
    std::atomic<std::uint32_t> gatheredBlock{0};
    std::atomic<bool> resetRequested{false};
};

} // namespace vq::jp::orvane3
