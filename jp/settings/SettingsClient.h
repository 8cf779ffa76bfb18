#pragma once

#include "jp/settings/SettingsFile.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace vq::jp {

/**
 * The settings every instance of the plug-in shares through small XML files:
 * one file per section and scope, per user or for all users of the machine.
 * On Linux nothing shared is writable, so the "all users" file lives in the
 * user's folder too:
 *   per user   ~/.config/<maker>/<application>.<section>
 *   all users  ~/.config/<maker>/common/<application>.<section>
 * ("~" is HOME), in JUCE's PropertiesFile XML form (SettingsFile). Every
 * change is written at once; a key whose stored text is unchanged is not
 * written again. A file that cannot be read is kept aside and reads as empty.
 *
 * Threads: message thread (or a thread holding the message-manager lock), and
 * the processor's constructor and destructor. Each file guards its values with
 * its own lock; the map of open files has none.
 */
class SettingsClient
{
public:
    SettingsClient(std::string makerFolder, std::string productName, int majorVersion);

    /** The open file of a section and scope; created, and read from disk, on first request. */
    SettingsFile& getPropertiesFile(const juce::String& section, bool perUser);

    /** Whether the all-users file of the section holds the key (exact case). */
    bool containsKey(const juce::String& key, const juce::String& section);

    /** Stores the value's text under the key; does nothing for an empty key or an unchanged text. */
    void setValue(const juce::String& key, const juce::var& value, const juce::String& section, bool perUser);

    /** The product word, the major version and "plugin": names the files and the update manifest entry. */
    const std::string& getApplicationName() const noexcept { return applicationName; }

    /** The folder that holds the files of one scope. */
    juce::File getSettingsFolder(bool perUser) const;

private:
    std::map<std::pair<int, juce::String>, std::unique_ptr<SettingsFile>> files;
    std::string makerFolder;
    std::string productName;
    int majorVersion;
    std::string applicationName;
};

} // namespace vq::jp
