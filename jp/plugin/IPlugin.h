#pragma once

#include "jp/plugin/TeardownLock.h"
#include "jp/plugin/UndoableSymmetricFunction.h"
#include "jp/readers/ReadProblem.h"
#include "jp/readers/StateBudget.h"
#include "jp/settings/SettingsClient.h"
#include "jp/update/UpdateCheck.h"
#include "vq/file/Result.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vq::jp {

/**
 * The framework's processor base: the state tree (kept by the parameter state),
 * the host's state blob, preset files, the A/B comparison, undo, the soft
 * bypass, the mark that the state differs from the last preset, state
 * observers, the shared settings and the update-check data. A product derives
 * from it, declares its parameters on parameterState, installs its first tree
 * with loadState and binds its own properties in bindState.
 *
 * Threads. The state (the live tree and everything in it, the A/B slot, the
 * reference state, the observers, the preset operations) belongs to the
 * message thread. A host may call in from threads of its own (on Linux JUCE's
 * message thread is itself a thread of the wrapper's, and timers, host calls
 * and the editor really run at once), so every host entry point that touches
 * the state takes the message-manager lock first: the tree is only ever used
 * by the message thread or by a thread holding its lock, one at a time. Code
 * that runs on the message thread needs no lock. A host thread never waits
 * for the message thread without bound (BoundedMessageManagerLock): the
 * message thread may be the host's own UI thread, waiting for that very call.
 * When it does not answer in time, a state to install is checked on the
 * calling thread and handed to the message thread, which installs it when it
 * runs again; until then the host's state reads give that state, and
 * otherwise the state as the message thread last left it, with the
 * parameters' current values. The audio thread never touches the tree: it
 * reads the parameters' atomic values and atomic copies of the few state
 * flags it needs (isSoftBypassed). A host may destroy the instance from a
 * thread of its own too: the destructor keeps the message thread out until
 * the instance is gone (beginTeardown).
 */
