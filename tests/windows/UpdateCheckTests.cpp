// The update check of the processor built for Windows, through the system's internet functions,
// against a server on the loopback address.

#include "PluginIdentity.h"
#include "ScopedUpdateEndpoint.h"
#include "SkarvelAudioProcessor.h"
#include "WinsockHttpServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
TEST (WindowsUpdateCheck, OnlyStatus202ReportsANewerVersion)
{
    for (const auto& [status, expected] : {std::pair{202, true}, {200, false}, {404, false}})
    {
        SCOPED_TRACE (status);
        const WinsockHttpServer server (status);
        ASSERT_TRUE (server.isListening());
        const ScopedUpdateEndpoint endpoint (server.getPort());

        auto processor = std::make_unique<SkarvelAudioProcessor>();
        ASSERT_TRUE (server.waitForRequests (1, std::chrono::seconds (20)));

        // The flag is set right after the reply (waited for up to 20 s on a loaded machine).
        for (int i = 0; i < 2000 && processor->updateAvailable.load() != expected; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        EXPECT_EQ (processor->updateAvailable.load(), expected);
        processor.reset();

        // The server's port is this test's own: the one request is all it hears.
        EXPECT_EQ (
            server.getRequestLines(),
            std::vector<std::string>{std::string ("GET ") + pluginIdentity::updateTarget + " HTTP/1.1"});
    }
}
} // namespace
