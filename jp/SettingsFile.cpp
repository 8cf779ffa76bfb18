#include "jp/SettingsFile.h"

#include "jp/RegularFile.h"
#include "jp/SettingsXml.h"
#include "vq/ErrorLog.h"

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
    const auto path = file.getFullPathName();
    juce::String problem;
    // A second look when the damaged file could not be renamed because another instance had just replaced it.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const auto contents = RegularFile::read(file, SettingsXml::maxBytes);
        if (contents.status == RegularFile::Status::missing)
            return true;
        if (contents.status == RegularFile::Status::read)
        {
            const auto result = SettingsXml::read(contents.bytes.getData(), contents.bytes.getSize());
            if (result.problem.isEmpty())
            {
                const juce::ScopedLock lock(getLock());
                for (int i = 0; i < result.values.size(); ++i)
                    getAllProperties().set(result.values.getAllKeys()[i], result.values.getAllValues()[i]);
                return true;
            }
            problem = result.problem;
        }
        else
            problem = RegularFile::describe(contents.status);

        // Kept for the user (and for a later version that can read it), never written over.
        const auto aside = RegularFile::moveAside(file, "damaged");
        if (aside != juce::File())
        {
            vq::report_problem(("Settings file " + path + " could not be read (" + problem + "): kept as " +
                                aside.getFullPathName() + "; the defaults are used.")
                                   .toStdString());
            return false;
        }
        if (!RegularFile::exists(file))
            return false; // another instance moved it aside first, and said so
    }
    mayWrite = false;
    vq::report_problem(("Settings file " + path + " could not be read (" + problem +
                        ") nor renamed: it is left as it is and not written; the defaults are used.")
                           .toStdString());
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
