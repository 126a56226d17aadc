/*
 * Pairs each parameter's stored identifier with the name users see. The identifiers are what saved
 * state is matched on, so renaming one stops old states restoring that parameter; a display name
 * can change freely.
 */
#pragma once

// Parameter identifiers (also the saved-state attribute names) and display names, in host order.
namespace parameterIds
{
// Identifiers differ from display names: positive is stored as dbPosi but shown as Positive.
inline constexpr const char* power = "dbEnable";
inline constexpr const char* metal = "dbMetal";
inline constexpr const char* link1 = "dbLink1";
inline constexpr const char* link2 = "dbLink2";
inline constexpr const char* positive = "dbPosi";
inline constexpr const char* negative = "dbNega";
inline constexpr const char* input = "dbInput";
inline constexpr const char* output = "dbOutput";
} // namespace parameterIds

namespace parameterNames
{
inline constexpr const char* power = "Power";
inline constexpr const char* metal = "Metal";
inline constexpr const char* link1 = "Link1";
inline constexpr const char* link2 = "Link2";
inline constexpr const char* positive = "Positive";
inline constexpr const char* negative = "Negative";
inline constexpr const char* input = "Input";
inline constexpr const char* output = "Output";
} // namespace parameterNames
