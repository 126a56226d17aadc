// The built modules as Ardour sees them: Ardour's own plug-in scanners, which use VST interface
// definitions of their own, load each module and write what they found into their cache. Their exit
// code does not tell a broken module from a good one, so the tests read the cache.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace
{
const juce::String ardourLibraries = "/usr/lib/ardour7";

struct ScanResult
{
    int exitCode = -1;
    bool timedOut = false;
    juce::String output;
    std::unique_ptr<juce::XmlElement> cache;
};

bool addressSanitized()
{
    return juce::String (SKARVEL_SANITIZER) == "address";
}

// Runs one scanner on one module with a cache folder of its own and returns the cache file it
// wrote (extension v3i or v2i).
ScanResult scan (const juce::String& scannerName, const juce::String& module, const juce::String& extension)
{
    ScanResult result;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("skarvel-ardour-scan", "", false);
    folder.createDirectory();
    const auto log = folder.getChildFile ("scanner.log");

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const juce::String variable (*entry);
        if (!variable.startsWith ("XDG_CACHE_HOME=") && !variable.startsWith ("LD_LIBRARY_PATH=") &&
            !variable.startsWith ("LD_PRELOAD=") && !variable.startsWith ("ASAN_OPTIONS="))
            environment.push_back (*entry);
    }
    environment.push_back ("XDG_CACHE_HOME=" + folder.getFullPathName().toStdString());
    environment.push_back ("LD_LIBRARY_PATH=" + ardourLibraries.toStdString());

    std::vector<char*> environmentPointers;
    for (auto& variable : environment)
        environmentPointers.push_back (variable.data());
    environmentPointers.push_back (nullptr);

    const auto scanner = ardourLibraries + "/" + scannerName;
    std::string arguments[] = {scanner.toStdString(), "-f", "-v", module.toStdString()};
    char* argumentPointers[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(),
                                arguments[3].data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);

    pid_t pid = 0;
    if (posix_spawn (&pid, argumentPointers[0], &actions, nullptr, argumentPointers,
                     environmentPointers.data()) == 0)
    {
        // A scanner that hangs fails the test instead of holding up the run.
        int status = 0;
        const auto deadline = juce::Time::getMillisecondCounter() + 120000;

        while (waitpid (pid, &status, WNOHANG) == 0)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
            {
                kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
                result.timedOut = true;
                break;
            }

            juce::Thread::sleep (20);
        }

        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
    posix_spawn_file_actions_destroy (&actions);

    result.output = log.loadFileAsString();

    for (const auto& entry :
         juce::RangedDirectoryIterator (folder.getChildFile ("ardour7/vst"), false, "*." + extension))
        result.cache = juce::XmlDocument::parse (entry.getFile());

    folder.deleteRecursively();
    return result;
}

class ArdourScanner : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!juce::File (ardourLibraries).getChildFile ("ardour-vst3-scanner").existsAsFile())
            GTEST_SKIP() << "Ardour's scanners are not installed (Debian package ardour)";

        // The modules of this build need the sanitizer runtimes, which the scanners lack; with the
        // runtimes preloaded, the scanners hang on exit in a library destructor of their own.
        if (addressSanitized())
            GTEST_SKIP() << "Ardour's scanners cannot load modules built with AddressSanitizer";
    }
};
} // namespace

TEST_F (ArdourScanner, FindsTheVst3ModuleWithItsIdentityAndBuses)
{
    const auto result = scan ("ardour-vst3-scanner", SKARVEL_VST3_BUNDLE, "v3i");
    ASSERT_FALSE (result.timedOut) << "scanner hung; it said:\n" << result.output;
    ASSERT_NE (result.cache, nullptr) << "no cache written; scanner said:\n" << result.output;

    const auto* info = result.cache->getChildByName ("VST3Info");
    ASSERT_NE (info, nullptr) << result.cache->toString();

    // 'V' 'S' 'T' and the plug-in code, then the name in lower case, zero-padded.
    EXPECT_EQ (info->getStringAttribute ("uid"), "56535459756272736B617276656C0000");
    EXPECT_EQ (info->getStringAttribute ("name"), "Skarvel");
    EXPECT_EQ (info->getStringAttribute ("vendor"), "ZEMKA-AUDIO");
    EXPECT_EQ (info->getStringAttribute ("category"), "Fx|Distortion");
    EXPECT_EQ (info->getStringAttribute ("version"), "1.0.2");
    EXPECT_EQ (info->getIntAttribute ("n_inputs"), 2);
    EXPECT_EQ (info->getIntAttribute ("n_outputs"), 2);
    EXPECT_EQ (info->getIntAttribute ("n_midi_inputs"), 0);
    EXPECT_EQ (info->getIntAttribute ("n_midi_outputs"), 0);
}

TEST_F (ArdourScanner, FindsTheVst2ModuleWithItsIdentityAndCapabilities)
{
    const auto result = scan ("ardour-vst-scanner", SKARVEL_VST_MODULE, "v2i");
    ASSERT_FALSE (result.timedOut) << "scanner hung; it said:\n" << result.output;
    ASSERT_NE (result.cache, nullptr) << "no cache written; scanner said:\n" << result.output;

    const auto* info = result.cache->getChildByName ("VST2Info");
    ASSERT_NE (info, nullptr) << result.cache->toString();

    EXPECT_EQ (info->getStringAttribute ("id").getLargeIntValue(),
               (juce::int64) juce::ByteOrder::bigEndianInt ("Yubr"));
    EXPECT_EQ (info->getStringAttribute ("name"), "Skarvel");
    EXPECT_EQ (info->getStringAttribute ("creator"), "ZEMKA-AUDIO");
    EXPECT_EQ (info->getStringAttribute ("category"), "Effect");
    EXPECT_EQ (info->getIntAttribute ("n_inputs"), 2);
    EXPECT_EQ (info->getIntAttribute ("n_outputs"), 2);
    EXPECT_EQ (info->getIntAttribute ("n_midi_inputs"), 0);
    EXPECT_EQ (info->getIntAttribute ("is_instrument"), 0);
    EXPECT_EQ (info->getIntAttribute ("has_editor"), 1);
    EXPECT_EQ (info->getIntAttribute ("can_process_replace"), 1);
}
