#pragma once

#include "orvane3/hosting/InstalledEngine.h"
#include "orvane3/hosting/MeterExchange.h"
#include "support/BoundedWait.h"
#include "vq/orvane/v3/BandLayout.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vq::test {

/**
 * A stand-in engine that records what the processor hands it: the last
 * per-block record, the channel pointers and first input samples of the last
 * process call (and, when asked, marks the channels it is handed), how often
 * reset, reset_meters and start_level_probe ran, and which engine's dynamics it
 * took over. Its latency (also its fill length) and meters are set by the test.
 */
class RecordingEngine : public vq::orvane::v3::Interface
{
public:
    explicit RecordingEngine(const vq::orvane::v3::parameter::Static& record, std::int32_t latency = 0)
        : staticRecord(record), latencySamples(latency), meterBlock(orvane::v3::Meters::at_rest())
    {}

    ~RecordingEngine() override
    {
        if (destroyedOn != nullptr)
            destroyedOn->store(std::this_thread::get_id());
    }

    std::int32_t latency() const override { return latencySamples; }
    const vq::orvane::v3::parameter::Static& static_parameters() const override { return staticRecord; }
    std::int32_t fill_length() const override { return latencySamples; }
    void start_level_probe() override { ++levelProbes; }
    void carry_dynamics_from(const vq::orvane::v3::Interface& previous) override
    {
        carriedFrom = &previous;
        carriedAfterCalls = processCalls;
    }
    bool set_dynamic(const vq::orvane::v3::parameter::Dynamic& record) override
    {
        lastRecord = record;
        ++dynamicCalls;
        return true;
    }
    void reset() override { ++resets; }
    bool process(float* const* io, float* const* bandOutputs, std::uint32_t numSamples) override
    {
        for (std::size_t i = 0; i < std::size(lastIo); ++i)
        {
            lastIo[i] = io[i];
            lastInput[i] = io[i] != nullptr && numSamples > 0 ? io[i][0] : 0.0f;
        }
        std::copy(bandOutputs, bandOutputs + std::size(lastBands), lastBands);
        lastSamples = numSamples;
        ++processCalls;
        if (marksOutputs)
        {
            for (int i = 0; i < 2; ++i)
                if (io[i] != nullptr)
                    std::fill(io[i], io[i] + numSamples, mainMark(i));
            for (int i = 0; i < static_cast<int>(std::size(lastBands)); ++i)
                if (bandOutputs[i] != nullptr)
                    std::fill(bandOutputs[i], bandOutputs[i] + numSamples, bandMark(i));
        }
        return true;
    }

    /** What a marking engine writes into main channel i and band output slot i. */
    static float mainMark(int i) { return 10.0f + static_cast<float>(i); }
    static float bandMark(int i) { return 20.0f + static_cast<float>(i); }
    /** Counts the reset and puts the meters at rest, as an engine does. */
    void reset_meters() override
    {
        ++meterResets;
        meterBlock = orvane::v3::Meters::at_rest();
    }
    const vq::orvane::v3::Meters& meters() const override { return meterBlock; }

    vq::orvane::v3::parameter::Static staticRecord;
    std::int32_t latencySamples;
    vq::orvane::v3::Meters meterBlock;
    vq::orvane::v3::parameter::Dynamic lastRecord{};
    float* lastIo[2] = {};
    /** The first sample of each main channel of the last process call (0 for a null channel). */
    float lastInput[2] = {};
    /** Two per band, as Interface::process takes them. */
    float* lastBands[2 * vq::orvane::v3::BandLayout::count] = {};
    /** When set, process fills every channel it is handed with its mark (mainMark, bandMark). */
    bool marksOutputs = false;
    std::uint32_t lastSamples = 0;
    int dynamicCalls = 0, processCalls = 0, resets = 0, meterResets = 0, levelProbes = 0;
    /** The engine whose dynamics state this one took over, and after how many of its own blocks. */
    const vq::orvane::v3::Interface* carriedFrom = nullptr;
    int carriedAfterCalls = 0;
    /** Where the engine was destroyed, when the test wants to know. */
    std::atomic<std::thread::id>* destroyedOn = nullptr;
};

/** An engine constructor that makes RecordingEngines and remembers every record it was asked for. */
class RecordingConstructor
{
public:
    std::int32_t latencyFor(const vq::orvane::v3::parameter::Static& record) const
    {
        return 100 * (record.quality + 1) + record.topology;
    }

    jp::orvane3::EngineConstructor function()
    {
        return [this](const vq::orvane::v3::parameter::Static& record,
                      std::uint32_t maximumBlockSize) -> std::shared_ptr<vq::orvane::v3::Interface> {
            {
                std::lock_guard<std::mutex> lock(mutex);
                requests.push_back(record);
                blockSizes.push_back(maximumBlockSize);
                buildThreads.push_back(std::this_thread::get_id());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(buildMilliseconds.load()));
            if (!waitFor([this] { return !holdBuilds.load(); }, std::chrono::seconds(60)))
                ADD_FAILURE() << "a held build was never let go";
            const int rates[] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
            if (std::find(std::begin(rates), std::end(rates), record.sampleRate) == std::end(rates) ||
                record.quality < 0 || record.quality > 2)
                return nullptr;
            std::lock_guard<std::mutex> lock(mutex);
            auto engine = std::make_shared<RecordingEngine>(record, latencyFor(record));
            engines.push_back(engine);
            return engine;
        };
    }

    std::vector<std::uint32_t> blockSizesSoFar()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return blockSizes;
    }

    /** The threads the builds ran on, in the order they were asked for. */
    std::vector<std::thread::id> buildThreadsSoFar()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return buildThreads;
    }

    std::vector<vq::orvane::v3::parameter::Static> requestsSoFar()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }

    /** How many builds have returned an engine. */
    std::size_t enginesBuiltSoFar()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return engines.size();
    }

    std::shared_ptr<RecordingEngine> latest()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return engines.empty() ? nullptr : engines.back().lock();
    }

    /** How long every build takes. */
    std::atomic<int> buildMilliseconds{0};
    /** While set, builds that have started wait before they return: the test decides when a build ends. */
    std::atomic<bool> holdBuilds{false};

private:
    std::mutex mutex;
    std::vector<vq::orvane::v3::parameter::Static> requests;
    std::vector<std::uint32_t> blockSizes;
    std::vector<std::thread::id> buildThreads;
    std::vector<std::weak_ptr<RecordingEngine>> engines; // the processor alone decides when engines go
};

} // namespace vq::test
