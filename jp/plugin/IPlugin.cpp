#include "jp/plugin/IPlugin.h"

#include "jp/plugin/BoundedMessageManagerLock.h"
#include "jp/plugin/PresetFolderCopy.h"
#include "jp/plugin/ShippedFiles.h"
#include "jp/readers/RegularFile.h"
#include "jp/readers/SafeTreeReader.h"
#include "vq/ErrorLog.h"
#include "vq/file/RenameWithoutReplacing.h"
#include "vq/file/ReplaceFile.h"
#include "vq/profile/ApplicationName.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#ifndef VQ_MANIFEST_URL
#define VQ_MANIFEST_URL ""
#endif

namespace vq::jp {
namespace {

constexpr int pluginMajorVersion = (JucePlugin_VersionCode >> 16) & 0xff;
const juce::Identifier presetCurrentId("preset_current");
const juce::Identifier softBypassId("soft_bypass");

juce::String productNameWithoutBlanks()
{
    return juce::String(JucePlugin_Name).removeCharacters(" ");
}

/** A preset name from a stored state: a relative path that stays inside the preset folder. */
bool isSafePresetName(const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar('/') || name.startsWithChar('~') || name.containsChar('\\'))
        return false;
    for (const auto& part : juce::StringArray::fromTokens(name, "/", ""))
        if (part == ".." || part == ".")
            return false;
    return true;
}

/**
 * The name a loaded preset file goes by: its path below the preset folder, less
 * the extension. A path too long to be own content of the state (StateBudget)
 * goes by the file's name alone.
 */
juce::String presetNameOf(const juce::File& file, const juce::File& presetFolder)
{
    auto name = file.getRelativePathFrom(presetFolder);
    if (name.endsWith(IPlugin::presetExtension))
        name = name.dropLastCharacters(4);
    if (static_cast<std::size_t>(name.getNumBytesAsUTF8()) + 2 > StateBudget::maxOwnValueBytes)
        name = file.getFileNameWithoutExtension();
    return name;
}

/**
 * The name a saved preset file goes by: its path below the preset folder less
 * its extension, whatever it is, so that the state's name leads back to the
 * file; a file elsewhere, or a path too long to be own content of the state,
 * goes by its name alone.
 */
juce::String savedPresetNameOf(const juce::File& file, const juce::File& presetFolder)
{
    const auto name = file.getFileNameWithoutExtension();
    const auto folder = file.getParentDirectory();
    if (!file.isAChildOf(presetFolder) || folder == presetFolder)
        return name;
    const auto path = folder.getRelativePathFrom(presetFolder) + "/" + name;
    if (static_cast<std::size_t>(path.getNumBytesAsUTF8()) + 2 > StateBudget::maxOwnValueBytes)
        return name;
    return path;
}

} // namespace

IPlugin::IPlugin(const BusesProvider& busesProvider)
    : juce::AudioProcessor(busesProvider(hostSupportsMultiOutput())),
      SettingsClient("Vorquell", "orvane", pluginMajorVersion),
      UpdateCheck(juce::URL(juce::String(VQ_MANIFEST_URL)), JucePlugin_VersionString, "linux", this),
      parameterState(*this, &undoManager), factoryPresetFolder(ShippedFiles::ofLoadedBinary().factoryPresetFolder())
{
    presetCurrent.referTo(parameterState.state, presetCurrentId, nullptr, defaultPresetName);
    parameterState.state.addListener(this);

    vq::profile::set_application_name("VQ_VQ_PLUGIN_NAME.v" + std::to_string(pluginMajorVersion) + "." +
                                      juce::PluginHostType().getHostDescription());
}

IPlugin::~IPlugin()
{
    parameterState.state.removeListener(this);
    for (const auto& id : listenedParameters)
        parameterState.removeParameterListener(id, this);
    listeners.clear();
}

