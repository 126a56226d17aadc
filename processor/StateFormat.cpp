#include "StateFormat.h"

#include "ParameterAccess.h"
#include "StateTextGuard.h"

#include <cmath>

namespace util
{
void writeState (const std::array<juce::AudioParameterBool*, 4>& switches,
                 const std::array<std::unique_ptr<LastGoodValue>, 4>& values, juce::MemoryBlock& destData)
{
    juce::XmlElement xml (stateTag);

    for (auto* parameter : switches)
        xml.setAttribute (parameter->paramID, isOn (*parameter) ? 1 : 0);

    for (const auto& value : values)
        xml.setAttribute (value->parameter.paramID, (double) value->get());

    // copyXmlToBinary writes from the start of the block and trims it to what it wrote.
    juce::AudioProcessor::copyXmlToBinary (xml, destData);
}

void readState (const void* data, int sizeInBytes, const std::array<juce::AudioParameterBool*, 4>& switches,
                const std::array<juce::AudioParameterFloat*, 4>& values)
{
    // Text that the plug-in never writes and that JUCE's XML reader cannot take safely or quickly
    // is refused as a whole.
    if (!isStateTextSafeToParse (data, sizeInBytes))
        return;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || !xml->hasTagName (stateTag))
        return;

    // Switches first, so that the links already have their stored states when the values arrive.
    for (auto* parameter : switches)
    {
        const double current = isOn (*parameter) ? 1.0 : 0.0;
        *parameter = readNumber (*xml, parameter->paramID, current) != 0.0;
    }

    for (auto* parameter : values)
    {
        const double stored = readNumber (*xml, parameter->paramID, (double) parameter->get());

        // A value that reads as not-a-number is no legal parameter value: treat it as missing.
        if (!std::isnan (stored))
            assign (*parameter, (float) stored);
    }
}

double readNumber (const juce::XmlElement& xml, const juce::String& name, double defaultValue)
{
    if (!xml.hasAttribute (name))
        return defaultValue;

    const auto text = xml.getStringAttribute (name);
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    while (p.isDigit() || *p == '.')
        ++p;

    if (*p != 'e' && *p != 'E')
        return text.getDoubleValue();

    ++p;

    if (*p == '-' || *p == '+')
        ++p;

    while (*p == '0')
        ++p;

    const auto digitsStart = p;
    int numDigits = 0;

    for (; p.isDigit(); ++p)
        ++numDigits;

    if (numDigits <= 6)
        return text.getDoubleValue();

    return (juce::String (text.getCharPointer(), digitsStart) + "999999" + juce::String (p)).getDoubleValue();
}
} // namespace util
