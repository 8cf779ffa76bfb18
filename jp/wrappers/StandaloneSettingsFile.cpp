/*
 * Saves the Standalone holder's settings by its own path. The base PropertiesFile is built with
 * JUCE's saving turned off, and the original millisecondsBeforeSaving is kept to drive SaveTimer
 * or an immediate save in propertyChanged. saveChanges copies the values that are valid UTF-8,
 * writes them, reads them back to check, and replaces the file. failed logs one line per distinct
 * step and reason, and a full success clears that memory.
 */
#include "jp/wrappers/StandaloneSettingsFile.h"

#include "jp/readers/Utf8.h"
#include "jp/wrappers/StandaloneSettings.h"
#include "vq/ErrorLog.h"
#include "vq/file/ReplaceFile.h"

#include <cstring>

namespace vq::jp {
namespace {

/** JUCE never saves; this class does, on its own timer. */
juce::PropertiesFile::Options withoutJuceSaves(juce::PropertiesFile::Options options)
{
    // doNotSave stops JUCE's save from writing; the negative delay keeps JUCE's own save timer
    // from starting.
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    return options;
}

bool isValidText(const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    return isValidUtf8(bytes, std::strlen(bytes));
}

/** Byte for byte: juce::String compares characters, which two texts of different bytes may share. */
bool sameBytes(const juce::String& a, const juce::String& b)
{
    // strcmp compares the UTF-8 bytes up to the first NUL.
    return std::strcmp(a.toRawUTF8(), b.toRawUTF8()) == 0;
}

bool sameValues(const juce::StringPairArray& a, const juce::StringPairArray& b)
{
    if (a.size() != b.size())
        return false;
    // Keys and values are compared at the same index, so a different order also counts as
    // different.
    for (int i = 0; i < a.size(); ++i)
        if (!sameBytes(a.getAllKeys()[i], b.getAllKeys()[i]) || !sameBytes(a.getAllValues()[i], b.getAllValues()[i]))
            return false;
    return true;
}

} // namespace

StandaloneSettingsFile::StandaloneSettingsFile(const juce::PropertiesFile::Options& options)
    : juce::PropertiesFile(withoutJuceSaves(options)), millisecondsBeforeSaving(options.millisecondsBeforeSaving)
{}

StandaloneSettingsFile::~StandaloneSettingsFile()
{
    // Stopping the timer first keeps it from firing during the final save.
    timer.stopTimer();
    saveChanges();
}

void StandaloneSettingsFile::propertyChanged()
{
    juce::PropertiesFile::propertyChanged();
    // Each change restarts the countdown, so a run of changes saves once; a negative delay never
    // saves here.
    if (millisecondsBeforeSaving > 0)
        timer.startTimer(millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        saveChanges();
}

vq::file::Result StandaloneSettingsFile::saveChanges()
{
    using vq::file::Result;
    // The lock is held for the whole save, so the values cannot change while they are copied and
    // marked saved.
    const juce::ScopedLock lock(getLock());
    timer.stopTimer();
    if (!needsToBeSaved())
        return {};
    const auto path = getFile().getFullPathName().toStdString();

    // The keys are case-sensitive, as the holder's settings are.
    juce::StringPairArray values(false);
    const auto& all = getAllProperties();
    for (int i = 0; i < all.size(); ++i)
    {
        const auto& key = all.getAllKeys()[i];
        if (isValidText(key) && isValidText(all.getAllValues()[i]))
            values.set(key, all.getAllValues()[i]);
        else if (!keysLeftOut.contains(key))
        {
            // A key is reported only once per object, even if it stays invalid at every save.
            keysLeftOut.add(key);
            report_problem("Standalone settings file " + path + ": the value for " +
                           (isValidText(key) ? "\"" + key.toStdString() + "\"" : std::string("a key")) +
                           " is not valid Unicode text and is not saved.");
        }
    }

    const auto text = StandaloneSettings::write(values);
    const auto size = static_cast<std::size_t>(text.getNumBytesAsUTF8());
    const auto back = StandaloneSettings::read(text.toRawUTF8(), size);
    // The text must read back as the same values byte for byte; otherwise nothing is written and
    // the values stay unsaved.
    if (!back.has_value() || !sameValues(*back, values))
        return failed(Result::refusal(Result::Step::write, path,
                                      "it would not read back (" +
                                          (back.has_value() ? juce::String("other values")
                                                            : back.problem().describe())
                                              .toStdString() +
                                          ")"));

    const auto written = vq::file::replace_file(path, text.toRawUTF8(), size, vq::file::MissingFolder::create);
    // Only the folder's flush failed: the file holds the new values, but a crash might still lose them.
    if (written || written.step() == Result::Step::syncFolder)
        setNeedsToBeSaved(false);
    // A failed folder flush is still reported, although the values now count as saved.
    if (!written)
        return failed(written);
    // Clearing this lets the next failure be logged, even with a reason seen before.
    lastReported.clear();
    return written;
}

vq::file::Result StandaloneSettingsFile::failed(const vq::file::Result& result)
{
    // The step and the reason, not the path: the new file's name differs at every try.
    const auto failure = std::string(vq::file::Result::describe(result.step())) + ": " + result.reason();
    // A repeat of the last reported step and reason is not logged again.
    if (failure != lastReported)
    {
        lastReported = failure;
        report_problem("Standalone settings file " + getFile().getFullPathName().toStdString() +
                       " not saved: " + result.message() + ".");
    }
    return result;
}

} // namespace vq::jp
