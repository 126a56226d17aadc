#include "LoopbackHttpServer.h"
#include "ProcessThreads.h"
#include "ScopedUpdateEndpoint.h"
#include "SilentDnsServer.h"
#include "SkarvelAudioProcessor.h"
#include "UpdateCheck.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string buildUpdateHost = SKARVEL_UPDATE_HOST;
const std::string expectedTarget = "/skarvel_update.php?v=1.0.2";

// Every wait is far longer than a loopback request needs; only a fault reaches these.
constexpr std::chrono::milliseconds requestTimeout{10000};

std::string hopTarget (std::size_t hop)
{
    return "/moved/" + std::to_string (hop);
}

// Answers the first `redirects` requests with a redirect to the next hop, every later one with
// `finalStatus`.
LoopbackHttpServer::Handler redirectChain (std::size_t redirects, int finalStatus)
{
    return [=] (const LoopbackHttpServer::Request&, std::size_t index)
    {
        LoopbackHttpServer::Reply reply;

        if (index < redirects)
        {
            reply.status = 302;
            reply.location = hopTarget (index + 1);
        }
        else
        {
            reply.status = finalStatus;
            reply.body = "1.0.3";
        }

        return reply;
    };
}

bool waitForFlag (const SkarvelAudioProcessor& processor, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (!processor.updateAvailable.load())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

// Every check ends by storing its flag: once the checks started since `before` have ended, a wrong
// store would have been made.
bool waitForChecksToEnd (std::size_t before, std::size_t checks)
{
    return util::updateCheckEnds::waitForCount (before + checks, requestTimeout);
}

class UpdateCheck : public testing::Test
{
protected:
    void SetUp() override
    {
        // The processors below reach the test's own server; were the endpoint ever lost, they would
        // reach the build's: never anything but this machine.
        ASSERT_EQ (buildUpdateHost.rfind ("http://127.0.0.1:", 0), 0u) << buildUpdateHost;
        ASSERT_GT (juce::URL (juce::String (buildUpdateHost)).getPort(), 0);
    }
};

struct ReplyCase
{
    const char* name;
    std::size_t redirects;
    int finalStatus;
    bool expectedFlag;
    std::size_t expectedRequests;
};

const ReplyCase replyCases[] = {
    {"200", 0, 200, false, 1},
    {"202", 0, 202, true, 1},
    {"204", 0, 204, false, 1},
    {"404", 0, 404, false, 1},
    {"500", 0, 500, false, 1},
    {"five redirects then 202", 5, 202, true, 6},
    // The sixth redirect is not followed: its own status decides.
    {"six redirects then 202", 6, 202, false, 6},
};
} // namespace

TEST_F (UpdateCheck, FlagIsSetExactlyFor202WithinFiveRedirects)
{
    for (const auto& c : replyCases)
    {
        SCOPED_TRACE (c.name);

        const LoopbackHttpServer server (redirectChain (c.redirects, c.finalStatus));
        const ScopedUpdateEndpoint endpoint (server.getPort());
        const auto checksBefore = util::updateCheckEnds::getCount();
        auto processor = std::make_unique<SkarvelAudioProcessor>();

        ASSERT_TRUE (server.waitForClosedConnections (1, requestTimeout));

        if (c.expectedFlag)
        {
            EXPECT_TRUE (waitForFlag (*processor, requestTimeout));
        }
        else
        {
            ASSERT_TRUE (waitForChecksToEnd (checksBefore, 1));
            EXPECT_FALSE (processor->updateAvailable.load());
        }

        processor.reset();

        const auto requests = server.getRequests();
        ASSERT_EQ (requests.size(), c.expectedRequests);

        for (std::size_t i = 0; i < requests.size(); ++i)
        {
            EXPECT_EQ (requests[i].method, "GET");
            EXPECT_EQ (requests[i].target, i == 0 ? expectedTarget : hopTarget (i));
            EXPECT_EQ (requests[i].version, "HTTP/1.1");
        }
    }
}

namespace
{
// A loopback port that is bound but not listening: connections to it are refused, and no other
// program can take it meanwhile.
class RefusingPort final
{
public:
    RefusingPort()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);

        if (socket >= 0 &&
            ::bind (socket, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0 &&
            ::getsockname (socket, reinterpret_cast<sockaddr*> (&address), &length) == 0)
            port = ntohs (address.sin_port);
    }

    ~RefusingPort()
    {
        if (socket >= 0)
            ::close (socket);
    }

