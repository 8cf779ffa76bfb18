#include "jp/update/ManifestFetcher.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <string>

namespace vq::jp {
namespace {

std::atomic<bool> loopbackHttpAllowed{false};

size_t collect(char* data, size_t size, size_t count, void* userData)
{
    auto& body = *static_cast<std::string*>(userData);
    const auto bytes = size * count;
    // Returning less than given makes libcurl fail the transfer: 60,000 bytes held plus a
    // 6,000-byte chunk passes the 65,536 cap.
    if (body.size() + bytes > ManifestFetcher::maxBytes)
        return 0; // too large: ends the transfer with an error
    body.append(data, bytes);
    return bytes;
}

} // namespace

void ManifestFetcher::allowLoopbackHttpForTesting(bool allow)
{
    loopbackHttpAllowed = allow;
}

ManifestFetcher::Answer ManifestFetcher::fetch(const juce::URL& address)
{
    const auto text = address.toString(true);
    if (text.isEmpty())
        return {};
    const bool loopbackHttp = loopbackHttpAllowed && text.startsWith("http://127.0.0.1");
    if (!text.startsWithIgnoreCase("https://") && !loopbackHttp)
        return {};

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (curl == nullptr)
        return {};
    std::string body;
    auto* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, text.toRawUTF8());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, loopbackHttp ? "http" : "https");
    // Redirects may only go to https, even when the first request used loopback http.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, timeoutSeconds);
    // Catches an announced size early; collect enforces the cap when the length is not announced.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE, static_cast<long>(maxBytes));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);

    Answer answer;
    // Any failure, the size cap included, leaves answered false.
    if (curl_easy_perform(handle) != CURLE_OK)
        return answer;
    answer.answered = true;
    // Any status counts as an answer; a 404 still sets answered.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = juce::String::fromUTF8(body.data(), static_cast<int>(body.size()));
    return answer;
}

} // namespace vq::jp