bool IPlugin::hostSupportsMultiOutput()
{
    const auto wrapper = juce::PluginHostType::getPluginLoadedAs();
    if (wrapper == wrapperType_AudioUnit || wrapper != wrapperType_VST3)
        return false;

    const juce::PluginHostType host;
    if (host.isProTools() || host.isReaper() || host.isFruityLoops() || host.isBitwigStudio())
        return true;

    const auto hostPath = juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFullPathName();
    // JUCE recognises REAPER by its file name on every platform but Linux, where its binary is "reaper".
    if (juce::File(hostPath).getFileName().containsIgnoreCase("reaper"))
        return true;
    return hostPath.contains("Wexrod");
}

//==============================================================================
void IPlugin::getStateInformation(juce::MemoryBlock& destData)
{
    const BoundedMessageManagerLock lock;
    juce::MemoryOutputStream stream(destData, false);
    if (!lock.isLocked())
    {
        stateWithoutMessageThread().writeToStream(stream);
        return;
    }
    // A state handed over earlier is newer than the live one: it lands first.
    installHandedState();
    parameterState.copyState().writeToStream(stream);
}

void IPlugin::setStateInformation(const void* data, int sizeInBytes)
{
    installStateBlob(data, sizeInBytes);
}

bool IPlugin::installStateBlob(const void* data, int sizeInBytes)
{
    const auto size = static_cast<size_t>(juce::jmax(0, sizeInBytes));
    const BoundedMessageManagerLock lock;
    if (!lock.isLocked())
        return handStateToMessageThread(data, size);
    // This one is newer than any state handed over before.
    {
        const std::lock_guard<std::mutex> guard(handoverMutex);
        handedBlob.reset();
        handedTree = {};
    }
    return installStateBlobNow(data, size);
}

bool IPlugin::installStateBlobNow(const void* data, std::size_t size)
{
    bool installed = false;

    if (loadLegacyState(SafeTreeReader::readLegacyText(data, size)))
    {
        abOtherState = getLiveState().createCopy();
        abIndicator = 0;
        undoManager.sendChangeMessage();
        updateModified();
        installed = true;
    }
    else if (getLiveState().isValid())
    {
        auto tree = SafeTreeReader::parse(data, size, getLiveState().getType());
        ReadProblem refusal = tree.problem();
        if (tree.has_value())
        {
            acceptParameterValues(*tree);
            if (fitsStateBudget(*tree))
            {
                loadState(*tree, true, true);
                installed = true;
            }
            else
                refusal = overBudget();
        }
        if (refusal.isProblem())
            reportRefusedState(size, refusal);
    }

    updateHostDisplay(juce::AudioProcessorListener::ChangeDetails{});
    rereadCurrentPreset();
    refreshStateSnapshot();
    return installed;
}

bool IPlugin::handStateToMessageThread(const void* data, std::size_t size)
{
    // Everything but the old format's hook can be judged here: the reader, the parameter values and the budget
    // use the blob and the parameters' fixed ranges only.
    auto read = SafeTreeReader::parse(data, size, stateRootType);
    juce::ValueTree tree;
    if (read.has_value())
    {
        tree = *read;
        acceptParameterValues(tree);
        if (!fitsStateBudget(tree))
        {
            reportRefusedState(size, overBudget());
            return false;
        }
    }
    else if (SafeTreeReader::readLegacyText(data, size).isEmpty())
    {
        reportRefusedState(size, read.problem());
        return false;
    }
    {
        const std::lock_guard<std::mutex> guard(handoverMutex);
        handedBlob.emplace(data, size);
        handedTree = tree;
    }
    handedStateInstaller.triggerAsyncUpdate();
    return true;
}

void IPlugin::installHandedState()
{
    std::optional<juce::MemoryBlock> blob;
    {
        const std::lock_guard<std::mutex> guard(handoverMutex);
        blob.swap(handedBlob);
        handedTree = {};
    }
    if (blob.has_value())
        installStateBlobNow(blob->getData(), blob->getSize());
}

void IPlugin::beginTeardown()
{
    hold();
    handedStateInstaller.cancelPendingUpdate();
    snapshotRefresher.cancelPendingUpdate();
    const std::lock_guard<std::mutex> guard(handoverMutex);
    handedBlob.reset();
    handedTree = {};
}