    RefusingPort (const RefusingPort&) = delete;
    RefusingPort& operator= (const RefusingPort&) = delete;

    int getPort() const noexcept { return port; }

private:
    const int socket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
};
} // namespace

TEST_F (UpdateCheck, NothingListeningLeavesFlagClearAndClosesPromptly)
{
    const RefusingPort refusing;
    ASSERT_GT (refusing.getPort(), 0);
    const ScopedUpdateEndpoint endpoint (refusing.getPort());

    const auto checksBefore = util::updateCheckEnds::getCount();
    auto processor = std::make_unique<SkarvelAudioProcessor>();
    ASSERT_TRUE (waitForChecksToEnd (checksBefore, 1));
    EXPECT_FALSE (processor->updateAvailable.load());

    // A refused connection ends the request at once, long before the 3 s time-out.
    const auto start = std::chrono::steady_clock::now();
    processor.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (2));
}

TEST_F (UpdateCheck, EachInstanceAsksOnceAndKeepsItsOwnFlag)
{
    // The first request hears of a newer version, the second does not.
    const LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&, std::size_t index)
                                     { return LoopbackHttpServer::Reply{index == 0 ? 202 : 404}; });
    const ScopedUpdateEndpoint endpoint (server.getPort());

    const auto checksBefore = util::updateCheckEnds::getCount();
    auto first = std::make_unique<SkarvelAudioProcessor>();
    ASSERT_TRUE (server.waitForClosedConnections (1, requestTimeout));
    ASSERT_TRUE (waitForFlag (*first, requestTimeout));

    auto second = std::make_unique<SkarvelAudioProcessor>();
    ASSERT_TRUE (server.waitForClosedConnections (2, requestTimeout));
    ASSERT_TRUE (waitForChecksToEnd (checksBefore, 2));

    EXPECT_TRUE (first->updateAvailable.load());
    EXPECT_FALSE (second->updateAvailable.load());

    first.reset();
    second.reset();

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);

    for (const auto& request : requests)
        EXPECT_EQ (request.target, expectedTarget);
}

TEST_F (UpdateCheck, ReplyWithinTheTimeOutIsWaitedFor)
{
    // Well inside the client's 3 s time-out, so the request is answered rather than abandoned.
    const LoopbackHttpServer server (
        [] (const LoopbackHttpServer::Request&, std::size_t) {
            return LoopbackHttpServer::Reply{202, {}, std::chrono::milliseconds (1000), {}};
        });
    const ScopedUpdateEndpoint endpoint (server.getPort());

    auto processor = std::make_unique<SkarvelAudioProcessor>();
    ASSERT_TRUE (server.waitForRequests (1, requestTimeout));

    // A pending check reads like a negative one.
    EXPECT_FALSE (processor->updateAvailable.load());
    EXPECT_EQ (server.getNumRepliesStarted(), 0u);

    EXPECT_TRUE (waitForFlag (*processor, requestTimeout));
    EXPECT_EQ (server.getNumRepliesStarted(), 1u);
    processor.reset();

    EXPECT_TRUE (server.waitForClosedConnections (1, requestTimeout));
    EXPECT_EQ (server.getRequests().size(), 1u);
}

namespace
{
// Servers that would hold a request for longer than the client's 3 s time-out.
struct StallCase
{
    const char* name;
    LoopbackHttpServer::Handler handler;
    bool trickles = false;
    // Requests made before the time-out: the redirects that were answered in time, plus one.
    std::size_t requests = 1;
};

const StallCase stallCases[] = {
    {"never answers",
     [] (const LoopbackHttpServer::Request&, std::size_t) {
         return LoopbackHttpServer::Reply{202, {}, std::chrono::minutes (1), {}};
     }},
    // Fast enough for a client's low-speed limit, so only a deadline on the whole request ends it.
    {"trickles a redirect's body",
     [] (const LoopbackHttpServer::Request&, std::size_t index) {
         return LoopbackHttpServer::Reply{
             302, hopTarget (index + 1), {}, "Moved", std::chrono::milliseconds (5)};
     },
     true},
    // Each hop is answered well inside the time-out; the whole chain is not.
    {"redirects slowly",
     [] (const LoopbackHttpServer::Request&, std::size_t index)
     {
         if (index < 5)
             return LoopbackHttpServer::Reply{
                 302, hopTarget (index + 1), std::chrono::milliseconds (2000), {}};

         return LoopbackHttpServer::Reply{202, {}, std::chrono::milliseconds (2000), {}};
     },
     false, 2},
};

// Waits until the server holds the request in the state that the case is about.
bool waitForStall (const LoopbackHttpServer& server, const StallCase& c)
{
    return server.waitForRequests (1, requestTimeout) &&
           (!c.trickles || server.waitForBytesTrickled (10, requestTimeout));
}

long long millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start)
        .count();
}
} // namespace

