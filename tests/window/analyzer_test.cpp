// The analyzer display: what each analysis lights, the marker, the fade and
// what a change of the top page does.

#include <QTabBar>

#include "gui/component_helpers.h"
#include "window/display_math.h"
#include "drive_fixture.h"

namespace {

// The colour of a freshly lit panel. In the packed blue-green-red form used by the fade test it is
// 0x0000FFFF.
const QColor kYellow(255, 255, 0);

// Analyses exactly kPelcoDFrameLength bytes of the built frame, as Pelco-D.
TFrameAnalysis PanTilt(int pan, int tilt, uint8_t id = 1)
{
    TFrame frame{};
    BuildPanTiltFrame(frame, true, id, pan, tilt);
    return AnalyzeFrame(TProtocol::PelcoD, std::span<const uint8_t>(frame.data(), kPelcoDFrameLength));
}

// Protocol and length are both taken from pelcoD, so the analysed span always matches the kind of
// frame built.
TFrameAnalysis Command(uint8_t code, uint8_t value, uint8_t id = 1, bool pelcoD = true)
{
    TFrame frame{};
    BuildCommandFrame(frame, pelcoD, code, value, id);
    return AnalyzeFrame(pelcoD ? TProtocol::PelcoD : TProtocol::PelcoP,
                        std::span<const uint8_t>(frame.data(), FrameLength(pelcoD)));
}

// The protocol follows the first byte: the Pelco-D start byte means Pelco-D, anything else
// Pelco-P. The hex text must therefore give at least one byte.
TFrameAnalysis Raw(const char* hex)
{
    const std::vector<uint8_t> bytes = Bytes(hex);
    return AnalyzeFrame(bytes[0] == kPelcoDStartByte ? TProtocol::PelcoD : TProtocol::PelcoP, bytes);
}

// Each test starts on the analyzer page with the fade timer stopped, so the highlights change only
// when a test calls Fade.
class Analyzer : public TDriveTest {
protected:
    void SetUp() override
    {
        TDriveTest::SetUp();
        QTabBar* tabs = Form->PageControlTop->tabBar();
        // A real click on tab 1 goes through the page-change handling the way a user's click does.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        ASSERT_EQ(Form->PageControlTop->ActivePage(), Form->TabSheetPelcoAnalyzer);
        // The fade is stepped by hand.
        Form->TimerAnalyzerButtonsDisabler->stop();
    }

    // The names are sorted so that comparing with LitPanels() does not depend on the order they
    // are written in; tests that append names sort again.
    [[nodiscard]] static QStringList Names(std::initializer_list<const char*> names)
    {
        QStringList list;
        for (const char* name : names)
            list.append(QString::fromLatin1(name));
        list.sort();
        return list;
    }

