#include "jp/settings/SettingsFile.h"

#include "jp/readers/RegularFile.h"
#include "jp/settings/DamagedSettingsFile.h"
#include "jp/settings/SettingsXml.h"

namespace vq::jp {

SettingsFile::SettingsFile(juce::File settingsFile) : juce::PropertySet(false), file(std::move(settingsFile))
{
    reload();
}

SettingsFile::~SettingsFile()
{
    const juce::ScopedLock lock(getLock());
    if (needsWriting)
        save();
}

bool SettingsFile::reload()
{
    const auto contents = RegularFile::read(file, SettingsXml::maxBytes);
    if (contents.problem().check() == ReadProblem::Check::missing)
        return true;
    const auto result = contents.has_value() ? SettingsXml::read(contents->getData(), contents->getSize())
                                             : ReadResult<juce::StringPairArray>(contents.problem());
    if (result.has_value())
    {
        const juce::ScopedLock lock(getLock());
        for (int i = 0; i < result->size(); ++i)
            getAllProperties().set(result->getAllKeys()[i], result->getAllValues()[i]);
        return true;
    }
    // Kept aside, or moved aside by another instance first; one left where it is is never written over.
    if (setAsideDamagedSettingsFile(file, result.problem().describe()) == juce::File() && RegularFile::exists(file))
        mayWrite = false;
    return false;
}

bool SettingsFile::save()
{
    const juce::ScopedLock lock(getLock());
    if (!mayWrite)
        return false;
    const auto text = SettingsXml::write(getAllProperties());
    if (!RegularFile::replaceWith(file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return false;
    needsWriting = false;
    return true;
}

void SettingsFile::propertyChanged()
{
    // Called under the set's lock by every change.
    needsWriting = true;
    save();
}

} // namespace vq::jp
