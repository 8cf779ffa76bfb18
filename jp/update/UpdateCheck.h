#pragma once

#include "jp/update/ManifestFetcher.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vq::jp {

class SettingsClient;
class SettingsFile;

/**
 * Whether a newer version exists: fetches the maker's JSON manifest, keeps the
 * answer in the settings for all users ("lastupdatecheck", "lastversion",
 * "releasenotes" in base64) and compares versions. The product's entry in the
 * manifest is named after the settings application name; inside it the
 * platform key ("linux") holds the latest version and "releasenotes" the notes.
 *
 * Only a request that brings nothing back (no connection, a transport error,
 * an empty answer) is a network failure: it stores nothing and falls back to
 * what an earlier check stored. Any other answer is the server's word and is
 * stored with the time of the check; one that is not HTTP 200, not a JSON
 * object (read within the limits of SafeJsonReader: nesting, members, size),
 * or lacks the product's entry or its platform key names no version:
 * "lastversion" and "releasenotes" become "" and no update is known. The
 * request runs on a worker thread; the answer is stored and reported on the
 * message thread, and not at all once this object is gone.
 *
 * An empty manifest address means this build has no update address:
 * hasManifestAddress is false and no request is ever made.
 *
 * Threads: message thread, but for the fetch itself.
 */
class UpdateCheck
{
public:
    using Fetcher = std::function<ManifestFetcher::Answer(const juce::URL&)>;

    static constexpr int checkIntervalSeconds = 72000;
    static constexpr const char* defaultLastCheck = "2000-01-01 00:00:00";

    UpdateCheck(juce::URL manifest, juce::String version, juce::String platform, SettingsClient* store);
    /** Waits for a fetch still running (at most its timeout). */
    ~UpdateCheck();

    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    /**
     * Major and minor parts compared as numbers (leading digits), the rest after
     * the second "." as upper-cased text; equal versions are not newer.
     */
    static bool isNewer(const juce::String& latest, const juce::String& current);

    /** A JSON object as a tree of type "UpdateCheck": objects become children named after their member. */
    static juce::ValueTree jsonToValueTree(const juce::var& json);

    /** The stored latest version against the running one, without the network. */
    bool cachedResult();

    /** The latest version the last usable answer named ("" before any). */
    juce::String storedVersion();
    /** The release notes of the last usable answer, decoded ("<br>" still in place). */
    juce::String storedReleaseNotes();

    /** Whether 20 hours have passed since the last stored check (or it lies in the future). */
    bool isCheckDue(juce::Time now);

    /** Whether this build names a manifest to fetch (an empty address: no update check at all). */
    bool hasManifestAddress() const { return manifestUrl.toString(true).isNotEmpty(); }

    /** Stores what a fetch brought and says whether a newer version is known (the stored one on failure). */
    bool applyAnswer(const ManifestFetcher::Answer& answer);

    /**
     * Fetches the manifest on a worker thread, then, on the message thread,
     * stores the answer and calls `done` with whether a newer version is known.
     * A check asked for while one runs shares its answer. `done` must look after
     * its own target's lifetime (an editor may close meanwhile).
     */
    void runCheck(std::function<void(bool newer)> done);

    /** Tests: answers instead of the network. */
    void setFetcher(Fetcher replacement) { fetcher = std::move(replacement); }

    juce::URL manifestUrl;
    juce::String currentVersion;
    juce::String platformKey;
    SettingsClient* settings;
    bool networkFailed = false;

private:
    SettingsFile& sharedSettings();
    void finishCheck(const ManifestFetcher::Answer& answer);

    Fetcher fetcher = ManifestFetcher::fetch;
    std::thread worker;
    std::vector<std::function<void(bool)>> waiting;
    bool running = false;
    std::shared_ptr<UpdateCheck*> lifetime;
};

} // namespace vq::jp
