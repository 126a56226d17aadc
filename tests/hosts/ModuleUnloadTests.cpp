// A host unloads the VST 2.4 module right after closing an instance whose update check waits for a
// name server that never answers: nothing may be left to run in the unmapped code.

#include "ProcessThreads.h"
#include "ScopedUpdateEndpoint.h"
#include "SilentDnsServer.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <pluginterfaces/vst2.x/aeffectx.h>

namespace
{
bool isMapped (const std::string& path)
{
    std::ifstream maps ("/proc/self/maps");

    for (std::string line; std::getline (maps, line);)
        if (line.find (path) != std::string::npos)
            return true;

    return false;
}

VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

using PluginMain = AEffect* (*) (audioMasterCallback);
} // namespace

// Runs in the private network of tests/support/run-with-silent-dns.sh (see tests/CMakeLists.txt).
TEST (ModuleUnloadSilentDns, NothingOfTheModuleRunsAfterItIsUnloaded)
{
    const auto problems = SilentDnsServer::whyNotSandboxed();

    if (!problems.empty())
        GTEST_SKIP() << "needs the network of run-with-silent-dns.sh, which ctest gives it: " << problems;

    SilentDnsServer dns;
    const ScopedUpdateEndpoint endpoint ("http://update.skarvel.test:47651");
    const auto threadsBefore = threadsOfThisProcess();

    auto* module = ::dlopen (SKARVEL_VST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << ::dlerror();
    const auto main = reinterpret_cast<PluginMain> (::dlsym (module, "VSTPluginMain"));
    ASSERT_NE (main, nullptr);
    auto* effect = main (hostCallback);
    ASSERT_NE (effect, nullptr);
    ASSERT_TRUE (dns.waitForQueries (1, std::chrono::seconds (10)));

    const auto start = std::chrono::steady_clock::now();
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
    const auto closing =
        std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
    RecordProperty ("ms to close the instance", std::to_string (closing.count()));
    EXPECT_LT (closing.count(), 50);

    ASSERT_EQ (::dlclose (module), 0);
    EXPECT_FALSE (isMapped (SKARVEL_VST_MODULE)) << "the module stays loaded";

    // Only libc's own lookup still waits; once the name server answers it, it ends, and nothing
    // else is left: a thread that ran in the unmapped module would have crashed this process.
    dns.answerFromNowOn();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    auto threads = threadsOfThisProcess();

    while (threads != threadsBefore && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        threads = threadsOfThisProcess();
    }

    EXPECT_EQ (threads, threadsBefore);
}