TEST_F (UpdateCheck, ClosingAnInstanceCancelsItsPendingRequest)
{
    // A host deletes plug-ins on its message thread: closing must not wait for the server, at
    // whatever moment of the request it comes (the client's waits for its sockets last up to a
    // second). Every moment is well before the 3 s time-out ends the request by itself.
    const std::chrono::milliseconds moments[] = {
        std::chrono::milliseconds (0),   std::chrono::milliseconds (60),  std::chrono::milliseconds (250),
        std::chrono::milliseconds (500), std::chrono::milliseconds (780), std::chrono::milliseconds (1300)};

    for (const auto& c : stallCases)
    {
        for (const auto moment : moments)
        {
            SCOPED_TRACE (std::string (c.name) + ", " + std::to_string (moment.count()) +
                          " ms into the stall");

            const LoopbackHttpServer server (c.handler);
            const ScopedUpdateEndpoint endpoint (server.getPort());
            auto processor = std::make_unique<SkarvelAudioProcessor>();
            ASSERT_TRUE (waitForStall (server, c));
            std::this_thread::sleep_for (moment);

            const auto start = std::chrono::steady_clock::now();
            processor.reset();
            const auto elapsed = millisecondsSince (start);

            RecordProperty (std::string ("destructor ms, ") + c.name + ", " + std::to_string (moment.count()),
                            std::to_string (elapsed));
            // The cancellation wakes the waiting client at once; the bound leaves room for a
            // loaded machine only.
            EXPECT_LT (elapsed, 500);
            EXPECT_TRUE (server.waitForClosedConnections (1, requestTimeout));
        }
    }
}

TEST_F (UpdateCheck, WholeRequestEndsWithinTheTimeOut)
{
    // Redirects included, the request is given up after the 3 s time-out, not before, while the
    // instance stays open.
    for (const auto& c : stallCases)
    {
        SCOPED_TRACE (c.name);

        const LoopbackHttpServer server (c.handler);
        const ScopedUpdateEndpoint endpoint (server.getPort());
        const auto checksBefore = util::updateCheckEnds::getCount();
        const auto start = std::chrono::steady_clock::now();
        auto processor = std::make_unique<SkarvelAudioProcessor>();

        const bool ended = server.waitForClosedConnections (1, requestTimeout);
        const auto elapsed = millisecondsSince (start);
        RecordProperty (std::string ("request ms, ") + c.name, std::to_string (elapsed));

        EXPECT_TRUE (ended);
        EXPECT_GE (elapsed, 2500);
        EXPECT_LT (elapsed, 6000);

        ASSERT_TRUE (waitForChecksToEnd (checksBefore, 1));
        EXPECT_FALSE (processor->updateAvailable.load());
        EXPECT_EQ (server.getRequests().size(), c.requests);
        processor.reset();
    }
}

namespace
{
std::atomic<int> signalsHandled{0};

// Installs a handler (without SA_RESTART, so blocking calls see EINTR) for the test's lifetime.
class ScopedSignalHandler final
{
public:
    explicit ScopedSignalHandler (int signalToHandle)
        : signal (signalToHandle)
    {
        struct sigaction action
        {
        };
        action.sa_handler = [] (int) { signalsHandled.fetch_add (1); };
        sigemptyset (&action.sa_mask);
        ::sigaction (signal, &action, &previous);
    }

    ~ScopedSignalHandler() { ::sigaction (signal, &previous, nullptr); }

private:
    const int signal;
    struct sigaction previous
    {
    };
};
} // namespace

TEST_F (UpdateCheck, SignalDuringTheRequestChangesNothing)
{
    const ScopedSignalHandler handler (SIGUSR1);
    const LoopbackHttpServer server (
        [] (const LoopbackHttpServer::Request&, std::size_t) {
            return LoopbackHttpServer::Reply{202, {}, std::chrono::milliseconds (1000), {}};
        });
    const ScopedUpdateEndpoint endpoint (server.getPort());

    // The threads that appear with the processor are its own: signal them while the request waits.
    const auto before = threadsOfThisProcess();
    auto processor = std::make_unique<SkarvelAudioProcessor>();
    ASSERT_TRUE (server.waitForRequests (1, requestTimeout));

    std::size_t signalled = 0;

    for (const auto tid : threadsOfThisProcess())
        if (before.count (tid) == 0 && ::syscall (SYS_tgkill, ::getpid(), tid, SIGUSR1) == 0)
            ++signalled;

    ASSERT_GT (signalled, 0u);

    if (!waitForFlag (*processor, requestTimeout))
    {
        // Its destructor would never return.
        processor.release();
        FAIL() << "the signalled request never ended";
    }

    const auto start = std::chrono::steady_clock::now();
    processor.reset();
    EXPECT_LT (millisecondsSince (start), 1000);
    EXPECT_EQ (server.getRequests().size(), 1u);
}

