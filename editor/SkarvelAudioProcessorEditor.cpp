#include "SkarvelAudioProcessorEditor.h"

#include "BinaryData.h"
#include "DisplayLanguage.h"
#include "LanguageTypeface.h"
#include "ParameterIds.h"
#include "ParameterValue.h"

#include <cmath>

#ifndef SKARVEL_WEBSITE
#error "SKARVEL_WEBSITE must name the maker's web site, e.g. https://www.example.com"
#endif

namespace
{
constexpr juce::uint32 baseColour = 0xff555555;
constexpr juce::uint32 displayColour = 0xff6485bb;
constexpr juce::uint32 gridColour = 0xff555555;

// The display: value 0 at pixel (176, 214), 87 pixels per unit, up is positive.
constexpr float originX = 176.0f;
constexpr float originY = 214.0f;
constexpr float pixelsPerUnit = 87.0f;

juce::Image getImage (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

void drawImageAt (juce::Graphics& g, const juce::Image& image, int x, int y)
{
    g.drawImage (image, x, y, image.getWidth(), image.getHeight(), 0, 0, image.getWidth(), image.getHeight(),
                 false);
}

// The dialogs hold the plug-in's name and version as texts of their own.
const char* const productName = "Skarvel";
const char* const versionText = "1.0.2";

// Credits: the same people in both languages, and one copyright line for both.
const char* const soundDesigner = "Ivo Zemka";
const char* const uiDesigner = "Lena Varga";
const char* const distributors = "Nordlys Music Trading, Halden Audio";
const char* const copyrightLine = "Copyright (c) 2026 ZEMKA-AUDIO. All rights reserved.";

struct AboutTexts
{
    juce::String title, body;
};

AboutTexts makeAboutTexts (bool japanese)
{
    juce::StringArray lines;
    lines.add (juce::String ("Version:") + versionText);
    lines.add ({});

    if (japanese)
    {
        lines.add (juce::String (L"\u30b5\u30a6\u30f3\u30c9\u30c7\u30b6\u30a4\u30f3 : ") + soundDesigner);
        lines.add (juce::String (L"UI\u30c7\u30b6\u30a4\u30f3 : ") + uiDesigner);
        lines.add (juce::String (L"\u958b\u767a : ZEMKA-AUDIO") +
                   juce::String (L"\uff08\u30bc\u30e0\u30ab\u30fb\u30aa\u30fc\u30c7\u30a3\u30aa\uff09"));
        lines.add (juce::String (L"\u8ca9\u58f2 : ") + distributors);
    }
    else
    {
        lines.add (juce::String ("Sound design : ") + soundDesigner);
        lines.add (juce::String ("UI Design :  ") + uiDesigner);
        lines.add ("Development : ZEMKA-AUDIO");
        lines.add (juce::String ("Distribute : ") + distributors);
    }

    lines.add ({});
    lines.add (copyrightLine);

    const auto title = japanese ? juce::String (productName) + juce::String (L"\u306b\u3064\u3044\u3066")
                                : juce::String ("About ") + productName;
    return {title, lines.joinIntoString ("\n")};
}

// The maker's web site, its root page.
juce::URL websiteUrl()
{
    auto address = juce::String (SKARVEL_WEBSITE);

    if (!address.endsWithChar ('/'))
        address << '/';

    return juce::URL (address);
}
} // namespace

SkarvelAudioProcessorEditor::SkarvelAudioProcessorEditor (SkarvelAudioProcessor& p)
    : AudioProcessorEditor (p)
    , audioProcessor (p)
{
    // The default sans-serif typeface follows the display language, for the whole module.
    util::applyLanguageTypeface (util::getDisplayLanguage());

    // One control per parameter, created and stacked in the order of the processor's list.
    const auto parameters = audioProcessor.getParameters();

    for (auto* parameter : parameters)
    {
        auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter);
        auto* boolParameter = dynamic_cast<juce::AudioParameterBool*> (parameter);

        if (floatParameter != nullptr && floatParameter->paramID == ParameterIds::positive)
            posiSlider = createKnob (floatParameter->name, posiLookAndFeel, 0.5);
        if (floatParameter != nullptr && floatParameter->paramID == ParameterIds::negative)
            negaSlider = createKnob (floatParameter->name, negaLookAndFeel, (double) 0.6f);
        if (floatParameter != nullptr && floatParameter->paramID == ParameterIds::input)
            inputSlider = createKnob (floatParameter->name, inputLookAndFeel, 0.0);
        if (floatParameter != nullptr && floatParameter->paramID == ParameterIds::output)
            outputSlider = createKnob (floatParameter->name, outputLookAndFeel, 1.0);
        if (boolParameter != nullptr && boolParameter->paramID == ParameterIds::power)
            enableButton = createSwitch (boolParameter->name, enableButtonLookAndFeel);
        if (boolParameter != nullptr && boolParameter->paramID == ParameterIds::metal)
            metalButton = createSwitch (boolParameter->name, metalButtonLookAndFeel);
        if (boolParameter != nullptr && boolParameter->paramID == ParameterIds::link1)
            link1Button = createSwitch (boolParameter->name, link1ButtonLookAndFeel);
        if (boolParameter != nullptr && boolParameter->paramID == ParameterIds::link2)
            link2Button = createSwitch (boolParameter->name, link2ButtonLookAndFeel);
    }

