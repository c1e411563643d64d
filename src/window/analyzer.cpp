// The analyzer tab: panels lit by received frames that fade back over a
// second, and the marker that shows where a movement points.

#include "gui/component_helpers.h"
#include "window/display_math.h"
#include "window/tformtarvik.h"

namespace {

// A lit panel counts down from this many milliseconds while its colour fades from the highlight
// back to the button face.
constexpr int kHighlightMs = 1000;
constexpr int kMarkerSize = 25;
const QColor kHighlightColor(255, 255, 0);

// Packs a colour as 0x00BBGGRR with red in the low byte, so yellow (255,255,0) becomes 0x00FFFF;
// ColorOf reverses the packing.
TColorValue ColorValueOf(const QColor& color)
{
    return static_cast<TColorValue>(color.red()) | static_cast<TColorValue>(color.green()) << 8 |
           static_cast<TColorValue>(color.blue()) << 16;
}

QColor ColorOf(TColorValue value)
{
    return {static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF), static_cast<int>((value >> 16) & 0xFF)};
}

// Pairs a flag of the analysis with the panel it lights, so one loop serves all 14 direction and
// lens indications.
struct TIndication {
    bool TFrameAnalysis::*Flag;
    TPanel* TFormTarvik::*Panel;
};

const TIndication kIndications[] = {
    {&TFrameAnalysis::Left, &TFormTarvik::PanelAnalyzerLeft},
    {&TFrameAnalysis::Right, &TFormTarvik::PanelAnalyzerRight},
    {&TFrameAnalysis::Up, &TFormTarvik::PanelAnalyzerUp},
    {&TFrameAnalysis::Down, &TFormTarvik::PanelAnalyzerDown},
    {&TFrameAnalysis::LeftUp, &TFormTarvik::PanelAnalyzerLeftUp},
    {&TFrameAnalysis::RightUp, &TFormTarvik::PanelAnalyzerRightUp},
    {&TFrameAnalysis::LeftDown, &TFormTarvik::PanelAnalyzerLeftDown},
    {&TFrameAnalysis::RightDown, &TFormTarvik::PanelAnalyzerRightDown},
    {&TFrameAnalysis::ZoomIn, &TFormTarvik::PanelAnalyzerZoomIn},
    {&TFrameAnalysis::ZoomOut, &TFormTarvik::PanelAnalyzerZoomOut},
    {&TFrameAnalysis::FocusNear, &TFormTarvik::PanelAnalyzerFocusNear},
    {&TFrameAnalysis::FocusFar, &TFormTarvik::PanelAnalyzerFocusFar},
    {&TFrameAnalysis::IrisOpen, &TFormTarvik::PanelAnalyzerIrisOpen},
    {&TFrameAnalysis::IrisClose, &TFormTarvik::PanelAnalyzerIrisClose},
};

} // namespace

void TFormTarvik::ShowFrameAnalysis(const TFrameAnalysis& analysis)
{
    // The protocol panel is lit before the fault checks, so a faulty frame of a known protocol
    // still shows which protocol it was.
    if (analysis.Protocol == TProtocol::PelcoD)
        HighlightPanel(PanelFramePelcoD, true);
    else if (analysis.Protocol == TProtocol::PelcoP)
        HighlightPanel(PanelFramePelcoP, true);

    // A fault is logged and lights only the not-recognized panel; no address, preset or movement
    // is shown.
    if (analysis.Fault != TFrameFault::None) {
        const std::string_view message = FaultMessage(analysis.Fault);
        LogLine(QString::fromLatin1(message.data(), static_cast<qsizetype>(message.size())));
        HighlightPanel(PanelFrameNotRecognized, true);
        return;
    }
    if (!analysis.Valid) {
        HighlightPanel(PanelFrameNotRecognized, true);
        return;
    }

    LabelAnalyzerIDNo->setText(QString::number(analysis.Address));
    HighlightPanel(PanelAnalyzerDeviceID, true);
    // Addresses from 1 up to the number of ID panels light their own panel; any other address only
    // sets the label.
    if (analysis.Address >= 1 && analysis.Address <= AnalyzerIDPanels.size())
        HighlightPanel(AnalyzerIDPanels[analysis.Address - 1], true);

    // A stop puts the marker back at the joystick home.
    if (analysis.Stop) {
        PanelAnalyzerButton->setGeometry(kJoystickHome, kJoystickHome, kMarkerSize, kMarkerSize);
        HighlightPanel(PanelAnalyzerStop, true);
    }

    TPanel* presetPanel = nullptr;
    switch (analysis.PresetAction) {
    case TPresetAction::Set: presetPanel = PanelAnalyzerPresetSet; break;
    case TPresetAction::Clear: presetPanel = PanelAnalyzerPresetClear; break;
    case TPresetAction::Goto: presetPanel = PanelAnalyzerPresetGoto; break;
    case TPresetAction::None: break;
    }
    if (presetPanel != nullptr) {
        HighlightPanel(presetPanel, true);
        LabelAnalyzerPresetNo->setText(QString::number(analysis.PresetNumber));
        HighlightPanel(PanelAnalyzerPreset, true);
    }

    for (const TIndication& indication : kIndications) {
        if (analysis.*indication.Flag)
            HighlightPanel(this->*indication.Panel, true);
    }

    // Place moves the marker by pan and tilt speed, Centre sends it home, and Keep leaves it where
    // the last frame put it.
    switch (analysis.Marker) {
    case TMarker::Place:
        PanelAnalyzerButton->setGeometry(MarkerPosition(analysis.Pan), MarkerPosition(analysis.Tilt), kMarkerSize,
                                         kMarkerSize);
        HighlightPanel(PanelAnalyzerButton, true);
        break;
    case TMarker::Centre:
        PanelAnalyzerButton->setGeometry(kJoystickHome, kJoystickHome, kMarkerSize, kMarkerSize);
        break;
    case TMarker::Keep: break;
    }

    // A valid frame that is not recognised still shows what was decoded, plus the not-recognized
    // panel.
    if (!analysis.Recognised)
        HighlightPanel(PanelFrameNotRecognized, true);
}

