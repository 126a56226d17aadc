#include "UpdateCheck.h"

#include <chrono>
#include <system_error>
#include <thread>

#if (JUCE_LINUX || JUCE_BSD) && JUCE_USE_CURL
#include <curl/curl.h>
#endif

namespace util
{
namespace
{
// The update request's connection time-out, and the limit for the whole request with its redirects.
constexpr int updateTimeoutMs = 3000;
} // namespace

void holdCurlForTheModulesLifetime()
{
#if (JUCE_LINUX || JUCE_BSD) && JUCE_USE_CURL
    struct CurlReference
    {
        CurlReference() { curl_global_init (CURL_GLOBAL_DEFAULT); }
        ~CurlReference() { curl_global_cleanup(); }
    };

    static const CurlReference reference;
#endif
}

bool isNewerVersionAvailable (const juce::String& host, const juce::String& version, std::mutex& lock,
                              std::condition_variable& wake, const bool& cancelled)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (updateTimeoutMs);

    // The version's digits and dots need no escaping.
    const juce::URL url (host + "/skarvel_update.php?v=" + version);

    // Built here rather than by URL::createInputStream, with the same request (GET with the
    // parameters in the address, no extra headers, five redirects), so that this thread can cancel
    // it: neither the connection time-out nor the client's low-speed limit bounds a server that
    // trickles a redirect's body or redirects slowly.
    juce::WebInputStream stream (url, false);
    stream.withConnectionTimeout (updateTimeoutMs).withNumRedirectsToFollow (5);

    bool connected = false;
    bool requestEnded = false; // guarded by lock
    std::thread request;

    try
    {
        request = std::thread (
            [&]
            {
                connected = stream.connect (nullptr);

                const std::lock_guard<std::mutex> guard (lock);
                requestEnded = true;
                wake.notify_all();
            });
    }
    catch (const std::system_error&)
    {
        // No thread, no request: the same as an unreachable server.
        return false;
    }

    bool cancel = false;
    {
        std::unique_lock<std::mutex> guard (lock);
        wake.wait_until (guard, deadline, [&] { return requestEnded || cancelled; });
        cancel = !requestEnded;
    }

    if (cancel)
        stream.cancel();

    request.join();

    // Only the status matters: 202 means that a newer version exists. The body is never read.
    return connected && !stream.isError() && stream.getStatusCode() == 202;
}
} // namespace util