    // The processor always declares all eight parameters.
    jassert (posiSlider != nullptr && negaSlider != nullptr && inputSlider != nullptr &&
             outputSlider != nullptr);
    jassert (enableButton != nullptr && metalButton != nullptr && link1Button != nullptr &&
             link2Button != nullptr);

    addAndMakeVisible (noticeButton);
    noticeLookAndFeel = std::make_unique<CustomLookAndFeel_NoticationBtn>();
    noticeButton.setLookAndFeel (noticeLookAndFeel.get());
    noticeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    noticeButton.addListener (this);
    noticeButton.setVisible (false);

    // The image only makes the button ask its look-and-feel to draw; the badge is drawn instead.
    const auto noticeImage = getImage (BinaryData::power_on_png, BinaryData::power_on_pngSize);
    noticeButton.setImages (false, false, false, noticeImage, 1.0f, juce::Colours::transparentBlack,
                            noticeImage, 1.0f, juce::Colours::transparentBlack, noticeImage, 1.0f,
                            juce::Colours::transparentBlack, 0.0f);

    // A transparent click area over the painted logo, above the badge so that it takes its clicks.
    logoButton.setName ("logo");
    addAndMakeVisible (logoButton);
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoButton.addListener (this);
    logoButton.setWantsKeyboardFocus (false);

    setSize (630, 440);
    startTimer (50);
}

SkarvelAudioProcessorEditor::~SkarvelAudioProcessorEditor()
{
    stopTimer();

    enableButton->setLookAndFeel (nullptr);
    logoButton.setLookAndFeel (nullptr);
    posiSlider->setLookAndFeel (nullptr);
    negaSlider->setLookAndFeel (nullptr);
    inputSlider->setLookAndFeel (nullptr);
    outputSlider->setLookAndFeel (nullptr);
    noticeButton.setLookAndFeel (nullptr);

    delete enableButton;
    delete metalButton;
    delete link1Button;
    delete link2Button;
    delete posiSlider;
    delete negaSlider;
    delete inputSlider;
    delete outputSlider;
}

template <typename LookAndFeelType>
juce::Slider* SkarvelAudioProcessorEditor::createKnob (const juce::String& name,
                                                       std::unique_ptr<LookAndFeelType>& lookAndFeelMember,
                                                       double doubleClickValue)
{
    auto* slider = new juce::Slider();
    slider->setName (name);
    addAndMakeVisible (slider);
    slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider->addListener (this);
    slider->setRange (0.0, 1.0, 0.001);
    slider->setMouseDragSensitivity (300);
    // The look-and-feel draws the value itself.
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider->setDoubleClickReturnValue (true, doubleClickValue);
    slider->setSliderSnapsToMousePosition (false);
    lookAndFeelMember = std::make_unique<LookAndFeelType>();
    slider->setLookAndFeel (lookAndFeelMember.get());
    return slider;
}

juce::ToggleButton*
SkarvelAudioProcessorEditor::createSwitch (const juce::String& name,
                                           std::unique_ptr<CustomLookAndFeel_Btn>& lookAndFeelMember)
{
    auto* button = new juce::ToggleButton();
    button->setName (name);
    addAndMakeVisible (button);
    button->setToggleState (true, juce::dontSendNotification);
    button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button->addListener (this);
    lookAndFeelMember = std::make_unique<CustomLookAndFeel_Btn>();
    button->setLookAndFeel (lookAndFeelMember.get());
    button->setWantsKeyboardFocus (false);
    return button;
}