namespace
{
// Resolved by nothing but the silent name server; the port is never reached.
const std::string silentEndpoint = "http://update.skarvel.test:47651";

// Runs in the private network of tests/support/run-with-silent-dns.sh, which ctest uses for this
// suite; run by hand outside it, the suite is skipped, so that no query leaves this machine.
class UpdateCheckSilentDns : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto problems = SilentDnsServer::whyNotSandboxed();

        if (!problems.empty())
            GTEST_SKIP() << "needs the network of run-with-silent-dns.sh, which ctest gives it: " << problems;

        dns = std::make_unique<SilentDnsServer>();
    }

    std::unique_ptr<SilentDnsServer> dns;
};

// Every descriptor that the limit allows when not even the count can open one.
long long countOpenDescriptors()
{
    long long count = 0;
    auto* directory = ::opendir ("/proc/self/fd");

    if (directory == nullptr)
    {
        rlimit limit{};
        ::getrlimit (RLIMIT_NOFILE, &limit);
        return static_cast<long long> (limit.rlim_cur);
    }

    while (const auto* entry = ::readdir (directory))
        count += entry->d_name[0] != '.' ? 1 : 0;

    ::closedir (directory);
    return count - 1; // the directory's own
}

// The common limit of 1024 descriptors per process, for the test's lifetime.
class ScopedDescriptorLimit final
{
public:
    explicit ScopedDescriptorLimit (rlim_t limit)
    {
        ::getrlimit (RLIMIT_NOFILE, &previous);
        rlimit lowered = previous;
        lowered.rlim_cur = std::min (previous.rlim_cur, limit);
        ::setrlimit (RLIMIT_NOFILE, &lowered);
    }

    ~ScopedDescriptorLimit() { ::setrlimit (RLIMIT_NOFILE, &previous); }

    ScopedDescriptorLimit (const ScopedDescriptorLimit&) = delete;
    ScopedDescriptorLimit& operator= (const ScopedDescriptorLimit&) = delete;

private:
    rlimit previous{};
};
} // namespace

TEST_F (UpdateCheckSilentDns, ClosingAnInstanceReturnsAtOnce)
{
    // A host closes an instance at any moment of a lookup that never ends: before and after the
    // name server had the question, until shortly before the time-out ends the check by itself.
    const std::chrono::milliseconds moments[] = {
        std::chrono::milliseconds (0), std::chrono::milliseconds (60), std::chrono::milliseconds (250),
        std::chrono::milliseconds (1300), std::chrono::milliseconds (2500)};
    const ScopedUpdateEndpoint endpoint (silentEndpoint);

    for (const auto moment : moments)
    {
        SCOPED_TRACE (std::to_string (moment.count()) + " ms after the question");

        const auto queriesBefore = dns->getNumQueries();
        auto processor = std::make_unique<SkarvelAudioProcessor>();
        ASSERT_TRUE (dns->waitForQueries (queriesBefore + 1, requestTimeout));
        std::this_thread::sleep_for (moment);

        const auto start = std::chrono::steady_clock::now();
        processor.reset();
        const auto elapsed = millisecondsSince (start);

        RecordProperty ("destructor ms, " + std::to_string (moment.count()), std::to_string (elapsed));
        EXPECT_LT (elapsed, 50);
    }
}

TEST_F (UpdateCheckSilentDns, CheckEndsWithinTheTimeOut)
{
    // Name resolution included, the check gives up after its 3 s, while the instance stays open.
    const ScopedUpdateEndpoint endpoint (silentEndpoint);
    const auto checksBefore = util::updateCheckEnds::getCount();
    const auto start = std::chrono::steady_clock::now();
    auto processor = std::make_unique<SkarvelAudioProcessor>();

    const bool ended = waitForChecksToEnd (checksBefore, 1);
    const auto elapsed = millisecondsSince (start);
    RecordProperty ("check ms", std::to_string (elapsed));

    EXPECT_TRUE (ended);
    EXPECT_GE (elapsed, 2500);
    // The time-out and the thread's start; the rest is room for a loaded machine.
    EXPECT_LT (elapsed, 3300);
    EXPECT_GE (dns->getNumQueries(), 1u);
    EXPECT_FALSE (processor->updateAvailable.load());
}

