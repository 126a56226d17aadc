/*
 * The plug-in's editor: a fixed-size panel with four knobs and four switches bound to the
 * processor's parameters, a waveshaper display, and a logo that opens an About box or an update
 * prompt. The constructor makes one control per parameter and names it after that parameter. The
 * listener callbacks find the parameter again by that name and write user changes inside change
 * gestures. A 50 ms timer reads every parameter back into the controls without notifications,
 * refreshes the curve constants the display reads, and repaints. paint layers the display, the
 * panel images and the lamps.
 */
#include "SkarvelAudioProcessorEditor.h"

#include "BinaryData.h"
#include "DialogTexts.h"
#include "DisplayDrawing.h"
#include "DisplayLanguage.h"
#include "LanguageTypeface.h"
#include "PanelGeometry.h"
#include "ParameterAccess.h"
#include "ParameterIds.h"

#ifndef SKARVEL_WEBSITE
#error "SKARVEL_WEBSITE must name the maker's web site, e.g. https://www.example.com"
#endif

namespace
{
// The first fill in paint. It shows in the display window only while Power is off, since
// drawDisplay fills over it.
constexpr juce::uint32 baseColour = 0xff555555;

juce::Image getImage (const char* data, int size)
{
    // ImageCache keeps decoded images keyed by their data, so paint can fetch them on every call
    // without decoding again.
    return juce::ImageCache::getFromMemory (data, size);
}

void drawImageAt (juce::Graphics& g, const juce::Image& image, juce::Point<int> position)
{
    // Drawn at the image's own size with its top left at the position, so nothing is scaled.
    g.drawImage (image, position.x, position.y, image.getWidth(), image.getHeight(), 0, 0, image.getWidth(),
                 image.getHeight(), false);
}

// The maker's web site, its root page.
juce::URL websiteUrl()
{
    auto address = juce::String (SKARVEL_WEBSITE);

    // An address without a final slash gets one, so that the root page is opened.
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

        // Matched by parameter ID. The control's name is the parameter's name, which the listener
        // callbacks use to find the parameter again, and the last argument is the value a
        // double-click restores.
        if (floatParameter != nullptr && floatParameter->paramID == parameterIds::positive)
            posiSlider = createKnob (floatParameter->name, posiLookAndFeel, 0.5);
        // 0.6f widened to double is about 0.6000000238, not exactly 0.6.
        if (floatParameter != nullptr && floatParameter->paramID == parameterIds::negative)
            negaSlider = createKnob (floatParameter->name, negaLookAndFeel, (double) 0.6f);
        if (floatParameter != nullptr && floatParameter->paramID == parameterIds::input)
            inputSlider = createKnob (floatParameter->name, inputLookAndFeel, 0.0);
        if (floatParameter != nullptr && floatParameter->paramID == parameterIds::output)
            outputSlider = createKnob (floatParameter->name, outputLookAndFeel, 1.0);
        if (boolParameter != nullptr && boolParameter->paramID == parameterIds::power)
            enableButton = createSwitch (boolParameter->name, enableButtonLookAndFeel);
        if (boolParameter != nullptr && boolParameter->paramID == parameterIds::metal)
            metalButton = createSwitch (boolParameter->name, metalButtonLookAndFeel);
        if (boolParameter != nullptr && boolParameter->paramID == parameterIds::link1)
            link1Button = createSwitch (boolParameter->name, link1ButtonLookAndFeel);
        if (boolParameter != nullptr && boolParameter->paramID == parameterIds::link2)
            link2Button = createSwitch (boolParameter->name, link2ButtonLookAndFeel);
    }

    // The processor always declares all eight parameters.
    jassert (posiSlider != nullptr && negaSlider != nullptr && inputSlider != nullptr &&
             outputSlider != nullptr);
    jassert (enableButton != nullptr && metalButton != nullptr && link1Button != nullptr &&
             link2Button != nullptr);

    // The update badge stays hidden until the timer finds an update available.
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

    // Sizing calls resized, which dereferences every control pointer, so all the controls must
    // exist by this point.
    setSize (geometry::editorWidth, geometry::editorHeight);
    // Every 50 ms the timer syncs the controls from the parameters and repaints.
    startTimer (50);
}