void SkarvelAudioProcessorEditor::resized()
{
    enableButton->setBounds (38, 367, 96, 41);
    metalButton->setBounds (324, 351, 294, 59);
    link1Button->setBounds (461, 92, 26, 26);
    link2Button->setBounds (461, 233, 26, 26);
    logoButton.setBounds (64, 11, 223, 60);
    posiSlider->setBounds (342, 56, 98, 98);
    negaSlider->setBounds (507, 56, 98, 98);
    inputSlider->setBounds (342, 198, 98, 98);
    outputSlider->setBounds (507, 198, 98, 98);
    noticeButton.setBounds (64, 11, 24, 24);
}

//==============================================================================
juce::AudioParameterFloat*
SkarvelAudioProcessorEditor::findFloatParameterByName (const juce::Component& component) const
{
    const auto parameters = audioProcessor.getParameters();

    for (auto* parameter : parameters)
        if (parameter->getName (100) == component.getName())
            return dynamic_cast<juce::AudioParameterFloat*> (parameter);

    return nullptr;
}

juce::AudioParameterBool*
SkarvelAudioProcessorEditor::findBoolParameterByName (const juce::Component& component) const
{
    const auto parameters = audioProcessor.getParameters();

    for (auto* parameter : parameters)
        if (parameter->getName (100) == component.getName())
            return dynamic_cast<juce::AudioParameterBool*> (parameter);

    return nullptr;
}

void SkarvelAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    if (auto* parameter = findFloatParameterByName (*slider))
        parameter->beginChangeGesture();
}

void SkarvelAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = findFloatParameterByName (*slider))
        parameter->endChangeGesture();
}

void SkarvelAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* parameter = findFloatParameterByName (*slider);

    if (parameter == nullptr)
        return;

    if (slider == posiSlider || slider == negaSlider || slider == inputSlider || slider == outputSlider)
        util::assign (*parameter, (float) slider->getValue());
}

void SkarvelAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &logoButton || button == &noticeButton)
    {
        showAboutOrUpdatePrompt();
        return;
    }

    auto* parameter = findBoolParameterByName (*button);

    if (parameter == nullptr)
        return;

    const auto applyClick = [parameter] (juce::Button& clicked)
    {
        const auto state = clicked.getToggleState();
        parameter->beginChangeGesture();
        *parameter = state;
        parameter->endChangeGesture();
    };

    if (button == enableButton)
        applyClick (*enableButton);

    // Metal and the links answer only while the Power switch reads on.
    if (!enableButton->getToggleState())
        return;

    if (button == metalButton)
        applyClick (*metalButton);
    else if (button == link1Button)
        applyClick (*link1Button);
    else if (button == link2Button)
        applyClick (*link2Button);
}

void SkarvelAudioProcessorEditor::timerCallback()
{
    // A host can put NaN into a parameter; a slider given one spins the message thread for ever.
    const auto usable = [this] (const juce::AudioParameterFloat* parameter)
    { return audioProcessor.getUsableValue (*parameter); };

    const auto positive = usable (audioProcessor.positiveParam);
    const auto negative = usable (audioProcessor.negativeParam);
    const auto metal = audioProcessor.metalParam->get();

    curveMetal = metal;
    curveK.store ((float) ((double) positive * 5.0 + 0.001));
    curveZ.store ((float) ((double) negative * 5.0 + 0.001));

    enableButton->setToggleState (audioProcessor.powerParam->get(), juce::dontSendNotification);
    metalButton->setToggleState (audioProcessor.metalParam->get(), juce::dontSendNotification);
    link1Button->setToggleState (audioProcessor.link1Param->get(), juce::dontSendNotification);
    link2Button->setToggleState (audioProcessor.link2Param->get(), juce::dontSendNotification);

    posiSlider->setValue ((double) usable (audioProcessor.positiveParam), juce::dontSendNotification);
    negaSlider->setValue ((double) usable (audioProcessor.negativeParam), juce::dontSendNotification);
    inputSlider->setValue ((double) usable (audioProcessor.inputParam), juce::dontSendNotification);
    outputSlider->setValue ((double) usable (audioProcessor.outputParam), juce::dontSendNotification);

    if (isShowing())
    {
        noticeButton.setVisible (audioProcessor.updateAvailable.load());
        repaint();
    }
}

