/*
 * Checks for a newer release: a worker thread fetches the manifest, the answer is applied on the
 * message thread, and the latest version, its notes and the check's time go into the all-users
 * "settings" section. The worker's posted callback holds only a weak pointer to this object's
 * lifetime token. runCheck queues callbacks; finishCheck answers them all with one result.
 */
#include "jp/update/UpdateCheck.h"

#include "jp/readers/SafeJsonReader.h"
#include "jp/settings/SettingsClient.h"

#include <cstdio>
#include <ctime>

namespace vq::jp {
namespace {

constexpr const char* section = "settings";

juce::String localTimeText(juce::Time when)
{
    const auto seconds = static_cast<std::time_t>(when.toMilliseconds() / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace

UpdateCheck::UpdateCheck(juce::URL manifest, juce::String version, juce::String platform, SettingsClient* store)
    : manifestUrl(std::move(manifest)), currentVersion(std::move(version)), platformKey(std::move(platform)),
      settings(store), lifetime(std::make_shared<UpdateCheck*>(this))
{}

UpdateCheck::~UpdateCheck()
{
    // Reset first, so a callback already queued finds no object to lock; then wait for the worker.
    lifetime.reset();
    if (worker.joinable())
        worker.join();
}

SettingsFile& UpdateCheck::sharedSettings()
{
    return settings->getPropertiesFile(section, false);
}

// Compares the number before the first dot, then after it, then the upper-cased rest as text:
// "1.10" beats "1.9", "1.2.1" beats "1.2", and "" reads as 0.0.
bool UpdateCheck::isNewer(const juce::String& latest, const juce::String& current)
{
    struct Parts
    {
        int major, minor;
        juce::String rest;
    };
    auto split = [](const juce::String& version) {
        const auto first = version.indexOfChar('.');
        const auto second = first < 0 ? -1 : version.indexOfChar(first + 1, '.');
        const auto majorText = first < 0 ? version : version.substring(0, first);
        const auto minorText =
            first < 0 ? juce::String() : version.substring(first + 1, second < 0 ? version.length() : second);
        return Parts{std::atoi(majorText.toRawUTF8()), std::atoi(minorText.toRawUTF8()),
                     second < 0 ? juce::String() : version.substring(second + 1).toUpperCase()};
    };
    const auto a = split(latest), b = split(current);
    if (a.major != b.major)
        return a.major > b.major;
    if (a.minor != b.minor)
        return a.minor > b.minor;
    return a.rest.compare(b.rest) > 0;
}

juce::ValueTree UpdateCheck::jsonToValueTree(const juce::var& json)
{
    std::function<void(juce::ValueTree&, const juce::var&)> fill = [&fill](juce::ValueTree& tree,
                                                                           const juce::var& object) {
        if (auto* members = object.getDynamicObject())
            for (const auto& member : members->getProperties())
            {
                if (member.name.isNull())
                    continue;
                // Objects become child trees named by their member, every other value a property,
                // so {"<application>": {"<platform>": "3.2"}} gives a child holding that property.
                if (member.value.isObject())
                {
                    juce::ValueTree child(member.name);
                    fill(child, member.value);
                    tree.appendChild(child, nullptr);
                }
                else
                    tree.setProperty(member.name, member.value, nullptr);
            }
    };
    juce::ValueTree tree("UpdateCheck");
    fill(tree, json);
    return tree;
}

bool UpdateCheck::cachedResult()
{
    const auto stored = storedVersion();
    return stored.isNotEmpty() && isNewer(stored, currentVersion);
}

juce::String UpdateCheck::storedVersion()
{
    return sharedSettings().getValue("lastversion", {});
}

juce::String UpdateCheck::storedReleaseNotes()
{
    juce::MemoryOutputStream notes;
    if (!juce::Base64::convertFromBase64(notes, sharedSettings().getValue("releasenotes", {})))
        return {};
    return notes.toUTF8();
}

bool UpdateCheck::isCheckDue(juce::Time now)
{
    const auto text = sharedSettings().getValue("lastupdatecheck", defaultLastCheck);
    std::tm local{};
    // A text that does not hold all six numbers makes a check due.
    if (std::sscanf(text.toRawUTF8(), "%d-%d-%d %d:%d:%d", &local.tm_year, &local.tm_mon, &local.tm_mday,
                    &local.tm_hour, &local.tm_min, &local.tm_sec) != 6)
        return true;
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    // Years count from 1900, months from 0; -1 lets mktime settle daylight saving.
    local.tm_isdst = -1;
    const auto last = std::mktime(&local);
    const auto seconds = static_cast<std::time_t>(now.toMilliseconds() / 1000);
    // A check stored in the future (a clock set back, a copied settings file) counts as stale.
    return seconds < last || seconds - last >= checkIntervalSeconds;
}

bool UpdateCheck::applyAnswer(const ManifestFetcher::Answer& answer)
{
    // Only a request that brought nothing back (no connection, an empty answer) fails: every answer that arrived
    // counts as the server's word, and one that names no version for this product and platform stores "".
    if (!answer.answered || answer.body.isEmpty())
    {
        // lastupdatecheck is left as it was, so the check stays due.
        networkFailed = true;
        return cachedResult();
    }

    networkFailed = false;
    // Stored before the body is read, so a non-200 status or an unreadable body still counts as a
    // check.
    settings->setValue("lastupdatecheck", localTimeText(juce::Time::getCurrentTime()), section, false);
    // The answer comes from the network: read within limits (SafeJsonReader), and one refused names no version.
    juce::ValueTree entry;
    if (answer.status == 200)
        if (const auto manifest = SafeJsonReader::parse(answer.body.toRawUTF8(), answer.body.getNumBytesAsUTF8());
            manifest.has_value())
            entry = jsonToValueTree(*manifest).getChildWithName(juce::String(settings->getApplicationName()));
    // Without a 200 status, a readable manifest or an entry for this application, the tree is
    // invalid and both reads give "", which replaces the stored version and notes.
    const auto latest = entry.getProperty(platformKey).toString();
    const auto notes = entry.getProperty("releasenotes").toString();
    settings->setValue("lastversion", latest, section, false);
    settings->setValue("releasenotes", juce::Base64::toBase64(notes.toRawUTF8(), notes.getNumBytesAsUTF8()), section,
                       false);
    return isNewer(latest, currentVersion);
}

void UpdateCheck::runCheck(std::function<void(bool newer)> done)
{
    if (done)
        waiting.push_back(std::move(done));
    // A call during a check only adds its callback; all of them get the one result.
    if (running)
        return;
    running = true;
    // A finished worker may still be returning from posting its answer; join waits for it before
    // the thread object is reused.
    if (worker.joinable())
        worker.join();
    // Copies of fetcher and address and a weak pointer only: the thread never touches this object.
    worker = std::thread([fetch = fetcher, url = manifestUrl, target = std::weak_ptr<UpdateCheck*>(lifetime)] {
        const auto answer = fetch(url);
        juce::MessageManager::callAsync([target, answer] {
            if (const auto self = target.lock())
                (*self)->finishCheck(answer);
        });
    });
}

void UpdateCheck::finishCheck(const ManifestFetcher::Answer& answer)
{
    running = false;
    const bool newer = applyAnswer(answer);
    // Moved out before the calls, so a callback that runs runCheck queues onto a fresh list and
    // starts a new check; clear makes the moved-from vector surely empty.
    auto callbacks = std::move(waiting);
    waiting.clear();
    for (auto& callback : callbacks)
        callback(newer);
}

} // namespace vq::jp