TEST_F (UpdateCheckSilentDns, ManyInstancesLeaveTheHostItsDescriptors)
{
    // A host that creates many instances at once, under the usual limit of 1024 descriptors, keeps
    // most of them for its own files for as long as the checks wait for the name server.
    constexpr std::size_t instances = 250;
    const ScopedDescriptorLimit limit (1024);
    const ScopedUpdateEndpoint endpoint (silentEndpoint);

    const auto descriptorsBefore = countOpenDescriptors();
    const auto threadsBefore = static_cast<long long> (threadsOfThisProcess().size());
    const auto checksBefore = util::updateCheckEnds::getCount();
    std::vector<std::unique_ptr<SkarvelAudioProcessor>> processors;

    for (std::size_t i = 0; i < instances; ++i)
        processors.push_back (std::make_unique<SkarvelAudioProcessor>());

    // The most that the checks hold at once, looked at until every one has ended.
    long long descriptors = 0;
    long long threads = 0;
    bool hostCouldOpen = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (!util::updateCheckEnds::waitForCount (checksBefore + instances, std::chrono::milliseconds (20)) &&
           std::chrono::steady_clock::now() < deadline)
    {
        descriptors = std::max (descriptors, countOpenDescriptors() - descriptorsBefore);
        threads = std::max (threads, static_cast<long long> (threadsOfThisProcess().size()) - threadsBefore);
        const auto file = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
        hostCouldOpen = hostCouldOpen && file >= 0;

        if (file >= 0)
            ::close (file);
    }

    RecordProperty ("most descriptors held by the instances", std::to_string (descriptors));
    RecordProperty ("most threads held by the instances", std::to_string (threads));
    EXPECT_GE (dns->getNumQueries(), 1u);
    EXPECT_TRUE (hostCouldOpen) << "the host could not open a file";
    EXPECT_LT (descriptors, 100);
}

namespace
{
// Sets an environment variable for its lifetime (test binaries clear every proxy variable and set
// no_proxy to "*"), and puts back what was there.
class ScopedEnvironmentVariable final
{
public:
    ScopedEnvironmentVariable (const char* nameToSet, const std::string& value)
        : name (nameToSet)
    {
        if (const char* old = std::getenv (name))
            previous = old;

        ::setenv (name, value.c_str(), 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};
} // namespace

TEST_F (UpdateCheckSilentDns, ProxyFromTheEnvironmentIsAskedUnlessNoProxyNamesTheHost)
{
    // The endpoint's name resolves nowhere here: only a proxy, which resolves names itself, reaches it.
    LoopbackHttpServer proxy ([] (const LoopbackHttpServer::Request&, std::size_t)
                              { return LoopbackHttpServer::Reply{202}; });
    const auto port = std::to_string (proxy.getPort());
    const ScopedUpdateEndpoint endpoint (silentEndpoint);

    struct Case
    {
        std::string httpProxy, noProxy;
        bool expectedFlag;
    };

    const Case cases[] = {
        {"http://127.0.0.1:" + port, "", true},
        // A name without a scheme, as many set it; the proxy's name is looked up, in /etc/hosts.
        {"localhost:" + port, "", true},
        {"http://127.0.0.1:" + port, "example.org, .skarvel.test", false},
        {"http://127.0.0.1:" + port, "*", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.httpProxy + ", no_proxy " + c.noProxy);
        const ScopedEnvironmentVariable httpProxy ("http_proxy", c.httpProxy);
        const ScopedEnvironmentVariable noProxy ("no_proxy", c.noProxy);
        const auto requestsBefore = proxy.getRequests().size();
        const auto checksBefore = util::updateCheckEnds::getCount();

        SkarvelAudioProcessor processor;
        ASSERT_TRUE (waitForChecksToEnd (checksBefore, 1));
        EXPECT_EQ (processor.updateAvailable.load(), c.expectedFlag);

        const auto requests = proxy.getRequests();
        ASSERT_EQ (requests.size() - requestsBefore, c.expectedFlag ? 1u : 0u);

        if (c.expectedFlag)
        {
            EXPECT_EQ (requests.back().target, silentEndpoint + expectedTarget);
        }
    }
}
