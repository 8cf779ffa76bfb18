/*
 * Opens each settings file once per scope and section and hands out the cached SettingsFile;
 * containsKey and setValue reach files through getPropertiesFile and read their values under each
 * file's own lock.
 */
#include "jp/settings/SettingsClient.h"

namespace vq::jp {

SettingsClient::SettingsClient(std::string maker, std::string product, int major)
    : makerFolder(std::move(maker)), productName(std::move(product)), majorVersion(major)
{
    // Product "Delay" with major 3 gives "Delay3plugin"; a major of 0 or less adds no digit,
    // giving "Delayplugin".
    applicationName = productName + (majorVersion > 0 ? std::to_string(majorVersion) : std::string()) + "plugin";
}

juce::File SettingsClient::getSettingsFolder(bool perUser) const
{
    auto folder = juce::File("~/.config").getChildFile(juce::String(makerFolder));
    return perUser ? folder : folder.getChildFile("common");
}

SettingsFile& SettingsClient::getPropertiesFile(const juce::String& section, bool perUser)
{
    // Entries are never erased here, so a returned reference lasts as long as the client.
    const auto key = std::make_pair(perUser ? 1 : 0, section);
    auto found = files.find(key);
    if (found == files.end())
    {
        // JUCE's own Linux location would be ~/<folder> or /var/<folder>; the file is named explicitly instead.
        const auto file = getSettingsFolder(perUser).getChildFile(juce::String(applicationName) + "." + section);
        found = files.emplace(key, std::make_unique<SettingsFile>(file)).first;
    }
    return *found->second;
}

bool SettingsClient::containsKey(const juce::String& key, const juce::String& section)
{
    auto& file = getPropertiesFile(section, false);
    const juce::ScopedLock lock(file.getLock());
    return file.getAllProperties().getAllKeys().contains(key, false);
}

void SettingsClient::setValue(const juce::String& key, const juce::var& value, const juce::String& section,
                              bool perUser)
{
    auto& file = getPropertiesFile(section, perUser);
    if (key.isEmpty())
        return;

    const auto text = value.toString();
    {
        const juce::ScopedLock lock(file.getLock());
        const auto& keys = file.getAllProperties().getAllKeys();
        // The key's presence is checked first because operator[] gives an empty text for a missing
        // key, so storing "" under a new key would otherwise be skipped.
        if (keys.contains(key, false) && file.getAllProperties()[key] == text)
            return;
    }
    file.setValue(key, text);
}

} // namespace vq::jp
