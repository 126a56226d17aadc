// The update check of the processor built for Windows, through the system's internet functions,
// against a server on the loopback address.

#include "SkarvelAudioProcessor.h"
#include "WinsockHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace
{
// The test builds point the update host at http://127.0.0.1:PORT.
int loopbackUpdatePort()
{
    const juce::String host (SKARVEL_UPDATE_HOST);
    const juce::String prefix ("http://127.0.0.1:");
    return host.startsWith (prefix) ? host.substring (prefix.length()).getIntValue() : 0;
}

TEST (WindowsUpdateCheck, OnlyStatus202ReportsANewerVersion)
{
    const auto port = loopbackUpdatePort();
    if (port == 0)
        GTEST_SKIP() << "the update host is not on the loopback address";

    for (const auto& [status, expected] : {std::pair{202, true}, {200, false}, {404, false}})
    {
        SCOPED_TRACE (status);
        const WinsockHttpServer server (port, status);
        ASSERT_TRUE (server.isListening());

        auto processor = std::make_unique<SkarvelAudioProcessor>();
        ASSERT_TRUE (server.waitForRequests (1, std::chrono::seconds (20)));

        // The flag is set right after the reply; the destructor waits for the check to finish.
        for (int i = 0; i < 200 && processor->updateAvailable.load() != expected; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        EXPECT_EQ (processor->updateAvailable.load(), expected);
        processor.reset();

        // Other builds' test programs on the same machine may reach the server too, and a client library
        // may repeat a request, so the request is looked for rather than counted.
        const auto lines = server.getRequestLines();
        EXPECT_NE (std::find (lines.begin(), lines.end(), "GET /skarvel_update.php?v=1.0.2 HTTP/1.1"),
                   lines.end());
    }
}
} // namespace
