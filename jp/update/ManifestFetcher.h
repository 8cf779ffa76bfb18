#pragma once

#include <juce_core/juce_core.h>

namespace vq::jp {

/**
 * One request for the update manifest: a POST with an empty body over https
 * (libcurl), at most 5 redirects and never to plain http, a few seconds'
 * timeout and a cap on the answer's size. Nothing is fetched for an empty
 * address.
 *
 * Threads: any; blocks until the answer or the timeout (callers run it off the
 * message thread).
 */
class ManifestFetcher
{
public:
    struct Answer
    {
        bool answered = false; ///< a complete HTTP answer arrived
        long status = 0;       ///< its HTTP status
        juce::String body;     ///< its body as UTF-8 text
    };

    static constexpr long timeoutSeconds = 5;
    static constexpr size_t maxBytes = 64 * 1024;

    static Answer fetch(const juce::URL& address);

    /**
     * Tests only: lets plain http through to 127.0.0.1, so a test server on the
     * loopback interface can answer. Never set in the plug-in.
     */
    static void allowLoopbackHttpForTesting(bool allow);
};

} // namespace vq::jp