void IPlugin::refreshStateSnapshot()
{
    auto copy = getLiveState().createCopy();
    const std::lock_guard<std::mutex> guard(handoverMutex);
    stateSnapshot = std::move(copy);
}

juce::ValueTree IPlugin::stateWithoutMessageThread()
{
    static const juce::Identifier idId("id"), valueId("value");
    juce::ValueTree state;
    {
        const std::lock_guard<std::mutex> guard(handoverMutex);
        if (handedBlob.has_value() && handedTree.isValid())
            return handedTree.createCopy();
        state = stateSnapshot.createCopy();
    }
    // The parameters may have moved since (host automation does not need the message thread).
    for (auto child : state)
        if (child.hasProperty(idId))
            if (auto* value = parameterState.getRawParameterValue(child[idId].toString()))
                child.setProperty(valueId, static_cast<double>(value->load()), nullptr);
    return state;
}

void IPlugin::rereadCurrentPreset()
{
    const auto file = presetFileFor(presetCurrent.get());
    if (file == juce::File())
    {
        if (presetCurrent.get() != defaultPresetName || !getLiveState().hasProperty(presetCurrentId))
            presetCurrent = defaultPresetName;
        return;
    }
    referenceState = SafeTreeReader::readFile(file, getLiveState().getType());
    if (referenceState.isValid())
    {
        acceptParameterValues(referenceState);
        referenceState.copyPropertiesFrom(getLiveState(), nullptr);
    }
    updateModified();
}

juce::File IPlugin::presetFileFor(const juce::String& presetName)
{
    if (!isSafePresetName(presetName))
        return {};
    const juce::File folder(getPresetFolder());
    const auto file = folder.getChildFile(presetName + presetExtension);
    if (!file.isAChildOf(folder) || !SafeTreeReader::isRegularFile(file))
        return {};
    return file;
}

IPlugin::OwnChild IPlugin::getOwnChild() const
{
    return {};
}

