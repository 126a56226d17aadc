#include "LoopbackHttpServer.h"
#include "SkarvelAudioProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace
{
const std::string updateHost = SKARVEL_UPDATE_HOST;
const std::string expectedTarget = "/skarvel_update.php?v=1.0.2";

// Every wait is far longer than a loopback request needs; only a fault reaches these.
constexpr std::chrono::milliseconds requestTimeout{10000};

int updatePort()
{
    return juce::URL (juce::String (updateHost)).getPort();
}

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
            reply.location = updateHost + hopTarget (index + 1);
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

// The flag is stored right after the client lets go of the connection; a wrong store would
// land within this grace.
void settle()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
}

class UpdateCheck : public testing::Test
{
protected:
    void SetUp() override
    {
        // The processors below reach whatever the build names: never anything but this machine.
        ASSERT_EQ (updateHost.rfind ("http://127.0.0.1:", 0), 0u) << updateHost;
        ASSERT_GT (updatePort(), 0);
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

        const LoopbackHttpServer server (updatePort(), redirectChain (c.redirects, c.finalStatus));
        auto processor = std::make_unique<SkarvelAudioProcessor>();

        ASSERT_TRUE (server.waitForClosedConnections (1, requestTimeout));

        if (c.expectedFlag)
        {
            EXPECT_TRUE (waitForFlag (*processor, requestTimeout));
        }
        else
        {
            settle();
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

TEST_F (UpdateCheck, NothingListeningLeavesFlagClearAndClosesPromptly)
{
    auto processor = std::make_unique<SkarvelAudioProcessor>();
    settle();
    EXPECT_FALSE (processor->updateAvailable.load());

    // A refused connection ends the request at once, long before the 3 s time-out.
    const auto start = std::chrono::steady_clock::now();
    processor.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (2));
}

TEST_F (UpdateCheck, EachInstanceAsksOnceAndKeepsItsOwnFlag)
{
    // The first request hears of a newer version, the second does not.
    const LoopbackHttpServer server (updatePort(), [] (const LoopbackHttpServer::Request&, std::size_t index)
                                     { return LoopbackHttpServer::Reply{index == 0 ? 202 : 404}; });

    auto first = std::make_unique<SkarvelAudioProcessor>();
    ASSERT_TRUE (server.waitForClosedConnections (1, requestTimeout));
    ASSERT_TRUE (waitForFlag (*first, requestTimeout));

    auto second = std::make_unique<SkarvelAudioProcessor>();
    ASSERT_TRUE (server.waitForClosedConnections (2, requestTimeout));
    settle();

    EXPECT_TRUE (first->updateAvailable.load());
    EXPECT_FALSE (second->updateAvailable.load());

    first.reset();
    second.reset();

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);

    for (const auto& request : requests)
        EXPECT_EQ (request.target, expectedTarget);
}

TEST_F (UpdateCheck, DestructionWaitsForPendingRequest)
{
    // Well inside the client's 3 s time-out, so the request is answered rather than abandoned.
    const LoopbackHttpServer server (
        updatePort(),
        [] (const LoopbackHttpServer::Request&, std::size_t) {
            return LoopbackHttpServer::Reply{202, {}, std::chrono::milliseconds (1000), {}};
        });

    auto processor = std::make_unique<SkarvelAudioProcessor>();
    ASSERT_TRUE (server.waitForRequests (1, requestTimeout));

    // A pending check reads like a negative one.
    EXPECT_FALSE (processor->updateAvailable.load());
    EXPECT_EQ (server.getNumRepliesStarted(), 0u);

    processor.reset();

    EXPECT_EQ (server.getNumRepliesStarted(), 1u);
    EXPECT_TRUE (server.waitForClosedConnections (1, requestTimeout));
    EXPECT_EQ (server.getRequests().size(), 1u);
}

TEST_F (UpdateCheck, SilentServerIsGivenUpAfterTheTimeOut)
{
    // The request is taken but never answered: closing the instance must not wait for the server,
    // only for the client's 3 s time-out.
    const LoopbackHttpServer server (
        updatePort(),
        [] (const LoopbackHttpServer::Request&, std::size_t) {
            return LoopbackHttpServer::Reply{202, {}, std::chrono::seconds (60), {}};
        });

    const auto start = std::chrono::steady_clock::now();
    auto processor = std::make_unique<SkarvelAudioProcessor>();
    ASSERT_TRUE (server.waitForRequests (1, requestTimeout));
    processor.reset();
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_GE (elapsed, std::chrono::milliseconds (2500));
    EXPECT_LT (elapsed, std::chrono::seconds (10));
    EXPECT_EQ (server.getNumRepliesStarted(), 0u);
}