// Lighting sets the highlight colour, lowers a bevelled panel's bevel and restarts its countdown,
// and it lists the panel only once. Switching off restores the face colour and raised bevel,
// resets the marker or label that belongs to the panel, and unlists it.
void TFormTarvik::HighlightPanel(TPanel* panel, bool lit)
{
    if (lit) {
        panel->SetColor(kHighlightColor);
        if (panel->BevelOuter() != bvNone)
            panel->SetBevelOuter(bvLowered);
        SetTag(panel, kHighlightMs);
        if (HighlightedPanels.IndexOf(panel) < 0)
            HighlightedPanels.Add(panel);
        return;
    }
    panel->SetColor(ButtonFaceColor());
    if (panel->BevelOuter() != bvNone)
        panel->SetBevelOuter(bvRaised);
    if (panel == PanelAnalyzerButton)
        PanelAnalyzerButton->setGeometry(kJoystickHome, kJoystickHome, kMarkerSize, kMarkerSize);
    else if (panel == PanelAnalyzerPreset)
        LabelAnalyzerPresetNo->setText(QStringLiteral("-"));
    else if (panel == PanelAnalyzerDeviceID)
        LabelAnalyzerIDNo->setText(QStringLiteral("-"));
    HighlightedPanels.Remove(panel);
}

void TFormTarvik::ClearHighlights()
{
    // Each switch-off removes the first entry, so the loop ends once all have been switched off.
    while (HighlightedPanels.Count() > 0)
        HighlightPanel(HighlightedPanels[0], false);
}

void TFormTarvik::TimerAnalyzerButtonsDisablerTimer()
{
    // The step is taken from the timer interval at the first tick and kept from then on.
    if (FadeStep == 0)
        FadeStep = TimerAnalyzerButtonsDisabler->interval();
    const TColorValue face = ColorValueOf(ButtonFaceColor());
    const TColorValue highlight = ColorValueOf(kHighlightColor);
    size_t index = 0;
    while (index < HighlightedPanels.Count()) {
        TPanel* panel = HighlightedPanels[index];
        const int remaining = TagOf(panel);
        if (remaining <= 0) {
            // Switching it off takes it out of the list: the same index
            // holds the next panel now.
            HighlightPanel(panel, false);
            continue;
        }
        SetTag(panel, remaining - FadeStep);
        // With a 50 ms interval and 1000 ms left, the tag becomes 950 and the colour is 95% of the
        // highlight. A tag at or below zero is switched off on the next tick.
        panel->SetColor(ColorOf(BlendColors(face, highlight, remaining - FadeStep, kHighlightMs)));
        ++index;
    }
}

void TFormTarvik::PageControlTopChange()
{
    FitToTopPage();
    // The fade timer runs only while the analyzer tab is shown, and every page change clears all
    // highlights.
    if (AnalyzerShowing()) {
        if (!TimerAnalyzerButtonsDisabler->isActive())
            TimerAnalyzerButtonsDisabler->start();
    } else {
        TimerAnalyzerButtonsDisabler->stop();
    }
    ClearHighlights();
}