bool IPlugin::fitsStateBudget(const juce::ValueTree& tree)
{
    // Made on the first use, from whichever thread: a host thread may check a blob while the message thread
    // installs another.
    std::call_once(stateBudgetMade, [this] {
        // The parameters are all there once the product has been constructed, before any state arrives.
        StateBudget::Layout layout;
        layout.rootProperties = {presetCurrentId, softBypassId};
        for (auto* parameter : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
                if (parameterState.getParameter(ranged->paramID) == ranged)
                    layout.parameterIds.add(ranged->paramID);
        const auto own = getOwnChild();
        layout.ownChildType = own.type;
        layout.ownChildProperties = own.properties;
        stateBudget = std::make_unique<StateBudget>(std::move(layout));
    });
    return stateBudget->fits(tree);
}

void IPlugin::reportRefusedState(std::size_t size, const ReadProblem& refusal) const
{
    // The host keeps the refused state in its session; the log is where the user learns why the plug-in did not
    // take it.
    report_problem((getName() + ": a saved state of " + juce::String(size) + " bytes is refused (" +
                    refusal.describe() + "); the current settings are kept.")
                       .toStdString());
}

ReadProblem IPlugin::overBudget()
{
    return {ReadProblem::Check::count, "more properties, children or bytes than this plug-in's state holds"};
}

void IPlugin::acceptParameterValues(juce::ValueTree& tree) const
{
    // JUCE's parameter state binds every child of the root whose "id" names a parameter, whatever its type, and
    // takes its "value" as it is (NaN included); a parameter without a child keeps whatever value it had, while
    // the tree gets a child without a value. So each parameter gets exactly one child: the first well-formed
    // one, its value replaced by the default unless it is a finite number inside the range, or a new one with
    // the default. Every other child that names a parameter goes; children that name none stay as they are.
    static const juce::Identifier paramType("PARAM"), idId("id"), valueId("value");
    const auto defaultOf = [](const juce::RangedAudioParameter& parameter) {
        return parameter.convertFrom0to1(parameter.getDefaultValue());
    };
    std::vector<bool> taken(static_cast<size_t>(getParameters().size()), false);
    std::vector<juce::ValueTree> kept;
    kept.reserve(static_cast<size_t>(tree.getNumChildren()));
    bool dropped = false;
    for (auto child : tree)
    {
        auto* parameter = child.hasProperty(idId) ? parameterState.getParameter(child[idId].toString()) : nullptr;
        if (parameter == nullptr)
        {
            kept.push_back(child);
            continue;
        }
        const auto index = static_cast<size_t>(parameter->getParameterIndex());
        const auto& value = child[valueId];
        const bool wellFormed = child.hasType(paramType) && child.getNumProperties() == 2 &&
                                child.getNumChildren() == 0 && child[idId].isString() &&
                                (value.isDouble() || value.isInt() || value.isInt64());
        if (!wellFormed || index >= taken.size() || taken[index])
        {
            dropped = true;
            continue;
        }
        taken[index] = true;
        // Compared in the parameter's own precision: a range's end stored as a double (0.8 for a float range
        // whose start is 0.8f, a little above) is that end, as the parameter takes it. The tree then holds the
        // end itself, since JUCE's parameter state saves the tree's value as it is, not the parameter's.
        const auto& range = parameter->getNormalisableRange();
        const auto number = static_cast<double>(value);
        const auto asParameter = static_cast<float>(number);
        std::optional<double> replacement;
        if (!std::isfinite(number) || !std::isfinite(asParameter) || asParameter < range.start ||
            asParameter > range.end)
            replacement = defaultOf(*parameter);
        else if (number < range.start || number > range.end)
            replacement = asParameter;
        // Cleared first: a var takes doubles less than its epsilon apart (1e-289 and 0) as equal, and would keep
        // the old one.
        if (replacement.has_value())
            child.setProperty(valueId, {}, nullptr).setProperty(valueId, *replacement, nullptr);
        kept.push_back(child);
    }
    if (dropped)
    {
        // Removed from the end and appended again: linear in the number of children, however many go.
        tree.removeAllChildren(nullptr);
        for (auto& child : kept)
            tree.appendChild(child, nullptr);
    }
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr || parameterState.getParameter(ranged->paramID) != ranged ||
            taken[static_cast<size_t>(ranged->getParameterIndex())])
            continue;
        juce::ValueTree child(paramType);
        child.setProperty(idId, ranged->paramID, nullptr);
        child.setProperty(valueId, defaultOf(*ranged), nullptr);
        tree.appendChild(child, nullptr);
    }
}

//==============================================================================
void IPlugin::parameterChanged(const juce::String&, float) {}

void IPlugin::prepareIncomingState(juce::ValueTree&) {}

bool IPlugin::loadLegacyState(juce::StringRef)
{
    return false;
}

void IPlugin::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property)
{
    const auto& live = getLiveState();
    if (live == abOtherState)
        abIndicator = 0;
    else if (live.isValid() && abOtherState.isValid())
    {
        if (live.isEquivalentTo(abOtherState))
            abIndicator = 0;
        else if (abIndicator == 0)
            abIndicator = 1;
    }
    else if (abIndicator == 0)
        abIndicator = 1;

    updateModified();
    if (property == softBypassId)
        updateSoftBypassMirror();
    callListeners([](Listener& l) { l.stateChanged(); });
    // A host that builds the plug-in on a thread of its own changes the tree there, with the message thread
    // free: a copy taken by the message thread would run while this thread goes on changing the tree, so this
    // thread takes it itself.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        snapshotRefresher.triggerAsyncUpdate();
    else
        refreshStateSnapshot();
}

void IPlugin::updateModified()
{
    const auto& live = getLiveState();
    if (live == referenceState)
        modified = false;
    else if (live.isValid() && referenceState.isValid())
        modified = !live.isEquivalentTo(referenceState);
    else
        modified = true;
}

void IPlugin::updateSoftBypassMirror()
{
    softBypassActive.store(static_cast<bool>(getLiveState().getProperty(softBypassId, false)),
                           std::memory_order_relaxed);
}

