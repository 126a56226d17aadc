#include "UpdateCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>
#include <thread>

#if JUCE_LINUX
#include "HostLookup.h"

#include <curl/curl.h>
#endif

namespace util
{
namespace
{
// The update request's time-out for the whole check: name resolution, connection and redirects.
constexpr int updateTimeoutMs = 3000;
constexpr int maxRedirects = 5;

#if JUCE_LINUX
using Clock = std::chrono::steady_clock;

long millisecondsUntil (Clock::time_point deadline) noexcept
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    return std::max<long> (1, static_cast<long> (left));
}

// What the header callback saw of the current response.
struct Response
{
    CURL* easy = nullptr;
    long answer = 0; // the status once the headers of a final answer are complete
};

// The answer is known once a response's headers are complete. A redirect's body is read to its end,
// as libcurl does when it follows redirects itself, so that the connection serves the next request;
// any other answer is not read further (the transfer stops with a write error).
size_t onHeaderLine (char* data, size_t size, size_t count, void* userData)
{
    const auto length = size * count;
    auto& response = *static_cast<Response*> (userData);
    const bool endOfHeaders =
        (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');

    if (!endOfHeaders)
        return length;

    long status = 0;
    curl_easy_getinfo (response.easy, CURLINFO_RESPONSE_CODE, &status);

    if (status < 200 || (status >= 300 && status < 400))
        return length;

    response.answer = status;
    return 0;
}

size_t discardBody (char*, size_t size, size_t count, void*)
{
    return size * count;
}

// The parts of an address that name resolution and proxies need; empty host when it cannot be parsed.
struct AddressParts
{
    std::string scheme, host, port;
};

// Without a port, noPort stands in for it (libcurl's default for the scheme when empty).
AddressParts parseAddress (const std::string& address, const char* noPort = "")
{
    AddressParts result;
    CURLU* parts = curl_url();
    const auto defaultPort = *noPort == 0 ? CURLU_DEFAULT_PORT : 0u;

    if (parts != nullptr &&
        curl_url_set (parts, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK)
    {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;

        if (curl_url_get (parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get (parts, CURLUPART_HOST, &host, 0) == CURLUE_OK)
        {
            const auto portResult = curl_url_get (parts, CURLUPART_PORT, &port, defaultPort);

            if (portResult == CURLUE_OK || (portResult == CURLUE_NO_PORT && *noPort != 0))
                result = {scheme, host, port != nullptr ? port : noPort};
        }

        curl_free (scheme);
        curl_free (host);
        curl_free (port);
    }

    curl_url_cleanup (parts);
    return result;
}

std::string getEnvironmentVariable (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? value : "";
}

std::string toLowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(),
                    [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return text;
}

// Whether an entry of no_proxy (names separated by commas or spaces; "*" for all) names the host
// or a domain that holds it, as libcurl matches them.
bool isExcludedFromProxies (const std::string& host, const std::string& noProxy)
{
    const auto name = toLowerCase (host);
    std::size_t start = 0;

    while (start < noProxy.size())
    {
        const auto end = std::min (noProxy.find_first_of (", ", start), noProxy.size());
        auto entry = toLowerCase (noProxy.substr (start, end - start));
        start = end + 1;

        if (entry == "*")
            return true;

        if (!entry.empty() && entry.front() == '.')
            entry.erase (0, 1);

        if (!entry.empty() &&
            (name == entry || (name.size() > entry.size() &&
                               name.compare (name.size() - entry.size(), entry.size(), entry) == 0 &&
                               name[name.size() - entry.size() - 1] == '.')))
            return true;
    }

    return false;
}

// The proxy that libcurl would take from the environment for an address: the scheme's own variable
// (http_proxy in lower case only), else all_proxy, unless no_proxy names the host. Empty for none.
std::string getProxyFromEnvironment (const AddressParts& address)
{
    const auto either = [] (const char* lower, const char* upper)
    {
        const auto value = getEnvironmentVariable (lower);
        return value.empty() && upper != nullptr ? getEnvironmentVariable (upper) : value;
    };

    if (isExcludedFromProxies (address.host, either ("no_proxy", "NO_PROXY")))
        return {};

    const auto proxy =
        address.scheme == "https" ? either ("https_proxy", "HTTPS_PROXY") : either ("http_proxy", nullptr);

    return proxy.empty() ? either ("all_proxy", "ALL_PROXY") : proxy;
}

// An entry of CURLOPT_RESOLVE for the name in parts, resolved here so that libcurl finds it in its
// cache and never starts its own resolver thread; libcurl takes numeric addresses as they are.
// False when the name does not resolve in time.
bool addResolvedName (const AddressParts& parts, HostLookup::Clock::time_point deadline,
                      const std::function<bool()>& stopped, curl_slist*& entries)
{
    if (parts.host.front() == '[' || HostLookup::isNumericAddress (parts.host))
        return true;

    const auto addresses = HostLookup::resolve (parts.host, deadline, stopped);

    if (addresses.empty())
        return false;

    auto* appended = curl_slist_append (entries, (parts.host + ":" + parts.port + ":" + addresses).c_str());

    if (appended == nullptr)
        return false;

    entries = appended;
    return true;
}

// Runs the one transfer on multi until it ends: false when it was cancelled or ran out of time first.
bool runTransfer (CURLM* multi, Clock::time_point deadline, CURLcode& result,
                  const std::function<bool()>& cancelled)
{
    for (;;)
    {
        int running = 0;

        if (curl_multi_perform (multi, &running) != CURLM_OK)
            return false;

        int queued = 0;

        while (const auto* message = curl_multi_info_read (multi, &queued))
        {
            if (message->msg == CURLMSG_DONE)
            {
                result = message->data.result;
                return true;
            }
        }

        if (cancelled() || Clock::now() >= deadline)
            return false;

        // cancel() ends this wait through curl_multi_wakeup.
        const auto wait = static_cast<int> (std::min<long> (millisecondsUntil (deadline), 1000));

        if (curl_multi_poll (multi, nullptr, 0, wait, nullptr) != CURLM_OK)
            return false;
    }
}
#endif
} // namespace

void holdCurlForTheModulesLifetime()
{
#if JUCE_LINUX
    struct CurlReference
    {
        CurlReference() { curl_global_init (CURL_GLOBAL_DEFAULT); }
        ~CurlReference() { curl_global_cleanup(); }
    };

    static const CurlReference reference;
#endif
}

void UpdateCheck::cancel()
{
    const std::lock_guard<std::mutex> guard (lock);
    cancelled = true;

#if JUCE_LINUX
    if (pendingTransfers != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (pendingTransfers));
#endif

    wake.notify_all();
}

bool UpdateCheck::isCancelled()
{
    const std::lock_guard<std::mutex> guard (lock);
    return cancelled;
}

#if JUCE_LINUX
bool UpdateCheck::isNewerVersionAvailable (const juce::String& host, const juce::String& version)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (updateTimeoutMs);

    // The version's digits and dots need no escaping.
    return askThroughCurl ((host + "/skarvel_update.php?v=" + version).toStdString(), deadline) == 202;
}

bool UpdateCheck::watchTransfers (void* multi)
{
    const std::lock_guard<std::mutex> guard (lock);
    pendingTransfers = multi;
    return !cancelled;
}

long UpdateCheck::askThroughCurl (std::string url, Clock::time_point deadline)
{
    const auto stopped = [this] { return isCancelled(); };

    // Made once the first name is resolved: an instance that waits for a name server holds no
    // descriptor.
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    Response response;
    const auto userAgent = std::string ("curl/") + curl_version_info (CURLVERSION_NOW)->version;

    long status = 0;

    for (int redirects = 0;; ++redirects)
    {
        status = 0;
        const auto address = parseAddress (url);

        if (address.host.empty())
            break;

        // The proxy that the environment names, as libcurl would use it by itself; without a port,
        // libcurl's default for proxies. Its name is resolved here too, and the address's own only
        // where it is not the proxy that resolves it.
        const auto proxy = getProxyFromEnvironment (address);
        const auto proxyParts =
            parseAddress (proxy.find ("://") == std::string::npos ? "http://" + proxy : proxy, "1080");

        if (!proxy.empty() && proxyParts.host.empty())
            break;

        const bool proxyResolvesNames =
            !proxy.empty() && (proxyParts.scheme == "http" || proxyParts.scheme == "https" ||
                               proxyParts.scheme == "socks4a" || proxyParts.scheme == "socks5h");
        curl_slist* resolved = nullptr;

        if ((!proxy.empty() && !addResolvedName (proxyParts, deadline, stopped, resolved)) ||
            (!proxyResolvesNames && !addResolvedName (address, deadline, stopped, resolved)))
        {
            curl_slist_free_all (resolved);
            break;
        }

        if (multi == nullptr)
        {
            multi = curl_multi_init();
            easy = curl_easy_init();

            if (multi == nullptr || easy == nullptr || !watchTransfers (multi))
                break;

            // The request that JUCE's client made: GET with no headers of our own, its user agent,
            // libcurl's own certificate checks and the proxy from the environment. Redirects are
            // followed here, each new name resolved as above.
            response.easy = easy;
            curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent.c_str());
            curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
            curl_easy_setopt (easy, CURLOPT_HEADERDATA, &response);
            curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, discardBody);
        }

        // Named here, so that libcurl reads no proxy of its own from the environment ("" for none).
        curl_easy_setopt (easy, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt (easy, CURLOPT_PROXYPORT, proxy.empty() ? 0L : std::stol (proxyParts.port));
        curl_easy_setopt (easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt (easy, CURLOPT_RESOLVE, resolved);
        curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, millisecondsUntil (deadline));
        curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, millisecondsUntil (deadline));
        response.answer = 0;

        CURLcode result = CURLE_OK;
        const bool ended =
            curl_multi_add_handle (multi, easy) == CURLM_OK && runTransfer (multi, deadline, result, stopped);
        curl_multi_remove_handle (multi, easy);
        curl_easy_setopt (easy, CURLOPT_RESOLVE, nullptr);
        curl_slist_free_all (resolved);

        if (!ended)
            break;

        if (response.answer != 0)
        {
            status = response.answer;
            break;
        }

        if (result != CURLE_OK)
            break;

        curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);

