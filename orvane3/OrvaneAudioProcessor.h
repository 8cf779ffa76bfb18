#pragma once

#include "jp/plugin/IPlugin.h"
#include "orvane3/editor/IEditorHost.h"
#include "orvane3/hosting/AudioPath.h"
#include "orvane3/hosting/AudioThreadData.h"
#include "orvane3/hosting/EngineHandover.h"
#include "orvane3/hosting/InstalledEngine.h"
#include "orvane3/hosting/ProcessorInfo.h"
#include "orvane3/state/DataProperties.h"
#include "orvane3/state/GlobalSettingsUpdater.h"
#include "orvane3/state/LinkWatcher.h"
#include "orvane3/state/MinMaxLimiter.h"
#include "orvane3/state/ParamConfigs.h"
#include "orvane3/state/ValueTreePropertyChangedCallbacks.h"
#include "vq/orvane/v3/Meters.h"
#include "vq/orvane/v3/parameter/Static.h"

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace vq::jp::orvane3 {

/**
 * The plug-in's audio processor: buses with the optional per-band outputs, the
 * host parameters of ParamConfigs, the "Data" state, band linking
 * (LinkWatcher) and min/max limiting (MinMaxLimiter), the engine and its
 * rebuilds, the per-block path and the meter hand-over, and the editor
 * factory, on top of the framework base IPlugin (state tree, host state,
 * presets, A/B, undo, soft bypass, settings). Construction ends by loading
 * "Default Setting.vqp" from the preset folder when it exists.
 *
 * It is the composition root of the audio side: it owns the engine hand-over
 * (EngineHandover), the parameters' raw values, AudioThreadData and the audio
 * path (AudioPath), and wires them together. A host parameter reaches the
 * engine straight down: processBlock hands the buffer to the audio path,
 * which reads every parameter into the per-block record when an engine block
 * is complete and gives it to the engine.
 *
 * Engines are built off the audio thread (EngineHandover): at once by
 * prepareToPlay and rebuildEngineIfChanged, or on a worker that the 10 ms timer
 * starts when a static setting changed and installs when it is done. The timer
 * runs only while the hand-over has work, from prepareToPlay to
 * releaseResources at the most. An offline render waits for its own engine
 * before its first block and starts with it. The audio path takes the
 * installed engine without waiting and never releases one: replaced engines
 * are retired and freed by the timer once no block holds them. The reported
 * latency is the engine's plus the audio path's engine block.
 *
 * It owns everything its helpers and the editor use, and gives them narrow
 * parts of itself: the editor gets an IEditorHost (the "Data" state, the meter
 * hand-over, engine rebuilds, the channel layout, band linking) and passes each
 * panel only what that panel needs; no helper or panel knows this class.
 *
 * Threads: see IPlugin for the state. Construction and destruction run on the
 * wrapper's thread before and after anybody else uses the instance; the timer
 * on the message thread; host calls (prepareToPlay, releaseResources, reset,
 * setNonRealtime, isBusesLayoutSupported) on the host's calling thread;
 * processBlock on the audio thread.
 */
class OrvaneAudioProcessor : public IPlugin, private juce::Timer, public IEditorHost
{
public:
    using DataProperties = orvane3::DataProperties;
    using GlobalSettingsUpdater = orvane3::GlobalSettingsUpdater;
    using ProcessorInfo = orvane3::ProcessorInfo;
    using AudioThreadData = orvane3::AudioThreadData;
    using Static = vq::orvane::v3::parameter::Static;
    using LinkWatcher = orvane3::LinkWatcher;
    using MinMaxLimiter = orvane3::MinMaxLimiter;

    static const juce::Identifier stateType;
    /**
     * How long a step of a per-block control (input and output gain, band volume and trim, threshold, ratio,
     * channel link, band weighting, the parallel mix) and a bypass switch glide to their new values, whatever
     * the engine block: well above the 5 ms below which a step clicks, so automation and the bypass sound alike
     * in every host.
     */
    static constexpr float engineGlideMs = 10.0f;

    OrvaneAudioProcessor();
    ~OrvaneAudioProcessor() override;

    /** "In" and "Out", stereo; with multiOutput also "LF" … "HF", stereo, band k on output bus k + 1. */
    static BusesProperties createBusesProperties(bool multiOutput);

    const juce::String getName() const override;
    /**
     * Sizes the engine blocks for the host's rate (whatever block it announces: EngineBlock), builds and
     * installs an engine at once and starts the rebuild timer (while it has work). Host thread, while no
     * block runs.
     */
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    /** Stops the rebuild timer; the engine stays. Host thread. */
    void releaseResources() override;
    /**
     * Asks the audio thread to clear the engine's signal state and the gathered frames before its next block.
     * Any thread.
     */
    void reset() override;
    /**
     * Offline rendering uses the master quality when "offline_render_master_Q" is set. VST3 and LV2 call
     * this from every block. A switch to offline returns once the engine for it is installed (built on a
     * worker, installed by the message thread), so the render starts with it, from silence (a kept engine is
     * reset); a switch back to real time only marks the engine for a rebuild by the timer. Host threads,
     * including the processing thread.
     */
    void setNonRealtime(bool isNonRealtime) noexcept override;
    using IPlugin::processBlock;
    using IPlugin::processBlockBypassed;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 1.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    /** The one program is named after the plug-in: hosts list programs by name, and a blank entry is no name. */
    const juce::String getProgramName(int) override { return getName(); }
    void changeProgramName(int, const juce::String&) override {}
    void processorLayoutsChanged() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void prepareIncomingState(juce::ValueTree& incoming) override;
    void bindState(juce::ValueTree tree) override;
    /** "Data" and its fifteen properties. */
    OwnChild getOwnChild() const override;

    /** The engine record for the current rate, buses and state. Message thread (or holding its lock). */
    Static gatherStaticParameters() const;
    /** Builds and installs at once when the record differs from the installed engine's. Message thread. */
    void rebuildEngineIfChanged() override;
    /** The soloed and enabled bands, LF … HF. Message thread. */
    BandFlags getSoloedBands() const;
    /** The channel set the editor shows: 0 "LR ", 1 "C ", 2 "S ". Message thread. */
    int getChannelMode() const override;
    /** Copies the meters of `info` (at rest without one; then false). Any thread; never blocks the audio thread. */
    static bool readMeters(const std::shared_ptr<ProcessorInfo>& info, vq::orvane::v3::Meters& out);

    //==============================================================================
    // IEditorHost: the parts of the processor its editor and panels use.
    DataProperties& getDataProperties() noexcept override { return dataProperties; }
    juce::ValueTree& getDataTree() noexcept override { return dataTree; }
    /** The installed engine's latest meters (readMeters of processorInfo). Message thread. */
    bool readMeters(vq::orvane::v3::Meters& out) const override { return readMeters(processorInfo, out); }
    /** Prepared, with an engine installed. Message thread. */
    bool areMetersLive() const override;
    juce::ChangeBroadcaster& getMeterStateBroadcaster() noexcept override { return meterStateBroadcaster; }
    /** Sets AudioThreadData::resetMeters, which the audio thread answers before its next block. Any thread. */
    void requestMeterReset() override { audioThreadData->resetMeters.exchange(true); }
    juce::ChangeBroadcaster& getBusLayoutBroadcaster() noexcept override { return changeBroadcaster; }
    IPlugin& getPlugin() noexcept override { return *this; }
    IBandLinks& getBandLinks() noexcept override { return *linkWatcher; }
    SavedOfflineRenderChoice& getSavedOfflineRenderChoice() noexcept override { return savedOfflineRenderChoice; }

    /**
     * Whether the rebuild timer runs: only while the engine hand-over has work, and never outside
     * prepareToPlay … releaseResources. Any thread.
     */
    bool isRebuildTimerRunning() const noexcept { return timerRunning.load(); }

    /** Replaces the engine factory (tests record what engines are asked for). Before prepareToPlay only. */
    void setEngineConstructor(EngineConstructor makeEngine);
    /**
     * Runs `f` while the engine hand-over is busy as during an install: an audio block that starts meanwhile
     * cannot take a newly installed engine (tests). Not the audio thread.
     */
    template <typename F>
    void whileEngineHandOverBusy(F&& f) const
    {
        engines.whileInstallLocked(std::forward<F>(f));
    }

    /** The raw (unnormalised) value of the host parameter made from table row `index`. Any thread. */
    float getParameterValue(int index) const noexcept
    {
        return parameterValues[static_cast<size_t>(index)]->load(std::memory_order_relaxed);
    }

    /** Tells the editor side that the host changed the bus layout (delivered on the message thread). */
    juce::ChangeBroadcaster changeBroadcaster;
    /** Tells the editor side that the meters may have come alive or gone still (delivered on the message thread). */
    juce::ChangeBroadcaster meterStateBroadcaster;

private:
    std::unique_ptr<MinMaxLimiter> minMaxLimiter;

public:
    /** Band linking; the editor names the control under the mouse and switches bands in and out through it. */
    std::unique_ptr<LinkWatcher> linkWatcher;

    /** The installed engine's record and meters, for the editor; null until an engine is installed. Message thread. */
    std::shared_ptr<ProcessorInfo> processorInfo;

private:
    EngineHandover engines;
    juce::SharedResourcePointer<ParamConfigs> paramConfigs;
    /** Indexed by table row; complete after construction and never changed, so the audio thread never looks up. */
    std::vector<std::atomic<float>*> parameterValues;

public:
    DataProperties dataProperties{*this};
    /** The settings panel's offline-render choice from the last lock; outlives the panel. Message thread. */
    SavedOfflineRenderChoice savedOfflineRenderChoice;
    /** Always the current "Data" child; listeners that follow the "Data" properties register here. */
    juce::ValueTree dataTree;

private:
    ValueTreePropertyChangedCallbacks propertyCallbacks{dataTree};
    std::unique_ptr<GlobalSettingsUpdater> globalSettingsUpdater;

public:
    /** Solo flags and the meter-reset request for the audio thread; follows dataTree. */
    std::unique_ptr<AudioThreadData> audioThreadData = std::make_unique<AudioThreadData>(*this);

private:
    std::atomic<bool> realtime{true};
    /** Between prepareToPlay and releaseResources. */
    std::atomic<bool> prepared{false};
    /** Whether the timer was started and not stopped since; kept beside it, as it is started from host threads. */
    std::atomic<bool> timerRunning{false};
    static constexpr int timerPeriodMs = 10;

    /** Starts the timer unless it runs. Any thread but the audio thread. */
    void wakeTimer();
    void timerCallback() override;
    /** The main input bus's channel count (0 without one): the width of every channel group of a block. */
    int mainBusWidth() const noexcept;
    /** Hands a new engine the current per-block record and clears it; on the installing thread. */
    void settleEngine(vq::orvane::v3::Interface& engine);
    /** Makes an installed engine's ProcessorInfo current and reports a changed latency to the host. */
    void publishEngine(const InstalledEngine& installed);
    /** Tells the host the installed engine's latency plus the gathered block, when that changed. */
    void reportLatency();

    /** The installed engine's latency (-1: none installed yet), kept by publishEngine. */
    std::atomic<std::int32_t> engineLatency{-1};
    /** From the host's buffers to the engine; it reads the parameters through parameterValues. */
    AudioPath audioPath{engines, *paramConfigs, parameterValues, *audioThreadData};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneAudioProcessor)
};

} // namespace vq::jp::orvane3