template <typename Callback>
void IPlugin::callListeners(Callback&& callback)
{
    for (int i = listeners.size(); --i >= 0;)
        if (auto* listener = listeners[i])
            callback(*listener);
}

//==============================================================================
void IPlugin::loadState(juce::ValueTree tree, bool resetAB, bool replace)
{
    // Parameter listeners see the stored values arrive one at a time, in the tree's order; isInstallingState
    // tells them apart from edits (a Min/Max limiter would otherwise hold back half of a stored pair).
    const auto outerInstaller = installingThread.exchange(juce::Thread::getCurrentThreadId());
    const juce::ScopeGuard endInstalling{[this, outerInstaller] { installingThread.store(outerInstaller); }};

    auto& live = getLiveState();
    if (replace || !live.isValid())
        parameterState.replaceState(tree);
    else
        live.copyPropertiesAndChildrenFrom(tree, nullptr);
    if (!stateRootType.isValid())
        stateRootType = live.getType();

    presetCurrent.referTo(live, presetCurrentId, nullptr, defaultPresetName);
    bindState(tree);

    if (resetAB)
    {
        abOtherState = live.createCopy();
        abIndicator = 0;
        undoManager.sendChangeMessage();
    }
    updateModified();
    callListeners([](Listener& l) { l.stateLoaded(); });

    if (!live.hasProperty(softBypassId))
        live.setProperty(softBypassId, false, nullptr);
    softBypass.referTo(live, softBypassId, nullptr, false);
    updateSoftBypassMirror();

    // The parameter-state listener is attached once and kept: detaching and attaching it around
    // every load would take the lock the host's automation calls take on the audio thread.
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr || parameterState.getParameter(ranged->paramID) != ranged)
            continue;
        if (!listenedParameters.contains(ranged->paramID))
        {
            parameterState.addParameterListener(ranged->paramID, this);
            listenedParameters.add(ranged->paramID);
        }
        ranged->sendValueChangedMessageToListeners(ranged->getValue());
    }

    updateHostDisplay(juce::AudioProcessorListener::ChangeDetails{});
    refreshStateSnapshot();
}

void IPlugin::addListener(Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere(listener);
}

void IPlugin::removeListener(Listener* listener)
{
    listeners.removeFirstMatchingValue(listener);
}

//==============================================================================
juce::String IPlugin::getPresetFolder()
{
    return getPropertiesFile(settingsSection, true)
        .getValue("preset_folder", "~/.local/share/Vorquell Audio/" + productNameWithoutBlanks());
}

void IPlugin::setPresetFolder(const juce::String& path)
{
    if (juce::File::isAbsolutePath(path) && juce::File(path).isDirectory())
        setValue("preset_folder", path, settingsSection, true);
}

vq::file::Result IPlugin::savePresetFile(const juce::String& path, bool makeCurrent)
{
    using vq::file::Result;
    if (!juce::File::isAbsolutePath(path))
        return Result::refusal(Result::Step::checkTarget, path.toStdString(), "is not an absolute path");
    // JUCE's path, with "~" made the home folder.
    const juce::File file(path);
    const auto target = file.getFullPathName().toStdString();
    // A file the user made read-only is kept; the rename would replace it regardless of its permissions.
    if (SafeTreeReader::isRegularFile(file) && ::access(target.c_str(), W_OK) != 0)
        return Result::failure(Result::Step::checkTarget, target, errno);

    // The parameters' latest values, which the parameter state's timer may not have written into the tree yet.
    const auto state = parameterState.copyState();
    juce::MemoryOutputStream bytes(16384);
    state.writeToStream(bytes);
    const auto written = vq::file::replace_file(target, bytes.getData(), bytes.getDataSize());
    // Only the folder's flush failed: the file holds the preset, as the caller is told.
    if (!written && written.step() != Result::Step::syncFolder)
        return written;

    if (makeCurrent)
    {
        referenceState = state;
        presetCurrent = savedPresetNameOf(file, juce::File(getPresetFolder()));
        modified = false;
    }
    return written;
}