    // Each call runs the timer's slot once, which is one fade tick.
    void Fade(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            Form->TimerAnalyzerButtonsDisablerTimer();
    }
};

TEST_F(Analyzer, TheMarkerFollowsThePanAndTiltSpeeds)
{
    struct TCase {
        int Pan;
        int Tilt;
        QPoint Place;
    };
    // The marker rests at 83,83, and a speed of 63 moves it 81 pixels. For example, pan 63 gives x
    // 164 and pan -63 gives x 2, tilt 32 gives y 124 (41 pixels), and pan 1 still moves it one
    // pixel to 84.
    const TCase cases[] = {{63, 0, {164, 83}}, {-63, 0, {2, 83}},   {1, 0, {84, 83}},
                           {0, -32, {83, 42}}, {32, 32, {124, 124}}, {-63, 63, {2, 164}}};
    for (const TCase& test : cases) {
        Form->ShowFrameAnalysis(PanTilt(test.Pan, test.Tilt));
        EXPECT_EQ(Form->PanelAnalyzerButton->geometry(), QRect(test.Place, QSize(25, 25)))
            << test.Pan << "," << test.Tilt;
        EXPECT_GE(Form->HighlightedPanels.IndexOf(Form->PanelAnalyzerButton), 0);
    }

    // A preset leaves the marker; zoom alone centres it without lighting it;
    // a stop brings it home at once.
    Form->ShowFrameAnalysis(Command(cmdPresetGoto, 3));
    // The preset frame leaves the marker where the last case (-63, 63) put it.
    EXPECT_EQ(Form->PanelAnalyzerButton->pos(), QPoint(2, 164));
    Form->ClearHighlights();
    Form->ShowFrameAnalysis(PanTilt(63, 0));
    // The marker is unlit and moved off centre by hand, so the only visible effect is what the
    // zoom frame itself does to it.
    Form->HighlightPanel(Form->PanelAnalyzerButton, false);
    Form->PanelAnalyzerButton->move(164, 83);
    Form->ShowFrameAnalysis(Command(cmdZoomTele, 0));
    EXPECT_EQ(Form->PanelAnalyzerButton->pos(), QPoint(83, 83));
    EXPECT_LT(Form->HighlightedPanels.IndexOf(Form->PanelAnalyzerButton), 0);
    Form->PanelAnalyzerButton->move(164, 83);
    Form->ShowFrameAnalysis(Command(cmdStop, 0));
    EXPECT_EQ(Form->PanelAnalyzerButton->pos(), QPoint(83, 83));
}

TEST_F(Analyzer, EachIndicationLightsItsPanel)
{
    struct TCase {
        uint8_t Code;
        const char* Panel;
    };
    const TCase cases[] = {
        {1, "PanelAnalyzerLeft"},        {2, "PanelAnalyzerRight"},       {3, "PanelAnalyzerUp"},
        {4, "PanelAnalyzerDown"},        {5, "PanelAnalyzerLeftUp"},      {6, "PanelAnalyzerLeftDown"},
        {7, "PanelAnalyzerRightUp"},     {8, "PanelAnalyzerRightDown"},   {9, "PanelAnalyzerZoomIn"},
        {10, "PanelAnalyzerZoomOut"},    {13, "PanelAnalyzerIrisOpen"},   {14, "PanelAnalyzerIrisClose"},
    };
    for (const bool pelcoD : {true, false}) {
        for (const TCase& test : cases) {
            Form->ClearHighlights();
            // Every code is sent with value 20 to device 2, once as Pelco-D and once as Pelco-P.
            Form->ShowFrameAnalysis(Command(test.Code, 20, 2, pelcoD));
            const QStringList lit = LitPanels();
            EXPECT_TRUE(lit.contains(QString::fromLatin1(test.Panel))) << test.Panel << " " << pelcoD;
            // A Pelco-P frame carries the device ID less one, and shows it so.
            EXPECT_TRUE(lit.contains(pelcoD ? QStringLiteral("PanelAnalyzerID2") : QStringLiteral("PanelAnalyzerID1")));
            EXPECT_TRUE(lit.contains(pelcoD ? QStringLiteral("PanelFramePelcoD") : QStringLiteral("PanelFramePelcoP")));
            EXPECT_FALSE(lit.contains(QStringLiteral("PanelFrameNotRecognized"))) << test.Panel;
        }
    }
    // Code 11 carries the focus-far bit and code 12 the focus-near bit.
    Form->ClearHighlights();
    Form->ShowFrameAnalysis(Command(11, 0));
    EXPECT_TRUE(LitPanels().contains(QStringLiteral("PanelAnalyzerFocusFar")));
    Form->ClearHighlights();
    Form->ShowFrameAnalysis(Command(12, 0));
    EXPECT_TRUE(LitPanels().contains(QStringLiteral("PanelAnalyzerFocusNear")));
}

TEST_F(Analyzer, TheDeviceNumberAndItsShortcutPanel)
{
    // The label shows any ID from 0 to 255, but only IDs 1 to 10 light their own shortcut panel;
    // 0, 11 and 255 light just the common panels.
    for (const int id : {0, 1, 3, 10, 11, 255}) {
        Form->ClearHighlights();
        Form->ShowFrameAnalysis(Command(cmdStop, 0, static_cast<uint8_t>(id)));
        EXPECT_EQ(Form->LabelAnalyzerIDNo->text(), QString::number(id));
        QStringList expected = Names({"PanelAnalyzerDeviceID", "PanelAnalyzerStop", "PanelFramePelcoD"});
        if (id >= 1 && id <= 10)
            expected.append(QStringLiteral("PanelAnalyzerID") + QString::number(id));
        expected.sort();
        EXPECT_EQ(LitPanels(), expected) << id;
    }
    // These two panels have no outer bevel, lit or not.
    EXPECT_EQ(Form->PanelAnalyzerDeviceID->BevelOuter(), bvNone);
    EXPECT_EQ(Form->PanelAnalyzerStop->BevelOuter(), bvLowered);
}

TEST_F(Analyzer, PresetFramesShowTheActionAndNumber)
{
    // Each preset action lights its own panel, the shared preset panel and the device panels, and
    // the label shows the preset number.
    const std::pair<uint8_t, const char*> cases[] = {{cmdPresetSet, "PanelAnalyzerPresetSet"},
                                                     {cmdPresetClear, "PanelAnalyzerPresetClear"},
                                                     {cmdPresetGoto, "PanelAnalyzerPresetGoto"}};
    for (const auto& [code, panel] : cases) {
        Form->ClearHighlights();
        Form->ShowFrameAnalysis(Command(code, 5));
        EXPECT_EQ(LitPanels(), Names({panel, "PanelAnalyzerPreset", "PanelAnalyzerDeviceID", "PanelAnalyzerID1",
                                      "PanelFramePelcoD"}));
        EXPECT_EQ(Form->LabelAnalyzerPresetNo->text().toStdString(), "5");
        EXPECT_EQ(Form->PanelAnalyzerPreset->BevelOuter(), bvNone);
    }
}

TEST_F(Analyzer, FramesThatCarryNothingKnownOrAreFaulty)
{
    // Valid, with its address, but only an ignored bit set.
    Form->ShowFrameAnalysis(Raw("FF 01 08 00 00 00 09"));
    EXPECT_EQ(LitPanels(), Names({"PanelAnalyzerDeviceID", "PanelAnalyzerID1", "PanelFramePelcoD",
                                  "PanelFrameNotRecognized"}));
    Form->ClearHighlights();

    MarkLog();
    // The sum of the checked bytes is 0x23 but the frame carries 24. Only the protocol and "not
    // recognized" light, no device panel lights, and the ID label stays "-".
    Form->ShowFrameAnalysis(Raw("FF 01 00 02 20 00 24"));
    EXPECT_EQ(LitPanels(), Names({"PanelFramePelcoD", "PanelFrameNotRecognized"}));
    EXPECT_EQ(NewLogLines(), QStringList{QStringLiteral("Frame checksum incorrect")});
    EXPECT_EQ(Form->LabelAnalyzerIDNo->text().toStdString(), "-");

    // An analysis of no protocol at all.
    Form->ClearHighlights();
    Form->ShowFrameAnalysis(TFrameAnalysis{});
    EXPECT_EQ(LitPanels(), Names({"PanelFrameNotRecognized"}));
}

TEST_F(Analyzer, ALitPanelFadesOverTwentyTicksAndGoesOffAtTheTwentyFirst)
{
    // Packs the button-face colour as blue, green, red from the high byte down, the same order
    // BlendColors and the unpacking below use.
    const TColorValue face = (ButtonFaceColor().blue() << 16) | (ButtonFaceColor().green() << 8) | ButtonFaceColor().red();
    Form->HighlightPanel(Form->PanelAnalyzerLeft, true);
    EXPECT_EQ(Form->PanelAnalyzerLeft->Color(), kYellow);
    EXPECT_EQ(Form->PanelAnalyzerLeft->BevelOuter(), bvLowered);
    EXPECT_EQ(TagOf(Form->PanelAnalyzerLeft), 1000);

    // The tag starts at 1000 and drops 50 each tick, and the colour is blended with weight
    // tag/1000 towards yellow. At tick 10 the tag is 500, an even mix; at tick 20 it is 0, plain
    // face colour.
    for (int tick = 1; tick <= 20; ++tick) {
        Fade(1);
        const int remaining = 1000 - 50 * tick;
        EXPECT_EQ(TagOf(Form->PanelAnalyzerLeft), remaining) << tick;
        const TColorValue blended = BlendColors(face, 0x0000FFFF, remaining, 1000);
        EXPECT_EQ(Form->PanelAnalyzerLeft->Color(),
                  QColor(static_cast<int>(blended & 0xFF), static_cast<int>((blended >> 8) & 0xFF),
                         static_cast<int>((blended >> 16) & 0xFF)))
            << tick;
    }
    // Plain at the 20th tick, but still lit until the 21st switches it off.
    EXPECT_EQ(Form->PanelAnalyzerLeft->Color(), ButtonFaceColor());
    EXPECT_EQ(Form->PanelAnalyzerLeft->BevelOuter(), bvLowered);
    EXPECT_EQ(Form->HighlightedPanels.Count(), 1u);
    // Only the 21st tick takes the panel out of the list and raises its bevel again. FadeStep
    // stays at 50.
    Fade(1);
    EXPECT_EQ(Form->HighlightedPanels.Count(), 0u);
    EXPECT_EQ(Form->PanelAnalyzerLeft->BevelOuter(), bvRaised);
    EXPECT_EQ(Form->FadeStep, 50);
}

TEST_F(Analyzer, LightingALitPanelRestartsItsTime)
{
    Form->HighlightPanel(Form->PanelAnalyzerUp, true);
    Fade(8);
    // Lighting a half-faded panel again does not add a second entry; it puts the tag back to 1000
    // and the colour back to yellow.
    Form->HighlightPanel(Form->PanelAnalyzerUp, true);
    EXPECT_EQ(Form->HighlightedPanels.Count(), 1u);
    EXPECT_EQ(TagOf(Form->PanelAnalyzerUp), 1000);
    EXPECT_EQ(Form->PanelAnalyzerUp->Color(), kYellow);
}

TEST_F(Analyzer, SwitchingOffResetsTheLabelsAndTheMarker)
{
    Form->ShowFrameAnalysis(Command(cmdPresetSet, 7, 4));
    Form->ShowFrameAnalysis(PanTilt(63, 63, 4));
    EXPECT_EQ(Form->LabelAnalyzerPresetNo->text().toStdString(), "7");
    EXPECT_EQ(Form->LabelAnalyzerIDNo->text().toStdString(), "4");
    // 21 ticks switch off every panel lit by the two frames. Once none is lit, both labels return
    // to "-" and the marker to its 25-by-25 rest square at 83,83.
    Fade(21);
    EXPECT_EQ(Form->HighlightedPanels.Count(), 0u);
    EXPECT_EQ(Form->LabelAnalyzerPresetNo->text().toStdString(), "-");
    EXPECT_EQ(Form->LabelAnalyzerIDNo->text().toStdString(), "-");
    EXPECT_EQ(Form->PanelAnalyzerButton->geometry(), QRect(83, 83, 25, 25));
}

TEST_F(Analyzer, ChangingTheTopPageClearsTheDisplay)
{
    QTabBar* tabs = Form->PageControlTop->tabBar();
    // Leaving the analyzer stops the fade timer, and each page sets its own window height: 434 for
    // tab 0, 363 for the analyzer and 318 for tab 2.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_FALSE(Form->TimerAnalyzerButtonsDisabler->isActive());
    EXPECT_EQ(Form->height(), 434);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_TRUE(Form->TimerAnalyzerButtonsDisabler->isActive());
    EXPECT_EQ(Form->height(), 363);

    Form->ShowFrameAnalysis(Command(cmdPresetGoto, 9, 2));
    Form->ShowFrameAnalysis(PanTilt(-40, 20, 2));
    ASSERT_GT(Form->HighlightedPanels.Count(), 5u);
    // The lit panels are copied first, because switching pages empties HighlightedPanels.
    std::vector<TPanel*> lit(Form->HighlightedPanels.begin(), Form->HighlightedPanels.end());

    // Going to tab 2 hides the bottom page control and clears every highlight at once, without
    // waiting for the fade, including the labels and the marker.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    EXPECT_EQ(Form->height(), 318);
    EXPECT_TRUE(Form->PageControlBottom->isHidden());
    EXPECT_FALSE(Form->TimerAnalyzerButtonsDisabler->isActive());
    EXPECT_EQ(Form->HighlightedPanels.Count(), 0u);
    for (TPanel* panel : lit) {
        EXPECT_EQ(panel->Color(), ButtonFaceColor()) << panel->objectName().toStdString();
        EXPECT_NE(panel->BevelOuter(), bvLowered) << panel->objectName().toStdString();
    }
    EXPECT_EQ(Form->LabelAnalyzerPresetNo->text().toStdString(), "-");
    EXPECT_EQ(Form->LabelAnalyzerIDNo->text().toStdString(), "-");
    EXPECT_EQ(Form->PanelAnalyzerButton->geometry(), QRect(83, 83, 25, 25));

    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_FALSE(Form->PageControlBottom->isHidden());
    EXPECT_TRUE(Form->TimerAnalyzerButtonsDisabler->isActive());
}

TEST_F(Analyzer, TheFaderTimerFadesOnItsOwn)
{
    // Unlike the other tests, this one restarts the real timer and gives the fade up to five
    // seconds to finish on its own.
    Form->TimerAnalyzerButtonsDisabler->start();
    Form->HighlightPanel(Form->PanelAnalyzerZoomIn, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->HighlightedPanels.Count() == 0; }, 5000));
    EXPECT_EQ(Form->PanelAnalyzerZoomIn->Color(), ButtonFaceColor());
}

} // namespace
