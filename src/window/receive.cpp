// What the engine's data-reader tick cut, shown in the analyzer.

#include "window/tformtarvik.h"

void TFormTarvik::BindReceiveHandlers()
{
    connect(TimerAnalyzerButtonsDisabler, &QTimer::timeout, this, &TFormTarvik::TimerAnalyzerButtonsDisablerTimer);
    connect(PageControlTop, &TPageControl::Change, this, &TFormTarvik::PageControlTopChange);
}

// True only while the analyzer page is the top control's active page.
bool TFormTarvik::AnalyzerShowing() const
{
    return PageControlTop->ActivePage() == TabSheetPelcoAnalyzer;
}

void TFormTarvik::ShowReceivedPiece(const TReceivedPiece& piece)
{
    // Frames go to the analysis and every other kind of piece to the not-recognized panel.
    if (piece.Kind == TReceivedPiece::TKind::Frame)
        ReceivedFrame(piece.Bytes);
    else
        ReceivedOtherData(piece.Bytes);
}

void TFormTarvik::ReceivedFrame(std::span<const uint8_t> frame)
{
    if (!AnalyzerShowing())
        return;
    // The first byte picks the protocol: the Pelco-D start byte means Pelco-D, and any other value
    // means Pelco-P.
    const TProtocol protocol = frame[0] == kPelcoDStartByte ? TProtocol::PelcoD : TProtocol::PelcoP;
    ShowFrameAnalysis(AnalyzeFrame(protocol, frame));
}

void TFormTarvik::ReceivedOtherData(std::span<const uint8_t> /*chunk*/)
{
    // The bytes are not shown; the panel is only highlighted.
    if (AnalyzerShowing())
        HighlightPanel(PanelFrameNotRecognized, true);
}