        // The sixth redirect is not followed: its own status is the answer.
        char* next = nullptr;
        curl_easy_getinfo (easy, CURLINFO_REDIRECT_URL, &next);

        if (next == nullptr || redirects == maxRedirects)
            break;

        url = next;
    }

    watchTransfers (nullptr);
    curl_easy_cleanup (easy);

    if (multi != nullptr)
        curl_multi_cleanup (multi);

    return status;
}
#else
bool UpdateCheck::isNewerVersionAvailable (const juce::String& host, const juce::String& version)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (updateTimeoutMs);

    // The version's digits and dots need no escaping.
    const juce::URL url (host + "/skarvel_update.php?v=" + version);

    // Built here rather than by URL::createInputStream, with the same request (GET with the
    // parameters in the address, no extra headers, five redirects), so that this thread can cancel
    // it: neither the connection time-out nor the client's low-speed limit bounds a server that
    // trickles a redirect's body or redirects slowly.
    juce::WebInputStream stream (url, false);
    stream.withConnectionTimeout (updateTimeoutMs).withNumRedirectsToFollow (maxRedirects);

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
#endif

#ifdef SKARVEL_UPDATE_HOST_VARIABLE
namespace updateCheckEnds
{
namespace
{
std::mutex endLock;
std::condition_variable endWake;
std::size_t ends = 0; // guarded by endLock
} // namespace

void noteEnd()
{
    const std::lock_guard<std::mutex> guard (endLock);
    ++ends;
    endWake.notify_all();
}

std::size_t getCount()
{
    const std::lock_guard<std::mutex> guard (endLock);
    return ends;
}

bool waitForCount (std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard (endLock);
    return endWake.wait_for (guard, timeout, [&] { return ends >= count; });
}
} // namespace updateCheckEnds
#endif
} // namespace util
