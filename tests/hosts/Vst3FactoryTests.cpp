// The VST3 module's factory as a host reads it first: straight from the built module through its
// entry points, with the VST3 SDK's interface headers and no JUCE.

#include "LoadedVst3Module.h"
#include "PluginIdentity.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <string>

namespace
{
using GetFactoryProc = Steinberg::IPluginFactory* (*) ();

template <typename Interface>
Interface* queryFactory (Steinberg::IPluginFactory& factory, const Steinberg::TUID iid)
{
    void* result = nullptr;
    // A failed query leaves the result unused and yields nullptr. On success the interface comes
    // back with the reference that queryInterface adds, so the caller must release it.
    if (factory.queryInterface (iid, &result) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

std::string fromUtf16 (const Steinberg::char16* text)
{
    std::string result;
    // Each UTF-16 unit is narrowed to one char, and the loop stops at the first zero. The text
    // must be zero-terminated, and any non-ASCII unit would be truncated.
    for (; *text != 0; ++text)
        result += static_cast<char> (*text); // every text checked here is ASCII
    return result;
}

// V S T, then T for the audio component or E for the controller, the plug-in code and the name in
// lower case, zero-padded; plain byte order off Windows.
std::array<char, 16> expectedClassId (char kind)
{
    // The array is zero-initialised, so any bytes the identity does not fill stay zero, matching
    // the zero padding described above.
    std::array<char, 16> id{};
    const auto bytes = pluginIdentity::classId (kind);
    std::copy (bytes.begin(), bytes.end(), id.begin());
    return id;
}

struct ExpectedClass
{
    char idKind;
    const char* category;
};

// This lists the classes in the order the factory must report them: index 0 is the audio
// component, index 1 the controller.
constexpr ExpectedClass expectedClasses[] = {{'T', "Audio Module Class"},
                                             {'E', "Component Controller Class"}};
} // namespace

TEST (Vst3Factory, AnnouncesTheMakerAndTwoClassesInTheVst2CompatibleScheme)
{
    LoadedVst3Module module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    EXPECT_TRUE (module.entered);

    auto* getFactory = reinterpret_cast<GetFactoryProc> (dlsym (module.handle, "GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);
    Steinberg::IPluginFactory* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo info{};
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, pluginIdentity::vendor);
    EXPECT_STREQ (info.url, SKARVEL_WEBSITE);
    EXPECT_STREQ (info.email, SKARVEL_SUPPORT_EMAIL);
    EXPECT_EQ (info.flags, 16);

    // This is an assertion rather than an expectation because the loop below reads exactly two
    // indices and pairs each with an entry of expectedClasses.
    ASSERT_EQ (factory->countClasses(), 2);

    // The three factory versions describe the same classes at increasing detail, and all three are
    // checked against the same expectations.
    auto* factory2 = queryFactory<Steinberg::IPluginFactory2> (*factory, Steinberg::IPluginFactory2_iid);
    auto* factory3 = queryFactory<Steinberg::IPluginFactory3> (*factory, Steinberg::IPluginFactory3_iid);
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    for (int index = 0; index < 2; ++index)
    {
        SCOPED_TRACE (index);
        const auto& expected = expectedClasses[index];
        const auto classId = expectedClassId (expected.idKind);

        Steinberg::PClassInfo basic{};
        ASSERT_EQ (factory->getClassInfo (index, &basic), Steinberg::kResultOk);
        // The class ID is compared as 16 raw bytes, so byte order counts as well as content.
        EXPECT_EQ (std::memcmp (basic.cid, classId.data(), 16), 0);
        EXPECT_EQ (basic.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (basic.category, expected.category);
        EXPECT_STREQ (basic.name, pluginIdentity::name);

        Steinberg::PClassInfo2 info2{};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info2), Steinberg::kResultOk);
        EXPECT_EQ (std::memcmp (info2.cid, classId.data(), 16), 0);
        EXPECT_EQ (info2.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info2.category, expected.category);
        EXPECT_STREQ (info2.name, pluginIdentity::name);
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_STREQ (info2.subCategories, pluginIdentity::vst3Categories);
        EXPECT_STREQ (info2.vendor, pluginIdentity::vendor);
        EXPECT_STREQ (info2.version, pluginIdentity::version);
        EXPECT_STREQ (info2.sdkVersion, kVstVersionString);

        Steinberg::PClassInfoW infoW{};
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &infoW), Steinberg::kResultOk);
        EXPECT_EQ (std::memcmp (infoW.cid, classId.data(), 16), 0);
        EXPECT_EQ (infoW.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (infoW.category, expected.category);
        // In the Unicode info, name, vendor, version and sdkVersion are UTF-16, so they are
        // narrowed before comparison. Category and subCategories stay 8-bit and are compared
        // directly.
        EXPECT_EQ (fromUtf16 (infoW.name), pluginIdentity::name);
        EXPECT_EQ (infoW.classFlags, 0u);
        EXPECT_STREQ (infoW.subCategories, pluginIdentity::vst3Categories);
        EXPECT_EQ (fromUtf16 (infoW.vendor), pluginIdentity::vendor);
        EXPECT_EQ (fromUtf16 (infoW.version), pluginIdentity::version);
        EXPECT_EQ (fromUtf16 (infoW.sdkVersion), kVstVersionString);
    }

    // Each of the three pointers holds one reference, one from getFactory and two from the
    // queries, so each is released once.
    factory3->release();
    factory2->release();
    factory->release();
}