//==============================================================================
void SkarvelAudioProcessorEditor::showAboutOrUpdatePrompt()
{
    const bool japanese = util::getDisplayLanguage().startsWith ("ja");
    const auto about = makeAboutTexts (japanese);

    if (!audioProcessor.updateAvailable.load())
    {
        showAboutWindow (about.title, about.body);
        return;
    }

    const auto title =
        japanese ? juce::String (L"\u65b0\u3057\u3044\u30d0\u30fc\u30b8\u30e7\u30f3\u306e") + productName +
                       juce::String (L"\u304c\u30ea\u30ea\u30fc\u30b9\u3055\u308c\u3066\u3044\u307e\u3059")
                 : juce::String ("New ") + productName + " is released";
    const auto message =
        japanese ? juce::String (
                       L"Web\u30b5\u30a4\u30c8\u304b\u3089\u65b0\u3057\u3044\u30d0\u30fc\u30b8\u30e7\u30f3"
                       L"\u3092\u5165\u624b\u3057\u307e\u3059\u304b\uff1f ")
                 : juce::String ("Do you want to get the new version ? ");

    updateWindow =
        std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::WarningIcon, nullptr);
    updateWindow->addButton (japanese ? juce::String (L"\u306f\u3044")
                                      : juce::String ("Yes, open the webpage"),
                             1, juce::KeyPress(), juce::KeyPress());
    updateWindow->addButton (japanese ? juce::String (L"\u3044\u3044\u3048")
                                      : juce::String ("No, check later"),
                             2, juce::KeyPress(), juce::KeyPress());

    // The callback runs later, asynchronously: by then the editor may have gone (its windows close
    // with it and the callback is still called, with 0), or this prompt may have been replaced by
    // a newer one. It then does nothing, so that it never touches a dead editor or closes the
    // newer window.
    const juce::Component::SafePointer<SkarvelAudioProcessorEditor> editor (this);
    const juce::Component::SafePointer<juce::AlertWindow> window (updateWindow.get());
    auto onUpdatePromptClosed =
        [editor, window, aboutTitle = about.title, aboutBody = about.body] (int result)
    {
        if (editor == nullptr || window == nullptr)
            return;

        window->exitModalState (result);
        window->setVisible (false);

        if (result == 1)
            websiteUrl().launchInDefaultBrowser();
        else
            editor->showAboutWindow (aboutTitle, aboutBody);
    };

    // The dialog, not its first button, takes the keyboard focus: Return would otherwise click
    // "Yes" and open the browser.
    updateWindow->setWantsKeyboardFocus (true);
    updateWindow->enterModalState (
        true, juce::ModalCallbackFunction::create (std::move (onUpdatePromptClosed)), false);
    updateWindow->grabKeyboardFocus();
}

void SkarvelAudioProcessorEditor::showAboutWindow (const juce::String& title, const juce::String& body)
{
    aboutWindow = std::make_unique<juce::AlertWindow> (title, juce::String(),
                                                       juce::MessageBoxIconType::NoIcon, nullptr);
    aboutWindow->addButton ("  OK  ", 1, juce::KeyPress(), juce::KeyPress());
    aboutWindow->setMessage (body);

    // As for the update prompt: nothing once the editor or this box is gone.
    const juce::Component::SafePointer<SkarvelAudioProcessorEditor> editor (this);
    const juce::Component::SafePointer<juce::AlertWindow> window (aboutWindow.get());
    auto closeAboutWindow = [editor, window] (int result)
    {
        if (editor == nullptr || window == nullptr)
            return;

        window->exitModalState (result);
        window->setVisible (false);
    };

    aboutWindow->setWantsKeyboardFocus (true);
    aboutWindow->enterModalState (true, juce::ModalCallbackFunction::create (std::move (closeAboutWindow)),
                                  false);
    aboutWindow->grabKeyboardFocus();
}

