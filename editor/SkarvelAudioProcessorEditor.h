#pragma once

#include "CustomLookAndFeel_Btn.h"
#include "CustomLookAndFeel_InputSlider.h"
#include "CustomLookAndFeel_NegaSlider.h"
#include "CustomLookAndFeel_NoticationBtn.h"
#include "CustomLookAndFeel_OutputSlider.h"
#include "CustomLookAndFeel_PosiSlider.h"
#include "SkarvelAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

// The plug-in's fixed 630 x 440 window: image-strip knobs and invisible switches bound to the
// parameters by name, the waveshaper display and the lamps, refreshed from the parameters every 50 ms.
class SkarvelAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                          public juce::Slider::Listener,
                                          public juce::Timer,
                                          public juce::Button::Listener
{
public:
    explicit SkarvelAudioProcessorEditor (SkarvelAudioProcessor& p);
    ~SkarvelAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    void timerCallback() override;

    void buttonClicked (juce::Button* button) override;

private:
    juce::AudioParameterFloat* findFloatParameterByName (const juce::Component& component) const;
    juce::AudioParameterBool* findBoolParameterByName (const juce::Component& component) const;

    template <typename LookAndFeelType>
    juce::Slider* createKnob (const juce::String& name, std::unique_ptr<LookAndFeelType>& lookAndFeelMember,
                              double doubleClickValue);
    juce::ToggleButton* createSwitch (const juce::String& name,
                                      std::unique_ptr<CustomLookAndFeel_Btn>& lookAndFeelMember);

    // A click on the logo or the badge: the update prompt while a newer version is known, else
    // the About box, in Japanese or English by the display language at the time of the click.
    void showAboutOrUpdatePrompt();
    void showAboutWindow (const juce::String& title, const juce::String& body);

    SkarvelAudioProcessor& audioProcessor;

    // The eight controls are owned through these pointers: created in the constructor, deleted in
    // the destructor, each after it has been detached from its look-and-feel.
    juce::Slider* posiSlider = nullptr;
    std::unique_ptr<CustomLookAndFeel_PosiSlider> posiLookAndFeel;
    juce::Slider* negaSlider = nullptr;
    std::unique_ptr<CustomLookAndFeel_NegaSlider> negaLookAndFeel;
    juce::Slider* inputSlider = nullptr;
    std::unique_ptr<CustomLookAndFeel_InputSlider> inputLookAndFeel;
    juce::Slider* outputSlider = nullptr;
    std::unique_ptr<CustomLookAndFeel_OutputSlider> outputLookAndFeel;
    juce::ToggleButton* enableButton = nullptr;
    std::unique_ptr<CustomLookAndFeel_Btn> enableButtonLookAndFeel;
    juce::ToggleButton* metalButton = nullptr;
    std::unique_ptr<CustomLookAndFeel_Btn> metalButtonLookAndFeel;
    juce::ToggleButton* link1Button = nullptr;
    std::unique_ptr<CustomLookAndFeel_Btn> link1ButtonLookAndFeel;
    juce::ToggleButton* link2Button = nullptr;
    std::unique_ptr<CustomLookAndFeel_Btn> link2ButtonLookAndFeel;

    juce::ImageButton logoButton{juce::String()};
    juce::ImageButton noticeButton{juce::String()};
    std::unique_ptr<CustomLookAndFeel_NoticationBtn> noticeLookAndFeel;

    std::unique_ptr<juce::AlertWindow> updateWindow;
    std::unique_ptr<juce::AlertWindow> aboutWindow;

    // Copies of the shaper settings for the display, written by the timer and read by paint.
    std::atomic<float> curveK{0.0f};
    std::atomic<float> curveZ{0.0f};
    bool curveMetal = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkarvelAudioProcessorEditor)
};