bool IPlugin::loadPresetFile(const juce::String& path)
{
    if (!juce::File::isAbsolutePath(path) || !getLiveState().isValid())
        return false;
    const juce::File file(path);
    const auto refused = [&](const ReadProblem& problem) {
        // No default preset is no fault: the defaults apply.
        if (problem.check() != ReadProblem::Check::missing)
            report_problem(("Preset file " + file.getFullPathName() + " is refused (" + problem.describe() +
                            "); the current settings are kept.")
                               .toStdString());
        return false;
    };
    auto read = SafeTreeReader::parseFile(file, getLiveState().getType());
    if (!read.has_value())
        return refused(read.problem());
    auto& loaded = *read;

    acceptParameterValues(loaded);
    loaded.copyPropertiesFrom(getLiveState(), nullptr);
    prepareIncomingState(loaded);
    // Measured as it will be installed: the preset's content beside the running instance's top-level properties.
    if (!fitsStateBudget(loaded))
        return refused(overBudget());
    loadState(loaded.createCopy(), false, true);
    // The reference is the state as installed, not the file: installing adds what the file lacks (the editor-only
    // properties the running instance keeps, defaults of missing properties), which must not count as a change.
    // It is taken before the name changes, so a new name still marks any later change.
    referenceState = getLiveState().createCopy();

    presetCurrent = presetNameOf(file, juce::File(getPresetFolder()));
    modified = false;

    updateHostDisplay(juce::AudioProcessorListener::ChangeDetails{});
    return true;
}

vq::file::Result IPlugin::restoreFactoryPresets()
{
    if (!factoryPresetFolder.isDirectory())
        return {};
    return copyPresetFolder(factoryPresetFolder, juce::File(getPresetFolder()));
}

void IPlugin::createPresetFolderIfMissing()
{
    const auto path = getPresetFolder();
    if (!juce::File::isAbsolutePath(path))
        return;
    const juce::File folder(path);
    if (RegularFile::exists(folder))
        return;
    const auto parent = folder.getParentDirectory();
    if (!parent.createDirectory().wasOk())
        return;
    if (!factoryPresetFolder.isDirectory())
    {
        folder.createDirectory();
        return;
    }
    // Filled beside it under a name of its own, then renamed into place unless something got there meanwhile.
    // A copy that fails leaves nothing behind: the next instance or menu tries again.
    auto pattern = (parent.getFullPathName() + "/." + folder.getFileName() + ".incoming-XXXXXX").toStdString();
    if (::mkdtemp(pattern.data()) == nullptr)
        return;
    ::chmod(pattern.c_str(), 0755); // mkdtemp makes it private; a preset folder is like any other of the user's
    const juce::File incoming(juce::String::fromUTF8(pattern.c_str()));
    if (!copyPresetFolder(factoryPresetFolder, incoming) ||
        !vq::file::rename_without_replacing(pattern, folder.getFullPathName().toStdString()))
        incoming.deleteRecursively();
}

void IPlugin::copyABState()
{
    abOtherState = parameterState.copyState();
    abIndicator = 0;
    undoManager.sendChangeMessage();
}

void IPlugin::swapABState()
{
    // Pending parameter values go into the tree (and into the transaction they belong to) before the swap
    // copies it; the swap itself never flushes, since its undo and redo must not record anything.
    parameterState.copyState();
    undoManager.beginNewTransaction();
    undoManager.perform(new UndoableSymmetricFunction([this] {
        auto& live = getLiveState();
        if (live == abOtherState || (live.isValid() && abOtherState.isValid() && live.isEquivalentTo(abOtherState)))
        {
            abIndicator = 0;
            return;
        }
        auto current = live.createCopy();
        if (current.isValid())
            abOtherState.copyPropertiesFrom(current, nullptr);
        else
            abOtherState.removeAllProperties(nullptr);
        prepareIncomingState(abOtherState);
        loadState(abOtherState, false, false);
        abOtherState = current;
        abIndicator = abIndicator == 1 ? 2 : 1;
    }));
    updateHostDisplay(juce::AudioProcessorListener::ChangeDetails{});
}

} // namespace vq::jp
