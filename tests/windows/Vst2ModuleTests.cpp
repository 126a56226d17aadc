// The Windows VST 2.4 module, loaded and driven through its entry point as a VST 2.4 host does.

#include "ModuleLibrary.h"
#include "PluginIdentity.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Packs four characters big-endian, the first into the top byte. Each character goes through
// unsigned char so that bytes above 0x7F are not sign-extended.
constexpr VstInt32 fourCC (const char (&code)[5])
{
    return (VstInt32) (((unsigned) (unsigned char) code[0] << 24) |
                       ((unsigned) (unsigned char) code[1] << 16) |
                       ((unsigned) (unsigned char) code[2] << 8) | (unsigned) (unsigned char) code[3]);
}

// Shared by every test: the callback reports this value for audioMasterVersion and 0 for every
// other opcode.
VstIntPtr hostVersion = kVstVersion;

VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? hostVersion : 0;
}

using EntryFunction = AEffect*(VSTCALLBACK*) (audioMasterCallback);

class Vst2ModuleTest : public testing::Test
{
protected:
    // Loads the module once for the whole suite. If loading fails, entry stays null and SetUp
    // skips each test.
    static void SetUpTestSuite()
    {
        module = std::make_unique<ModuleLibrary> ("SKARVEL_VST2_MODULE");
        ASSERT_TRUE (module->isLoaded()) << module->getPath();
        entry = module->getFunction<EntryFunction> ("VSTPluginMain");
        ASSERT_NE (entry, nullptr);
    }

    static void TearDownTestSuite() { module.reset(); }

    void SetUp() override
    {
        if (entry == nullptr)
            GTEST_SKIP() << "the module did not load";

        // Restored here because the entry test below sets it to 0.
        hostVersion = kVstVersion;
        effect = entry (hostCallback);
        ASSERT_NE (effect, nullptr);
        // A host sends effOpen right after the entry point returns the effect, before any other
        // request.
        dispatch (effOpen);
    }

    void TearDown() override
    {
        // effClose is sent only when SetUp got an effect; a skipped or failed SetUp leaves it
        // null.
        if (effect != nullptr)
            dispatch (effClose);
    }

    VstIntPtr dispatch (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr) const
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, 0.0f);
    }

    std::string dispatchText (VstInt32 opcode) const
    {
        // The buffer is zero-filled and 256 bytes long, and the text is read up to the first zero
        // byte, so an opcode the plug-in leaves unanswered reads as an empty string.
        std::array<char, 256> text{};
        dispatch (opcode, 0, 0, text.data());
        return text.data();
    }

    static std::unique_ptr<ModuleLibrary> module;
    static EntryFunction entry;
    AEffect* effect = nullptr;
};

std::unique_ptr<ModuleLibrary> Vst2ModuleTest::module;
EntryFunction Vst2ModuleTest::entry = nullptr;

TEST_F (Vst2ModuleTest, EffectRecordCarriesTheIdentity)
{
    EXPECT_EQ (effect->magic, kEffectMagic);
    EXPECT_EQ (effect->uniqueID, fourCC (pluginIdentity::pluginCode));
    EXPECT_EQ (effect->version, pluginIdentity::versionCode);
    EXPECT_EQ (effect->numPrograms, 1);
    EXPECT_EQ (effect->numParams, pluginIdentity::numParameters);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    EXPECT_EQ (effect->initialDelay, 0);
    EXPECT_EQ (effect->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks |
                                  effFlagsNoSoundInStop | effFlagsCanDoubleReplacing);
    EXPECT_NE (effect->processReplacing, nullptr);
    EXPECT_NE (effect->processDoubleReplacing, nullptr);
}

TEST_F (Vst2ModuleTest, DispatcherAnswersCategoryNamesVendorAndVersions)
{
    EXPECT_EQ (dispatch (effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ (dispatchText (effGetEffectName), pluginIdentity::name);
    EXPECT_EQ (dispatchText (effGetProductString), pluginIdentity::name);
    EXPECT_EQ (dispatchText (effGetVendorString), pluginIdentity::vendor);
    EXPECT_EQ (dispatch (effGetVendorVersion), pluginIdentity::versionCode);
    EXPECT_EQ (dispatch (effGetVstVersion), kVstVersion);

    // The VST3 component's class identifier, in COM GUID order, for hosts that replace this module.
    std::array<unsigned char, 16> fuid{};
    // For this opcode, index and value carry the two four-character codes. The plug-in answers 1
    // and fills the 16 bytes.
    EXPECT_EQ (dispatch (effVendorSpecific, fourCC ("stCA"), fourCC ("FUID"), fuid.data()), 1);
    const auto componentId = pluginIdentity::comClassId ('T');
    EXPECT_EQ (fuid, componentId);
}

TEST_F (Vst2ModuleTest, ChunkRoundTripRestoresEveryParameter)
{
    // Links off first, so that the values below stay as they are set.
    const std::array<float, 8> values{1.0f, 1.0f, 0.0f, 0.0f, 0.7f, 0.35f, 0.6f, 0.8f};
    for (VstInt32 i : {2, 3, 0, 1, 4, 5, 6, 7})
        effect->setParameter (effect, i, values[(size_t) i]);

    void* chunk = nullptr;
    // The plug-in returns the chunk's size and writes a pointer to memory it owns. That memory is
    // copied right away into saved.
    const auto size = dispatch (effGetChunk, 0, 0, &chunk);
    ASSERT_GT (size, 8);
    ASSERT_NE (chunk, nullptr);
    const std::vector<char> saved (static_cast<const char*> (chunk), static_cast<const char*> (chunk) + size);
    // The chunk begins with a four-byte tag and contains the settings as XML.
    EXPECT_EQ (std::string (saved.data(), 4), "VC2!");
    EXPECT_NE (std::string (saved.begin(), saved.end()).find ("<MYPLUGINSETTINGS"), std::string::npos);

    // Moves every parameter off its saved value: the first four are flipped (1 becomes 0 and 0
    // becomes 1), and the rest become 0.1. A restore is only proven if the value changes back.
    for (VstInt32 i : {2, 3, 0, 1, 4, 5, 6, 7})
        effect->setParameter (effect, i, i < 4 ? 1.0f - values[(size_t) i] : 0.1f);

    // The plug-in reads from a copy, so saved stays as it was captured.
    std::vector<char> copy = saved;
    dispatch (effSetChunk, 0, (VstIntPtr) copy.size(), copy.data());

    for (VstInt32 i = 0; i < 8; ++i)
        EXPECT_NEAR (effect->getParameter (effect, i), values[(size_t) i], 1e-6f) << i;
}

// Loads its own module and not the fixture's, since the fixture's SetUp would open an effect with
// the normal version.
TEST (Vst2ModuleEntry, GivesNoPluginToAHostWithoutVersion)
{
    const ModuleLibrary module ("SKARVEL_VST2_MODULE");
    ASSERT_TRUE (module.isLoaded());
    const auto entry = module.getFunction<EntryFunction> ("VSTPluginMain");
    ASSERT_NE (entry, nullptr);

    hostVersion = 0;
    EXPECT_EQ (entry (hostCallback), nullptr);
    // Put back with a plain EXPECT so that a mismatch still reaches this line, and later tests see
    // the normal version.
    hostVersion = kVstVersion;
}
} // namespace