class IPlugin : private TeardownLock,
                public juce::AudioProcessor,
                public juce::AudioProcessorValueTreeState::Listener,
                public juce::ValueTree::Listener,
                public SettingsClient,
                public UpdateCheck
{
public:
    /** Observes the live state; called on the thread that changed it (message thread or a locked host thread). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Some property of the live tree or of a descendant changed. */
        virtual void stateChanged() = 0;
        /** A whole state was installed. */
        virtual void stateLoaded() = 0;
    };

    using UndoableSymmetricFunction = jp::UndoableSymmetricFunction;
    using BusesProvider = std::function<BusesProperties(bool multiOutput)>;

    static constexpr const char* presetExtension = ".vqp";
    static constexpr const char* defaultPresetName = "Default Setting";
    static constexpr const char* settingsSection = "settings";

    /** Message thread (or the wrapper's constructing thread, before anybody else sees the instance). */
    explicit IPlugin(const BusesProvider& busesProvider);
    ~IPlugin() override;

    /**
     * Whether the per-band output buses may exist: only in the VST3 format (LV2
     * fixes its ports in the manifest, a Standalone has no use for them), and
     * there only in hosts known to route them, or whose path contains "Wexrod".
     * Any thread.
     */
    static bool hostSupportsMultiOutput();

    //==============================================================================
    /**
     * The host's state blob: the live tree in JUCE's binary value-tree form (a state handed to the message
     * thread and not installed yet counts as live). Any thread but the audio thread; never waits for the
     * message thread without bound.
     */
    void getStateInformation(juce::MemoryBlock& destData) override;
    /**
     * Installs a blob; a blob that fails the checks changes nothing (installStateBlob). Any thread but the audio
     * thread; when the message thread does not answer in time, it installs the blob when it runs again.
     */
    void setStateInformation(const void* data, int sizeInBytes) override;
    /**
     * Installs a blob as setStateInformation does and says whether the plug-in took it: false when the blob is
     * refused (neither the old-format hook nor the tree reader accepts it, or its content exceeds the state
     * budget), and then nothing changed and the error log has one line with the reason. For a caller that keeps
     * the blob and must not lose one the plug-in refuses. Any thread but the audio thread. A blob handed to the
     * message thread counts as taken when the tree reader and the budget accept it, or when it is in the old
     * format (whose hook the message thread asks).
     */
    bool installStateBlob(const void* data, int sizeInBytes);

    //==============================================================================
    /** A parameter of the parameter state changed; a hook for products. Thread of the change. */
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    /** A tree is about to replace the live one through a preset load or an A/B swap; it may be changed. */
    virtual void prepareIncomingState(juce::ValueTree& incoming);
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged(juce::ValueTree&) override {}
    /**
     * Offered the XML text of an old-format blob ("VC2!" header), or empty text
     * for any other blob, before the blob is read. The text is checked UTF-8 of
     * at most SafeTreeReader::maxBytes, not parsed: a product that takes it must
     * bound the nesting its parser accepts. Returns true when it has put that
     * state into the parameter state itself. The base declines.
     */
    virtual bool loadLegacyState(juce::StringRef xmlText);
    /** A tree was installed; the product binds its own properties to the live tree. */
    virtual void bindState(juce::ValueTree tree) = 0;

    /** The child of the state a product keeps its own properties in, and those properties. */
    struct OwnChild
    {
        juce::Identifier type;
        juce::Array<juce::Identifier> properties;
    };
    /**
     * The product's own child, which bindState adds and fills: own content,
     * with room kept for it in the reader's limits (StateBudget). None here.
     */
    virtual OwnChild getOwnChild() const;

    //==============================================================================
    /**
     * Installs a tree as the live state: replacing it (and clearing the undo
     * history) or copying into it, binding the product's properties, optionally
     * restarting the A/B slot, then announcing every parameter. Message thread.
     */
    void loadState(juce::ValueTree tree, bool resetAB, bool replace);

    using juce::AudioProcessor::addListener;
    using juce::AudioProcessor::removeListener;
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    //==============================================================================
    // Presets and A/B; message thread.
    juce::String getPresetFolder();
    void setPresetFolder(const juce::String& path);
    /**
     * Writes the live state (with the parameters' latest values) to the file at
     * the absolute path, whole or not at all (vq::file::replace_file: a full
     * disk, a failing drive or a name the folder refuses leave the file that
     * was there byte for byte as it was; a link is followed and stays a link).
     * A read-only file is not replaced. With makeCurrent the file becomes the
     * current preset, named by its path below the preset folder less its
     * extension ("Sub/Bright"; a file elsewhere by its name alone), so a
     * project reload finds it again. Success, or the step that failed and why
     * (then nothing else changed either).
     */
    vq::file::Result savePresetFile(const juce::String& path, bool makeCurrent);
    /**
     * Installs the preset file at the absolute path and makes it the current preset. False when it is refused
     * (not a sound preset, or beyond the state budget): nothing changed, and the error log has one line with the
     * reason (but for a missing file). Message thread.
     */
    bool loadPresetFile(const juce::String& path);
    /**
     * Copies the factory presets into the preset folder (copyPresetFolder: a
     * same-named file is replaced whole or left as it was); the first failure
     * stops the copy and is returned. Nothing happens without a factory folder.
     */
    vq::file::Result restoreFactoryPresets();
    /**
     * First use: when nothing at all is at the preset folder's path, creates
     * the folder (with its parents) holding a copy of the factory presets, in
     * one step, so another instance never sees it half filled: filled beside
     * it, then renamed into place without ever replacing what got there
     * meanwhile (vq::file::rename_without_replacing). Anything already there,
     * even an empty folder or a dangling link, is left alone.
     */
    void createPresetFolderIfMissing();
    juce::File getFactoryPresetFolder() const { return factoryPresetFolder; }
    void setFactoryPresetFolder(const juce::File& folder) { factoryPresetFolder = folder; }
    void copyABState();
    void swapABState();

    //==============================================================================
    /** The live tree (the parameter state's). Message thread. */
    juce::ValueTree& getLiveState() noexcept { return parameterState.state; }

    /** Whether "soft_bypass" is set. Audio thread, any thread. */
    bool isSoftBypassed() const noexcept { return softBypassActive.load(std::memory_order_relaxed); }

    /**
     * True on the thread that is inside loadState (construction, host restore,
     * preset load, A/B swap and its undo), false on every other thread. The
     * parameter changes such a thread sends are a stored state arriving one
     * value at a time, not anybody's edit: listeners that correct or follow
     * edits leave them alone. Any thread, the audio thread included.
     */
    bool isInstallingState() const noexcept
    {
        return installingThread.load(std::memory_order_acquire) == juce::Thread::getCurrentThreadId();
    }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameterState;
    juce::CachedValue<juce::String> presetCurrent;
    bool modified = false;
    int abIndicator = 0;
    juce::CachedValue<bool> softBypass;

