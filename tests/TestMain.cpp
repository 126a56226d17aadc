#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

int main (int argc, char** argv)
{
    // The update check must only ever reach the loopback server of the tests, never a proxy.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv (name);
    setenv ("no_proxy", "*", 1);

    // Every processor that a test constructs asks the update host: it must be this machine.
    const juce::String updateHost (SKARVEL_UPDATE_HOST);

    if (!updateHost.startsWith ("http://127.0.0.1:") ||
        !updateHost.fromFirstOccurrenceOf ("127.0.0.1:", false, false).containsOnly ("0123456789"))
    {
        std::cerr << "Tests need SKARVEL_UPDATE_HOST=http://127.0.0.1:PORT, not " << updateHost << '\n';
        return 1;
    }

    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