SkarvelAudioProcessorEditor::~SkarvelAudioProcessorEditor()
{
    // Stopped first so that no callback runs against controls that are being deleted.
    stopTimer();

    enableButton->setLookAndFeel (nullptr);
    logoButton.setLookAndFeel (nullptr);
    posiSlider->setLookAndFeel (nullptr);
    negaSlider->setLookAndFeel (nullptr);
    inputSlider->setLookAndFeel (nullptr);
    outputSlider->setLookAndFeel (nullptr);
    noticeButton.setLookAndFeel (nullptr);

    // The controls are owned through raw pointers. Deleting them here, in the destructor's body,
    // happens before the look-and-feel members are destroyed.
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
    // Allocated here and deleted in the destructor.
    auto* slider = new juce::Slider();
    slider->setName (name);
    addAndMakeVisible (slider);
    slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider->addListener (this);
    // Slider values run from 0 to 1 in steps of 0.001.
    slider->setRange (0.0, 1.0, 0.001);
    // A drag of 300 pixels sweeps the whole range.
    slider->setMouseDragSensitivity (300);
    // The look-and-feel draws the value itself.
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider->setDoubleClickReturnValue (true, doubleClickValue);
    // A click without a drag leaves the value where it is instead of jumping to the pointer.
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
    // Starts on without notifying anyone; the first timer tick sets the real state.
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
    // Each control is placed at its area in the panel geometry.
    enableButton->setBounds (geometry::powerSwitch);
    metalButton->setBounds (geometry::metalSwitch);
    link1Button->setBounds (geometry::link1Switch);
    link2Button->setBounds (geometry::link2Switch);
    logoButton.setBounds (geometry::logoButton);
    posiSlider->setBounds (geometry::positiveKnob);
    negaSlider->setBounds (geometry::negativeKnob);
    inputSlider->setBounds (geometry::inputKnob);
    outputSlider->setBounds (geometry::outputKnob);
    noticeButton.setBounds (geometry::noticeBadge);
}

//==============================================================================
juce::AudioParameterFloat*
SkarvelAudioProcessorEditor::findFloatParameterByName (const juce::Component& component) const
{
    const auto parameters = audioProcessor.getParameters();

    // Returns the first parameter whose name, cut to 100 characters, equals the component's. If
    // that one is not a float parameter, the cast gives null and the search stops there.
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
    // Drag start and drag end bracket the writes of sliderValueChanged in one host gesture.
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

    // The timer's setValue sends no notification, so only user changes arrive here and nothing is
    // written back in a loop.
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

    // The toggle button has already flipped its state when the click is reported, so the new state
    // is written inside a single gesture.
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

    // A click on these while Power is off flips only the button; the next timer tick restores it
    // from its parameter.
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
    // The curve constants come from the positive and negative knobs: a value of 0.5 gives 0.5 × 5
    // + 0.001 = 2.501, and 0 gives 0.001.
    curveK.store ((float) ((double) positive * 5.0 + 0.001));
    curveZ.store ((float) ((double) negative * 5.0 + 0.001));

    // Each tick overwrites the controls with the parameter values, so host automation and a click
    // that was not applied both show within 50 ms.
    enableButton->setToggleState (audioProcessor.powerParam->get(), juce::dontSendNotification);
    metalButton->setToggleState (audioProcessor.metalParam->get(), juce::dontSendNotification);
    link1Button->setToggleState (audioProcessor.link1Param->get(), juce::dontSendNotification);
    link2Button->setToggleState (audioProcessor.link2Param->get(), juce::dontSendNotification);

    posiSlider->setValue ((double) usable (audioProcessor.positiveParam), juce::dontSendNotification);
    negaSlider->setValue ((double) usable (audioProcessor.negativeParam), juce::dontSendNotification);
    inputSlider->setValue ((double) usable (audioProcessor.inputParam), juce::dontSendNotification);
    outputSlider->setValue ((double) usable (audioProcessor.outputParam), juce::dontSendNotification);

    // Skipped while the editor is not on screen.
    if (isShowing())
    {
        noticeButton.setVisible (audioProcessor.updateAvailable.load());
        repaint();
    }
}