//==============================================================================
void SkarvelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.fillAll (juce::Colour (baseColour));
    g.setOpacity (1.0f);

    const auto powerOn = enableButton->getToggleState();

    if (powerOn)
        paintDisplay (g);

    drawImageAt (g, getImage (BinaryData::curve_panel_png, BinaryData::curve_panel_pngSize), 69, 107);
    drawImageAt (g, getImage (BinaryData::background_png, BinaryData::background_pngSize), 0, 0);

    if (powerOn)
    {
        drawImageAt (g, getImage (BinaryData::power_on_png, BinaryData::power_on_pngSize), 38, 367);

        if (metalButton->getToggleState())
            drawImageAt (g, getImage (BinaryData::metal_on_png, BinaryData::metal_on_pngSize), 324, 351);
        if (link1Button->getToggleState())
            drawImageAt (g, getImage (BinaryData::link1_on_png, BinaryData::link1_on_pngSize), 461, 92);
        if (link2Button->getToggleState())
            drawImageAt (g, getImage (BinaryData::link2_on_png, BinaryData::link2_on_pngSize), 461, 233);
    }
}

void SkarvelAudioProcessorEditor::paintDisplay (juce::Graphics& g)
{
    // Only the background's window lets this fill show.
    g.fillAll (juce::Colour (displayColour));
    g.setColour (juce::Colour (gridColour));

    // Single-precision counters: the accumulated rounding decides the number of lines and ticks.
    for (float i = -1.0f; i <= 1.0f; i += 0.2f)
    {
        const float x = i * pixelsPerUnit + originX;
        g.drawLine (x, 127.0f, x, 301.0f, 1.0f);
    }

    for (float i = -1.0f; i <= 1.0f; i += 0.2f)
    {
        const float y = originY - i * pixelsPerUnit;
        g.drawLine (89.0f, y, 263.0f, y, 1.0f);
    }

    for (float i = -1.0f; i <= 1.0f; i += 0.1f)
    {
        const float x = i * pixelsPerUnit + originX;
        g.drawLine (x, 218.35f, x, 209.65f, 1.0f);
    }

    for (float i = -1.0f; i <= 1.0f; i += 0.1f)
    {
        const float y = originY - i * pixelsPerUnit;
        g.drawLine (171.65f, y, 180.35f, y, 1.0f);
    }

    g.setColour (juce::Colour (gridColour));
    g.drawLine (89.0f, 214.0f, 263.0f, 214.0f, 2.0f);
    g.drawLine (176.0f, 127.0f, 176.0f, 301.0f, 2.0f);

    const float k = curveK.load();
    const float z = curveZ.load();
    const bool invalid =
        k == 0.0f || z == 0.0f || std::abs (std::tanh (k)) < 1.0e-10f || std::abs (std::tanh (z)) < 1.0e-10f;

    if (invalid)
    {
        g.setFont (16.0f);
        g.setColour (juce::Colour (0xffff0000));
        g.drawText ("Invalid parameters (tanh(k) or tanh(z) too close to zero)",
                    juce::Rectangle<float> (89.0f, 127.0f, 174.0f, 174.0f), juce::Justification::centred,
                    true);
        return;
    }

    paintCurve (g);
}

void SkarvelAudioProcessorEditor::paintCurve (juce::Graphics& g)
{
    juce::Path path;
    bool startNewSubPath = true;

    // One period of a full-scale sine: the left half is the negative half-wave, the right half the
    // positive one, shaped as the engine shapes them but in single precision.
    for (float t = -1.0f; t <= 1.0f; t += 1.0f / 174.0f)
    {
        const float k = curveK.load();
        const float z = curveZ.load();
        const bool metal = curveMetal;

        const float s = std::sin (t * 3.1415927f);
        float y = s >= 0.0f ? std::tanh (k * s) / std::tanh (k) : std::tanh (z * s) / std::tanh (z);

        if (metal)
        {
            double folded = y;

            if (folded > 0.0 && folded > 0.7)
                folded = 0.7 - (folded - 0.7);
            else if (folded <= 0.0 && folded < -0.7)
                folded = -0.7 - (folded + 0.7);

            y = (float) folded;
            y = (float) ((double) y * 1.42857);
        }

        if (!std::isfinite (y) || y < -1.0f || y > 1.0f)
        {
            startNewSubPath = true;
            continue;
        }

        const juce::Point<float> point (t * pixelsPerUnit + originX, originY - y * pixelsPerUnit);

        if (startNewSubPath)
        {
            path.startNewSubPath (point);
            startNewSubPath = false;
        }
        else
        {
            path.lineTo (point);
        }
    }

    g.setColour (juce::Colour (0xffb7f3fb));
    g.strokePath (path,
                  juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (juce::Colour (0xfff5ffff));
    g.strokePath (path,
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
