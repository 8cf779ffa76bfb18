#pragma once

#include <juce_core/juce_core.h>

namespace vq::jp {

class SettingsClient;

/**
 * What the update check works with: where the manifest is, the running
 * version, the platform key of the manifest, the settings store that keeps the
 * results, and whether the last fetch got no answer.
 *
 * Threads: message thread.
 */
class UpdateCheck
{
public:
    UpdateCheck(juce::URL manifest, juce::String version, juce::String platform, SettingsClient* store)
        : manifestUrl(std::move(manifest)), currentVersion(std::move(version)), platformKey(std::move(platform)),
          settings(store)
    {
    }

    juce::URL manifestUrl;
    juce::String currentVersion;
    juce::String platformKey;
    SettingsClient* settings;
    bool networkFailed = false;
};

} // namespace vq::jp