//==============================================================================
void SkarvelAudioProcessorEditor::showAboutOrUpdatePrompt()
{
    // Read again each time a box opens, so the texts follow the current display language; only a
    // tag starting with "ja" gives Japanese.
    const bool japanese = util::getDisplayLanguage().startsWith ("ja");
    const auto about = util::makeAboutTexts (japanese);

    if (!audioProcessor.updateAvailable.load())
    {
        showAboutWindow (about.title, about.body);
        return;
    }

    const auto prompt = util::makeUpdatePromptTexts (japanese);
    // Assigning destroys any earlier prompt, whose callback then finds its window pointer null.
    updateWindow = std::make_unique<juce::AlertWindow> (prompt.title, prompt.message,
                                                        juce::MessageBoxIconType::WarningIcon, nullptr);
    updateWindow->addButton (prompt.yesButton, 1, juce::KeyPress(), juce::KeyPress());
    updateWindow->addButton (prompt.noButton, 2, juce::KeyPress(), juce::KeyPress());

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

        // Return code 1 is the Yes button. Any other result, including the No button's 2, opens
        // the About box.
        if (result == 1)
            websiteUrl().launchInDefaultBrowser();
        else
            editor->showAboutWindow (aboutTitle, aboutBody);
    };

    // The dialog, not its first button, takes the keyboard focus: Return would otherwise click
    // "Yes" and open the browser.
    updateWindow->setWantsKeyboardFocus (true);
    // The third argument leaves deletion to updateWindow instead of deleting the window when it is
    // dismissed.
    updateWindow->enterModalState (
        true, juce::ModalCallbackFunction::create (std::move (onUpdatePromptClosed)), false);
    updateWindow->grabKeyboardFocus();
}

void SkarvelAudioProcessorEditor::showAboutWindow (const juce::String& title, const juce::String& body)
{
    // Replacing aboutWindow destroys any About box still held, and that box's callback then does
    // nothing.
    aboutWindow = std::make_unique<juce::AlertWindow> (title, juce::String(),
                                                       juce::MessageBoxIconType::NoIcon, nullptr);
    aboutWindow->addButton (util::aboutButtonText, 1, juce::KeyPress(), juce::KeyPress());
    aboutWindow->setMessage (body);

    // As for the update prompt: nothing once the editor or this box is gone.
    const juce::Component::SafePointer<SkarvelAudioProcessorEditor> editor (this);
    const juce::Component::SafePointer<juce::AlertWindow> window (aboutWindow.get());
    auto closeAboutWindow = [editor, window] (int result)
    {
        if (editor == nullptr || window == nullptr)
            return;

        window->exitModalState (result);
        // Hidden, not deleted: aboutWindow keeps the box until the next one opens or the editor is
        // destroyed.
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

    // The display is painted first, and the panel images are drawn over it.
    if (powerOn)
        util::drawDisplay (g, curveK, curveZ, curveMetal);

    // The curve panel sits at the display window's top left, and the background covers the whole
    // editor from the origin.
    drawImageAt (g, getImage (BinaryData::curve_panel_png, BinaryData::curve_panel_pngSize),
                 geometry::displayWindow.getPosition());
    drawImageAt (g, getImage (BinaryData::background_png, BinaryData::background_pngSize), {});

    if (powerOn)
    {
        // Each lamp lies over its switch. Power's lamp needs only Power on; the others also need
        // their own switch on.
        drawImageAt (g, getImage (BinaryData::power_on_png, BinaryData::power_on_pngSize),
                     geometry::powerSwitch.getPosition());

        if (metalButton->getToggleState())
            drawImageAt (g, getImage (BinaryData::metal_on_png, BinaryData::metal_on_pngSize),
                         geometry::metalSwitch.getPosition());
        if (link1Button->getToggleState())
            drawImageAt (g, getImage (BinaryData::link1_on_png, BinaryData::link1_on_pngSize),
                         geometry::link1Switch.getPosition());
        if (link2Button->getToggleState())
            drawImageAt (g, getImage (BinaryData::link2_on_png, BinaryData::link2_on_pngSize),
                         geometry::link2Switch.getPosition());
    }
}
