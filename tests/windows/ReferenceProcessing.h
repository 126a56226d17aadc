#pragma once

#include <utility>
#include <vector>

// Parameter values by parameter name, applied in order.
using ParameterSettings = std::vector<std::pair<const char*, double>>;

template <typename Sample>
using ChannelBlocks = std::vector<std::vector<Sample>>;

// Runs one block through a fresh SkarvelAudioProcessor built into the test program, with as many
// input and output channels as the block has.
template <typename Sample>
ChannelBlocks<Sample> processWithReference (const ChannelBlocks<Sample>& input, double sampleRate,
                                            const ParameterSettings& settings);