protected:
    /**
     * A product's destructor calls it first, before its own parts go: it keeps the message thread out of the
     * instance until the whole instance is gone (TeardownLock), and drops the state work handed to the message
     * thread that has not run yet (the message thread may be another thread, and would install into them).
     */
    void beginTeardown();

private:
    /** Runs a callback on the message thread, at most once per turn however often it is asked for. */
    class MessageThreadCall : public juce::AsyncUpdater
    {
    public:
        explicit MessageThreadCall(std::function<void()> callback) : call(std::move(callback)) {}
        ~MessageThreadCall() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { call(); }

    private:
        std::function<void()> call;
    };

    /** installStateBlob's work, on the message thread or a thread holding its lock. */
    bool installStateBlobNow(const void* data, std::size_t size);
    /** Checks a blob on a host thread that could not have the message thread and hands it over (see above). */
    bool handStateToMessageThread(const void* data, std::size_t size);
    /** Installs the state a host thread handed over, if one waits. Message thread or holding its lock. */
    void installHandedState();
    /** Keeps the copy of the live tree the host's state reads fall back on. Message thread or holding its lock. */
    void refreshStateSnapshot();
    /** The state a host's read gets while the message thread cannot be had. Any thread. */
    juce::ValueTree stateWithoutMessageThread();
    void updateModified();
    void updateSoftBypassMirror();
    /**
     * Leaves one well-formed "PARAM" child per parameter, with a finite value
     * inside its range (the default where the tree had none).
     */
    void acceptParameterValues(juce::ValueTree& tree) const;
    void rereadCurrentPreset();
    juce::File presetFileFor(const juce::String& presetName);
    /**
     * Whether the tree's content beyond the plug-in's own stays within the
     * reader's budget, so that what the plug-in saves after installing it reads
     * back (StateBudget).
     */
    bool fitsStateBudget(const juce::ValueTree& tree);
    /** Why a tree that fails fitsStateBudget is refused. */
    static ReadProblem overBudget();
    /** One line in the error log for a state refused, with the reason. Any thread but the audio thread. */
    void reportRefusedState(std::size_t size, const ReadProblem& refusal) const;
    template <typename Callback>
    void callListeners(Callback&& callback);

    juce::Array<Listener*> listeners;
    juce::ValueTree abOtherState;
    juce::ValueTree referenceState;
    juce::File factoryPresetFolder;
    std::atomic<bool> softBypassActive{false};
    std::atomic<juce::Thread::ThreadID> installingThread{nullptr};
    juce::StringArray listenedParameters;
    std::unique_ptr<StateBudget> stateBudget;
    std::once_flag stateBudgetMade;
    /** The live tree's type, fixed by the first loadState (before any host call). */
    juce::Identifier stateRootType;

    // Between host threads and the message thread, guarded by handoverMutex: the blob a host thread handed
    // over and its checked tree (invalid for a blob in the old format), and a copy of the live tree.
    std::mutex handoverMutex;
    std::optional<juce::MemoryBlock> handedBlob;
    juce::ValueTree handedTree;
    juce::ValueTree stateSnapshot;
    MessageThreadCall handedStateInstaller{[this] { installHandedState(); }};
    MessageThreadCall snapshotRefresher{[this] { refreshStateSnapshot(); }};
};

} // namespace vq::jp
