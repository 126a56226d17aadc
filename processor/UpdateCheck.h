#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

namespace util
{
// libcurl initialises its global state on first use: when a host unloads the module, and libcurl
// with it, that state would be lost. Holding one reference of our own for as long as the module is
// loaded releases it at unload. Every curl handle of the update check lives and dies on an update
// thread, which the processor joins before it is destroyed. Does nothing where libcurl is not used.
void holdCurlForTheModulesLifetime();

// One instance's question to the update endpoint: whether a version newer than version exists,
// true only for the status 202. On Linux the request goes through libcurl with names resolved by
// libc's own helper threads, so that no thread of ours or of libcurl ever waits for a name server;
// elsewhere through JUCE's client.
class UpdateCheck final
{
public:
    UpdateCheck() = default;

    // Asks the endpoint on host (scheme, host and port) on the calling thread. The request, name
    // resolution and redirects included, ends within the time-out, or within a few milliseconds of
    // cancel().
    bool isNewerVersionAvailable (const juce::String& host, const juce::String& version);

    // From any thread: ends a pending request at once and keeps a later one from starting.
    void cancel();

private:
    bool isCancelled();

#if JUCE_LINUX
    using Clock = std::chrono::steady_clock;

    // The status of the last response, redirects followed; 0 when none came in time.
    long askThroughCurl (std::string url, Clock::time_point deadline);

    // Lets cancel() wake the transfers' wait, or forgets them (nullptr); false once cancelled.
    bool watchTransfers (void* multi);
#endif

    std::mutex lock;
    std::condition_variable wake;
    bool cancelled = false; // guarded by lock
#if JUCE_LINUX
    void* pendingTransfers = nullptr; // the CURLM of the running request, guarded by lock
#endif

    JUCE_DECLARE_NON_COPYABLE (UpdateCheck)
};

#ifdef SKARVEL_UPDATE_HOST_VARIABLE
// Test builds only: the update checks of this process that have stored their result, so that a test
// can wait for a check's end instead of guessing it.
namespace updateCheckEnds
{
void noteEnd();
std::size_t getCount();
bool waitForCount (std::size_t count, std::chrono::milliseconds timeout);
} // namespace updateCheckEnds
#endif
} // namespace util
