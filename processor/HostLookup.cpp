#include "HostLookup.h"

#if defined(__linux__)

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace util
{
namespace
{
// gai_suspend cannot be woken early: it waits in slices this long, between which the deadline and
// the stop request are looked at.
constexpr std::chrono::milliseconds waitSlice{10};

// One getaddrinfo_a request. libc holds pointers into all of it while the lookup runs.
struct Lookup final
{
    explicit Lookup (const std::string& hostName)
        : name (hostName)
    {
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        request.ar_name = name.c_str();
        request.ar_request = &hints;
    }

    ~Lookup()
    {
        if (request.ar_result != nullptr)
            ::freeaddrinfo (request.ar_result);
    }

    Lookup (const Lookup&) = delete;
    Lookup& operator= (const Lookup&) = delete;

    // True once libc holds the request no longer: it never started, it was taken back from libc's
    // queue, or it has ended and left the queue. gai_cancel looks under libc's own lock.
    bool isReleasedByLibc() noexcept
    {
        const auto result = ::gai_cancel (&request);
        return result == EAI_CANCELED || result == EAI_ALLDONE;
    }

    const std::string name;
    addrinfo hints{};
    gaicb request{};
};

// Lookups given up while libc was still working on them: libc writes their results when it ends,
// so each is freed only after that, by a later lookup or when the module is unloaded. Those that
// libc still holds then are left to it.
class AbandonedLookups final
{
public:
    AbandonedLookups() = default;

    ~AbandonedLookups()
    {
        freeReleased();

        for (auto& lookup : lookups)
            [[maybe_unused]] auto* leftToLibc = lookup.release();
    }

    AbandonedLookups (const AbandonedLookups&) = delete;
    AbandonedLookups& operator= (const AbandonedLookups&) = delete;

    void add (std::unique_ptr<Lookup> lookup)
    {
        const std::lock_guard<std::mutex> guard (lock);
        lookups.push_back (std::move (lookup));
    }

    void freeReleased()
    {
        const std::lock_guard<std::mutex> guard (lock);
        lookups.erase (std::remove_if (lookups.begin(), lookups.end(),
                                       [] (const auto& lookup) { return lookup->isReleasedByLibc(); }),
                       lookups.end());
    }

private:
    std::mutex lock;
    std::vector<std::unique_ptr<Lookup>> lookups;
};

AbandonedLookups& getAbandonedLookups()
{
    static AbandonedLookups abandoned;
    return abandoned;
}

timespec toTimespec (std::chrono::nanoseconds duration) noexcept
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds> (duration);
    return {static_cast<std::time_t> (seconds.count()), static_cast<long> ((duration - seconds).count())};
}

// "192.0.2.1" or "[2001:db8::1]"; empty for other families.
std::string toResolveEntry (const addrinfo& info)
{
    char text[INET6_ADDRSTRLEN] = {};

    if (info.ai_family == AF_INET &&
        ::inet_ntop (AF_INET, &reinterpret_cast<const sockaddr_in*> (info.ai_addr)->sin_addr, text,
                     sizeof (text)) != nullptr)
        return text;

    if (info.ai_family == AF_INET6 &&
        ::inet_ntop (AF_INET6, &reinterpret_cast<const sockaddr_in6*> (info.ai_addr)->sin6_addr, text,
                     sizeof (text)) != nullptr)
        return std::string ("[") + text + "]";

    return {};
}
} // namespace

std::string HostLookup::resolve (const std::string& name, Clock::time_point deadline,
                                 const std::function<bool()>& stopped)
{
    getAbandonedLookups().freeReleased();

    auto lookup = std::make_unique<Lookup> (name);
    gaicb* requests[] = {&lookup->request};

    // No notification: the result is collected here, so libc never calls into this module.
    sigevent notification{};
    notification.sigev_notify = SIGEV_NONE;

    if (::getaddrinfo_a (GAI_NOWAIT, requests, 1, &notification) != 0)
        return {};

    for (auto now = Clock::now();
         ::gai_error (&lookup->request) == EAI_INPROGRESS && now < deadline && !stopped(); now = Clock::now())
    {
        const auto timeout = toTimespec (std::min<Clock::duration> (deadline - now, waitSlice));
        ::gai_suspend (requests, 1, &timeout);
    }

    if (!lookup->isReleasedByLibc())
    {
        getAbandonedLookups().add (std::move (lookup));
        return {};
    }

    if (::gai_error (&lookup->request) != 0)
        return {};

    std::string addresses;

    for (const auto* info = lookup->request.ar_result; info != nullptr; info = info->ai_next)
    {
        const auto entry = toResolveEntry (*info);

        if (!entry.empty())
            addresses += (addresses.empty() ? "" : ",") + entry;
    }

    return addresses;
}

bool HostLookup::isNumericAddress (const std::string& name) noexcept
{
    in6_addr address{};
    return ::inet_pton (AF_INET, name.c_str(), &address) == 1 ||
           ::inet_pton (AF_INET6, name.c_str(), &address) == 1;
}
} // namespace util

#endif
