// The main of the tests that drive the built modules without JUCE of their own.

#include "ScopedUpdateEndpoint.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    if (!ScopedUpdateEndpoint::prepareTestBinary (SKARVEL_UPDATE_HOST))
        return 1;

    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
