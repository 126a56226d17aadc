// The update check of the processor built for Windows, through the system's internet functions,
// against a server on the loopback address.

#include "PluginIdentity.h"
#include "ScopedUpdateEndpoint.h"
#include "SkarvelAudioProcessor.h"
#include "UpdateCheck.h"
#include "WinsockHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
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

        const auto checksBefore = util::updateCheckEnds::getCount();
        auto processor = std::make_unique<SkarvelAudioProcessor>();
        ASSERT_TRUE (server.waitForRequests (1, std::chrono::seconds (20)));

        // The check ends by storing its flag (waited for up to 20 s on a loaded machine).
        ASSERT_TRUE (util::updateCheckEnds::waitForCount (checksBefore + 1, std::chrono::seconds (20)));
        EXPECT_EQ (processor->updateAvailable.load(), expected);
        processor.reset();

        // The server's port is this test's own: the one request is all it hears.
        EXPECT_EQ (
            server.getRequestLines(),
            std::vector<std::string>{std::string ("GET ") + pluginIdentity::updateTarget + " HTTP/1.1"});
    }
}
} // namespace
