#pragma once

#include <array>

// The plug-in's identity as hosts see it in the built modules, for the tests on Linux and Windows.
// Plain constants: the module tests build without JUCE, and with MinGW.
namespace pluginIdentity
{
inline constexpr const char* name = "Skarvel";
inline constexpr const char* vendor = "ZEMKA-AUDIO";
inline constexpr const char* version = "1.0.2";

// The version as the VST 2.4 interface and the saved state carry it: major, minor and patch in
// bytes 2, 1 and 0.
inline constexpr int versionCode = 0x10002;

// The plug-in code, also the VST 2.4 unique ID (big-endian).
inline constexpr char pluginCode[5] = "Yubr";

inline constexpr const char* vst3Categories = "Fx|Distortion";

// The address that the update check asks for, on the update host.
inline constexpr const char* updateTarget = "/skarvel_update.php?v=1.0.2";

struct Parameter
{
    const char* name;
    const char* id;
    double defaultValue; // normalised, 0..1
};

// The parameters in host order (a VST3 host sees JUCE's bypass parameter after them).
inline constexpr int numParameters = 8;
inline constexpr Parameter parameters[numParameters] = {
    {"Power", "dbEnable", 1.0}, {"Metal", "dbMetal", 0.0},   {"Link1", "dbLink1", 1.0},
    {"Link2", "dbLink2", 1.0},  {"Positive", "dbPosi", 0.0}, {"Negative", "dbNega", 0.0},
    {"Input", "dbInput", 0.0},  {"Output", "dbOutput", 1.0},
};

using ClassId = std::array<unsigned char, 16>;

// A VST3 class identifier: V S, then T for the audio component or E for the controller, the
// plug-in code and the name in lower case, zero-padded; plain byte order, as off Windows.
constexpr ClassId classId (char kind) noexcept
{
    return {'V', 'S', (unsigned char) kind, 'Y', 'u', 'b', 'r', 's', 'k', 'a', 'r', 'v', 'e', 'l', 0, 0};
}

// The same in COM's GUID order, as on Windows: the first three fields little-endian.
constexpr ClassId comClassId (char kind) noexcept
{
    const auto id = classId (kind);
    return {id[3], id[2], id[1],  id[0],  id[5],  id[4],  id[7],  id[6],
            id[8], id[9], id[10], id[11], id[12], id[13], id[14], id[15]};
}
} // namespace pluginIdentity
