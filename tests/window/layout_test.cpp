// The window as built: names, kinds, places, texts, tags, timers, and that no
// text is clipped at the form's sizes.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>

#include <memory>

#include "gui/component_helpers.h"
#include "window/tformtarvik.h"
#include "recording_desktop.h"

namespace {

// Each call builds a new window with its own new TRecordingDesktop.
std::unique_ptr<TFormTarvik> MakeWindow()
{
    return std::make_unique<TFormTarvik>(std::make_shared<TRecordingDesktop>());
}

// Runs the window up to its first showing, past the restoring of the settings.
void WaitUntilShown(TFormTarvik& form)
{
    // Waits up to 5000 ms while events run, because the window becomes visible only from the event
    // loop after construction, as the lifecycle test shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isVisible(); }, 5000));
}

// Clicks the middle of the page's tab in the tab bar, so the page changes the way a user's click
// changes it rather than through SetActivePage.
void ClickTab(TPageControl* pages, QWidget* page)
{
    QTabBar* bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(pages->indexOf(page)).center());
}

// Kind is passed to QObject::inherits, so it must be the class name as the meta-object system
// knows it.
struct TNamedKind {
    QString Name;
    const char* Kind;
};

// Every control and timer that a handler of the window refers to, with the
// kind the handler relies on.
std::vector<TNamedKind> ExpectedControls()
{
    // The fixed names come first; the loops below append the per-direction and numbered names.
    std::vector<TNamedKind> controls = {
        {"PanelMain", "TPanel"},
        {"PageControlTop", "TPageControl"},
        {"TabSheetPTZDriver", "QWidget"},
        {"TabSheetPelcoAnalyzer", "QWidget"},
        {"TabSheetAbout", "QWidget"},
        {"TabSheetGamepad", "QWidget"},
        {"LabelGamepad", "QLabel"},
        {"ComboBoxGamepad", "TComboBox"},
        {"PaintBoxGamepadState", "QWidget"},
        {"TableGamepadBindings", "QTableWidget"},
        {"ButtonGamepadBind", "TButton"},
        {"ButtonGamepadClear", "TButton"},
        {"ButtonGamepadDefaults", "TButton"},
        {"LabelGamepadStatus", "QLabel"},
        {"TimerGamepad", "QTimer"},
        {"PageControlBottom", "TPageControl"},
        {"TabSheetMessages", "QWidget"},
        {"TabSheetSettings", "QWidget"},
        {"TabSheetMacros", "QWidget"},
        {"TabSheetServer", "QWidget"},
        {"GroupBoxMainDriver", "QGroupBox"},
        {"LabelPresets", "QLabel"},
        {"EditCustomPresetN", "QLineEdit"},
        {"ButtonCustomPresetN", "TButton"},
        {"RadioButtonGotoPreset", "QRadioButton"},
        {"RadioButtonSetPreset", "QRadioButton"},
        {"RadioButtonClearPreset", "QRadioButton"},
        {"LabelID", "QLabel"},
        {"EditID", "QLineEdit"},
        {"LabelSpeed", "QLabel"},
        {"EditSpeed", "QLineEdit"},
        {"PanelJoyPane", "TPanel"},
        {"PaintBoxJoyPane", "TPaintBox"},
        {"PanelJoyButton", "TPanel"},
        {"CheckBoxConnect", "TCheckBox"},
        {"GroupBoxMainAnalyzer", "QGroupBox"},
        {"PanelAnalyzerPane", "TPanel"},
        {"PaintBoxAnalyzerPane", "TPaintBox"},
        {"PanelAnalyzerButton", "TPanel"},
        {"PanelAnalyzerPreset", "TPanel"},
        {"LabelAnalyzerPreset", "QLabel"},
        {"LabelAnalyzerPresetNo", "QLabel"},
        {"PanelAnalyzerPresetGoto", "TPanel"},
        {"PanelAnalyzerPresetSet", "TPanel"},
        {"PanelAnalyzerPresetClear", "TPanel"},
        {"PanelAnalyzerDeviceID", "TPanel"},
        {"LabelAnalyzerID", "QLabel"},
        {"LabelAnalyzerIDNo", "QLabel"},
        {"PanelFramePelcoD", "TPanel"},
        {"PanelFramePelcoP", "TPanel"},
        {"PanelFrameNotRecognized", "TPanel"},
        {"PanelAbout", "TPanel"},
        {"LabelAboutTitle", "QLabel"},
        {"ImageAboutLogoMorwen", "QLabel"},
        {"LabelProducentWebsite", "TLabel"},
        {"LabelCMorwenYear", "QLabel"},
        {"LabelCheckVersion", "TLabel"},
        {"LabelAboutWebsite", "TLabel"},
        {"Memo", "TMemo"},
        {"LabelProtocol", "QLabel"},
        {"ComboBoxProtocol", "TComboBox"},
        {"CheckBoxShowCmd", "TCheckBox"},
        {"CheckBoxDoubleStopCmd", "TCheckBox"},
        {"PageControlPortSettings", "TPageControl"},
        {"TabSheetPortSettingsSerial", "QWidget"},
        {"TabSheetPortSettingsTCP", "QWidget"},
        {"LabelPort", "QLabel"},
        {"ComboBoxPort", "TComboBox"},
        {"LabelBaudrate", "QLabel"},
        {"ComboBoxSpeed", "TComboBox"},
        {"LabelRemoteHost", "QLabel"},
        {"EditRemoteHost", "QLineEdit"},
        {"LabelRemotePort", "QLabel"},
        {"EditRemotePort", "QLineEdit"},
        {"CheckBoxMacroPlay", "TCheckBox"},
        {"CheckBoxMacroLoop", "TCheckBox"},
        {"CheckBoxMacroRecord", "TCheckBox"},
        {"ButtonMacroLoad", "TButton"},
        {"ButtonMacroSave", "TButton"},
        {"LabelMacroLengthLabel", "QLabel"},
        {"LabelMacroLength", "QLabel"},
        {"LabelMacroLengthTimeLabel", "QLabel"},
        {"LabelMacroLengthTime", "QLabel"},
        {"LabelMacroPosLabel", "QLabel"},
        {"ProgressBarMacroPos", "QProgressBar"},
        {"LabelLocalAddress", "QLabel"},
        {"ComboBoxLocalAddress", "TComboBox"},
        {"LabelLocalPort", "QLabel"},
        {"EditLocalPort", "QLineEdit"},
        {"CheckBoxServer", "TCheckBox"},
        {"CheckBoxAuthenticate", "TCheckBox"},
        {"LabelPanelWWW", "TLabel"},
        {"LabelAuthUser", "QLabel"},
        {"EditAuthUser", "QLineEdit"},
        {"LabelAuthPass", "QLabel"},
        {"EditAuthPass", "QLineEdit"},
        {"TimerLoadSettings", "QTimer"},
        {"TimerDataReader", "QTimer"},
        {"TimerCommandRepeater", "QTimer"},
        {"TimerMemoCleaner", "QTimer"},
        {"TimerAnalyzerButtonsDisabler", "QTimer"},
        {"TimerMacroPlaying", "QTimer"},
        {"TimerMacroPlayingTime", "QTimer"},
        {"TimerDisconnectWarningColorRemover", "QTimer"},
    };
    // Each of the 15 roles adds three entries: a speed button, an analyzer panel and an image
    // label. For example, "Up" gives SpeedButtonUp, PanelAnalyzerUp and ImageUp.
    for (const char* role : {"ZoomOut", "ZoomIn", "LeftUp", "Up", "RightUp", "FocusNear", "FocusFar", "Left", "Stop", "Right",
                             "IrisClose", "IrisOpen", "LeftDown", "Down", "RightDown"}) {
        controls.push_back({QStringLiteral("SpeedButton%1").arg(role), "TSpeedButton"});
        controls.push_back({QStringLiteral("PanelAnalyzer%1").arg(role), "TPanel"});
        // ZoomOut is the one role whose image name carries "Analyzer": ImageAnalyzerZoomOut
        // instead of ImageZoomOut.
        const QString image = QString::fromLatin1(role) == "ZoomOut" ? QStringLiteral("ImageAnalyzerZoomOut")
                                                                     : QStringLiteral("Image%1").arg(role);
        controls.push_back({image, "QLabel"});
    }
    // Preset buttons are numbered 1 to 15, while custom command buttons run from 0 to 16, which
    // makes 17 of them.
    for (int n = 1; n <= 15; ++n)
        controls.push_back({QStringLiteral("ButtonPreset%1").arg(n), "TButton"});
    for (int n = 0; n <= 16; ++n)
        controls.push_back({QStringLiteral("ButtonCustomCommand%1").arg(n), "TButton"});
    // The ID buttons and the analyzer ID panels share the numbers 1 to 10.
    for (int n = 1; n <= 10; ++n) {
        controls.push_back({QStringLiteral("ButtonChangeID%1").arg(n), "TButton"});
        controls.push_back({QStringLiteral("PanelAnalyzerID%1").arg(n), "TPanel"});
    }
    return controls;
}

// Runs three rounds so that building, showing and destroying a window must work again after an
// earlier window is gone. Each window starts hidden with TimerLoadSettings running and shows
// within 2000 ms, after which that timer has stopped.
TEST(WindowLifecycle, ConstructsShowsAfterTheFirstTickAndDestroysRepeatedly)
{
    for (int round = 0; round < 3; ++round) {
        auto form = MakeWindow();
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(form->TimerLoadSettings->isActive());
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->isVisible(); }, 2000));
        EXPECT_FALSE(form->TimerLoadSettings->isActive());
        // The top page control opens on the PTZ driver page.
        EXPECT_EQ(form->PageControlTop->ActivePage(), form->TabSheetPTZDriver);
        // Restoring the settings brings the messages page to the front.
        EXPECT_EQ(form->PageControlBottom->ActivePage(), form->TabSheetMessages);
    }
}

// The caption is checked to the character, including the five spaces between "(Server)" and the
// maker's name. The About title holds only the name and the number.
TEST(WindowLayout, CaptionHasFiveBlanksBeforeTheMaker)
{
    auto form = MakeWindow();
    EXPECT_EQ(form->windowTitle().toStdString(), "Tarvik 5.6 (Server)     MORWEN 2011");
    EXPECT_EQ(form->LabelAboutTitle->text().toStdString(), "Tarvik 5.6");
    EXPECT_EQ(QApplication::applicationName().toStdString(), "Tarvik");
}

// The client height follows the chosen top page: 434 for the PTZ driver and gamepad pages, 363 for
// the analyzer and 318 for About, which also hides the bottom pages. The width stays 344
// throughout.
TEST(WindowLayout, ClientHeightFollowsTheTopTabAndAboutHidesTheBottomPages)
{
    auto form = MakeWindow();
    WaitUntilShown(*form);
    EXPECT_EQ(form->width(), 344);
    EXPECT_EQ(form->height(), 434);
    EXPECT_TRUE(form->PageControlBottom->isVisible());
    // Before any click the PTZ driver page is active, so the top control gets 434 - 116 = 318 and
    // the bottom control takes the other 116.
    EXPECT_EQ(form->PageControlTop->height(), 318);

    struct TCase {
        QWidget* Page;
        int Height;
        bool BottomShown;
    };
    // The order moves to and from About from each other page and revisits pages, so a height left
    // over from the page before would show.
    const TCase cases[] = {
        {form->TabSheetPelcoAnalyzer, 363, true},
        {form->TabSheetAbout, 318, false},
        {form->TabSheetPTZDriver, 434, true},
        {form->TabSheetAbout, 318, false},
        {form->TabSheetPelcoAnalyzer, 363, true},
        {form->TabSheetGamepad, 434, true},
        {form->TabSheetAbout, 318, false},
        {form->TabSheetGamepad, 434, true},
    };
    for (const TCase& test : cases) {
        ClickTab(form->PageControlTop, test.Page);
        // Stops the test if the click missed, because the checks below would then be about the
        // wrong page.
        ASSERT_EQ(form->PageControlTop->ActivePage(), test.Page);
        EXPECT_EQ(form->width(), 344);
        EXPECT_EQ(form->height(), test.Height) << test.Page->objectName().toStdString();
        EXPECT_EQ(form->PageControlBottom->isVisible(), test.BottomShown);
        // The bottom control is 116 high when shown. On the analyzer page, for example, the top
        // control gets 363 - 116 = 247 and the bottom control starts at y = 247. On About the top
        // control fills all 318.
        const int bottom = test.BottomShown ? 116 : 0;
        EXPECT_EQ(form->PageControlTop->geometry(), QRect(0, 0, 344, test.Height - bottom));
        if (test.BottomShown) {
            EXPECT_EQ(form->PageControlBottom->geometry(), QRect(0, test.Height - 116, 344, 116));
        }
    }

    // A page set by code lays the window out the same way.
    form->PageControlTop->SetActivePage(form->TabSheetAbout);
    EXPECT_EQ(form->height(), 318);
    EXPECT_FALSE(form->PageControlBottom->isVisible());
}

// Every expected name must match exactly one object, so a duplicated name fails as well as a
// missing one.
TEST(WindowLayout, EveryNamedControlExistsWithItsKind)
{
    auto form = MakeWindow();
    // The line's timers are the engine's, which the window shows.
    const QStringList engineTimers{QStringLiteral("TimerDataReader"), QStringLiteral("TimerCommandRepeater"),
                                   QStringLiteral("TimerMacroPlaying")};
    for (const TNamedKind& expected : ExpectedControls()) {
        // These three timers are looked up under form->Station instead of the form; every other
        // name is looked up under the form.
        const QObject* owner = engineTimers.contains(expected.Name) ? static_cast<QObject*>(&form->Station) : form.get();
        // findChildren searches all descendants and not only direct children, so a control may sit
        // at any depth.
        const auto found = owner->findChildren<QObject*>(expected.Name);
        ASSERT_EQ(found.size(), 1) << expected.Name.toStdString();
        EXPECT_TRUE(found.front()->inherits(expected.Kind)) << expected.Name.toStdString() << " is not a " << expected.Kind;
    }
    // The member pointers the window exposes are the same objects as those found by name.
    EXPECT_EQ(form->findChild<QObject*>("CheckBoxConnect"), form->CheckBoxConnect);
    EXPECT_EQ(form->findChild<QObject*>("ImageAnalyzerZoomOut"), form->ImageAnalyzerZoomOut);
    EXPECT_EQ(form->findChild<QObject*>("TimerDisconnectWarningColorRemover"), form->TimerDisconnectWarningColorRemover);
}

TEST(WindowLayout, ControlArraysAndTags)
{
    auto form = MakeWindow();
    // Custom command buttons are indexed from 0 to 16 and tagged with their own index, and each
    // has the same tool tip.
    for (int i = 0; i < 17; ++i) {
        ASSERT_NE(form->CustomCommandButtons[i], nullptr);
        EXPECT_EQ(form->CustomCommandButtons[i]->objectName(), QStringLiteral("ButtonCustomCommand%1").arg(i));
        EXPECT_EQ(TagOf(form->CustomCommandButtons[i]), i);
        EXPECT_EQ(form->CustomCommandButtons[i]->toolTip().toStdString(), "Click right mouse button to change function");
    }
    // Preset buttons are indexed from 0 but named, tagged and captioned from 1. For example,
    // PresetButtons[0] is ButtonPreset1 with tag 1 and caption "1".
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(form->PresetButtons[i]->objectName(), QStringLiteral("ButtonPreset%1").arg(i + 1));
        EXPECT_EQ(TagOf(form->PresetButtons[i]), i + 1);
        EXPECT_EQ(form->PresetButtons[i]->text(), QString::number(i + 1));
    }
    // The custom preset button takes tag 16, the number after the 15 fixed presets.
    EXPECT_EQ(TagOf(form->ButtonCustomPresetN), 16);
    // The ID buttons and analyzer ID panels use the same index-plus-one numbering, and each
    // panel's caption shows its number.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(form->ChangeIDButtons[i]->objectName(), QStringLiteral("ButtonChangeID%1").arg(i + 1));
        EXPECT_EQ(form->ChangeIDButtons[i]->toolTip().toStdString(), "Change ID");
        EXPECT_EQ(form->AnalyzerIDPanels[i]->objectName(), QStringLiteral("PanelAnalyzerID%1").arg(i + 1));
        EXPECT_EQ(form->AnalyzerIDPanels[i]->Caption(), QString::number(i + 1));
    }

    // Speed button tags run from 0 to 14 in this order, which differs from the order of the roles
    // in ExpectedControls.
    const std::pair<TSpeedButton*, int> speedTags[] = {
        {form->SpeedButtonStop, 0},     {form->SpeedButtonLeft, 1},      {form->SpeedButtonRight, 2},
        {form->SpeedButtonUp, 3},       {form->SpeedButtonDown, 4},      {form->SpeedButtonLeftUp, 5},
        {form->SpeedButtonLeftDown, 6}, {form->SpeedButtonRightUp, 7},   {form->SpeedButtonRightDown, 8},
        {form->SpeedButtonZoomIn, 9},   {form->SpeedButtonZoomOut, 10},  {form->SpeedButtonFocusNear, 11},
        {form->SpeedButtonFocusFar, 12}, {form->SpeedButtonIrisOpen, 13}, {form->SpeedButtonIrisClose, 14},
    };
    for (const auto& [button, tag] : speedTags) {
        EXPECT_EQ(TagOf(button), tag) << button->objectName().toStdString();
        // Each speed button is 23 by 23 pixels and carries an icon.
        EXPECT_EQ(button->size(), QSize(23, 23));
        EXPECT_FALSE(button->icon().isNull());
    }
    // The top pages' tags equal the client heights that the layout test expects for those pages.
    EXPECT_EQ(TagOf(form->TabSheetPTZDriver), 434);
    EXPECT_EQ(TagOf(form->TabSheetPelcoAnalyzer), 363);
    EXPECT_EQ(TagOf(form->TabSheetAbout), 318);

    // Fixed values the window keeps as members; the numbers are checked as they stand.
    EXPECT_EQ(form->PresetCommandCode, 17);
    EXPECT_EQ(form->DefaultCommandCaptions[0].toStdString(), "Menu");
    EXPECT_EQ(form->DefaultCommandCaptions[1].toStdString(), "PTZ 1");
    EXPECT_EQ(form->DefaultPresetNumbers[0], 90);
}

// Checks each timer's interval in milliseconds and whether it is already running straight after
// construction, before the window is shown.
TEST(WindowLayout, TimersHaveTheirIntervalsAndStartStates)
{
    auto form = MakeWindow();
    struct TCase {
        QTimer* Timer;
        int Interval;
        bool Active;
    };
    const TCase cases[] = {
        {form->TimerLoadSettings, 1, true},
        {form->TimerDataReader, 250, false},
        {form->TimerCommandRepeater, 250, false},
        {form->TimerMemoCleaner, 10000, true},
        {form->TimerAnalyzerButtonsDisabler, 50, false},
        {form->TimerMacroPlaying, 1000, false},
        {form->TimerMacroPlayingTime, 200, false},
        {form->TimerDisconnectWarningColorRemover, 2000, false},
        // Polls for a controller to arrive; shorter once one is in use.
        {form->TimerGamepad, 250, true},
    };
    for (const TCase& test : cases) {
        EXPECT_EQ(test.Timer->interval(), test.Interval) << test.Timer->objectName().toStdString();
        EXPECT_EQ(test.Timer->isActive(), test.Active) << test.Timer->objectName().toStdString();
    }
    // Only the command repeater is also checked for Qt::PreciseTimer.
    EXPECT_EQ(form->TimerCommandRepeater->timerType(), Qt::PreciseTimer);
}

// The window is shown so the edit can take the typed keys. The default text shows as five stars,
// and six typed characters show as six stars while text() keeps them as typed.
TEST(WindowLayout, ThePasswordShowsAStarForEachCharacter)
{
    auto form = MakeWindow();
    form->show();
    EXPECT_EQ(form->EditAuthPass->displayText().toStdString(), "*****");
    form->EditAuthPass->clear();
    QTest::keyClicks(form->EditAuthPass, QStringLiteral("s3cret"));
    EXPECT_EQ(form->EditAuthPass->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(form->EditAuthPass->displayText().toStdString(), "******");
    // Only the mask differs from the edit beside it.
    EXPECT_EQ(form->EditAuthPass->font(), form->EditAuthUser->font());
    EXPECT_EQ(form->EditAuthPass->size(), form->EditAuthUser->size());
    form->EditAuthPass->clear();
    form->EditAuthUser->clear();
    // With both edits emptied, their pictures must match pixel for pixel, so any difference in
    // frame, font or size would show.
    EXPECT_EQ(form->EditAuthPass->grab().toImage(), form->EditAuthUser->grab().toImage());
}

TEST(WindowLayout, InitialStatesAndTexts)
{
    // Everything below is checked straight after construction, before TimerLoadSettings has run.
    auto form = MakeWindow();
    EXPECT_EQ(form->ComboBoxProtocol->currentIndex(), 0);
    EXPECT_EQ(form->ComboBoxProtocol->currentText().toStdString(), "Pelco-D");
    EXPECT_EQ(form->ComboBoxSpeed->count(), 15);
    // The speed list holds 15 rates but has no current item yet.
    EXPECT_EQ(form->ComboBoxSpeed->currentIndex(), -1);
    EXPECT_EQ(form->ComboBoxSpeed->itemText(3).toStdString(), "7200");
    EXPECT_TRUE(form->ComboBoxPort->isEditable());
    EXPECT_EQ(form->EditID->text().toStdString(), "1");
    EXPECT_EQ(form->EditSpeed->text().toStdString(), "255");
    EXPECT_EQ(form->EditCustomPresetN->text().toStdString(), "16");
    EXPECT_EQ(form->EditRemotePort->text().toStdString(), "80");
    EXPECT_EQ(form->EditRemotePort->maxLength(), 5);
    EXPECT_EQ(form->EditID->maxLength(), 3);
    EXPECT_EQ(form->EditAuthUser->text().toStdString(), "admin");
    EXPECT_EQ(form->EditAuthPass->text().toStdString(), "vexto");
    EXPECT_EQ(form->EditAuthPass->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form->RadioButtonGotoPreset->isChecked());
    EXPECT_TRUE(form->CheckBoxAuthenticate->isChecked());
    EXPECT_FALSE(form->CheckBoxConnect->isChecked());
    EXPECT_TRUE(form->CheckBoxConnect->font().bold());
    EXPECT_TRUE(form->CustomCommandButtons[0]->font().bold());
    EXPECT_FALSE(form->CheckBoxMacroPlay->isEnabled());
    EXPECT_FALSE(form->ButtonMacroSave->isEnabled());
    EXPECT_FALSE(form->LabelMacroPosLabel->isEnabled());
    EXPECT_FALSE(form->ProgressBarMacroPos->isEnabled());
    EXPECT_FALSE(form->LabelPanelWWW->isEnabled());
    EXPECT_EQ(form->PageControlPortSettings->ActivePage(), form->TabSheetPortSettingsSerial);
    EXPECT_EQ(form->CustomCommandButtons[16]->text().toStdString(), "User16");
    EXPECT_EQ(form->PanelAnalyzerPreset->BevelOuter(), bvNone);
    EXPECT_EQ(form->PanelAnalyzerDeviceID->BevelOuter(), bvNone);
    EXPECT_EQ(form->PanelAnalyzerStop->BevelOuter(), bvRaised);
    EXPECT_EQ(form->PanelJoyButton->BevelInner(), bvRaised);
    EXPECT_EQ(form->PanelJoyPane->BevelOuter(), bvLowered);
    EXPECT_EQ(form->LabelProducentWebsite->text().toStdString(), "www.morwen.example");

    // QFontInfo reports the font actually matched, so this fails when Liberation Sans is not
    // installed or the matched pixel size is not 11.
    const QFontInfo font(form->EditID->font());
    EXPECT_EQ(font.family().toStdString(), "Liberation Sans");
    EXPECT_EQ(font.pixelSize(), 11);
}

// The space a push button's style leaves for its caption.
int CaptionRoom(QPushButton* button)
{
    // Builds a style option from the button and its caption, then asks the style for the contents
    // rectangle: the width left inside the frame and margins.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
}

void ExpectTextsFit(QWidget* root)
{
    // Each push button's caption must be no wider than the room that CaptionRoom reports for it.
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        const int needed = QFontMetrics(button->font()).horizontalAdvance(button->text());
        EXPECT_LE(needed, CaptionRoom(button)) << button->objectName().toStdString() << " \""
                                               << button->text().toStdString() << "\"";
    }
    for (QAbstractButton* box : root->findChildren<QAbstractButton*>()) {
        // Only check boxes and radio buttons pass this filter. Each must be as wide as its size
        // hint and at least as tall as one line of its font.
        if (qobject_cast<QCheckBox*>(box) == nullptr && qobject_cast<QRadioButton*>(box) == nullptr)
            continue;
        EXPECT_LE(box->sizeHint().width(), box->width()) << box->objectName().toStdString();
        EXPECT_LE(QFontMetrics(box->font()).height(), box->height()) << box->objectName().toStdString();
    }
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // Labels with empty text are skipped.
        if (label->text().isEmpty())
            continue;
        const QFontMetrics metrics(label->font());
        const QRect room = label->contentsRect();
        // A wrapped label must fit its wrapped height, and each space-separated word must fit a
        // line on its own, because a word wider than the line cannot be wrapped.
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(room.width()), room.height()) << label->objectName().toStdString();
            const QStringList words = label->text().split(' ');
            for (const QString& word : words)
                EXPECT_LE(metrics.horizontalAdvance(word), room.width()) << label->objectName().toStdString();
        } else {
            // A label that does not wrap must fit on one line, in both width and height.
            EXPECT_LE(metrics.horizontalAdvance(label->text()), room.width()) << label->objectName().toStdString();
            EXPECT_LE(metrics.height(), room.height()) << label->objectName().toStdString();
        }
    }
    for (TPanel* panel : root->findChildren<TPanel*>()) {
        if (panel->Caption().isEmpty())
            continue;
        // A panel's caption must fit within the panel's width less four pixels.
        EXPECT_LE(QFontMetrics(panel->font()).horizontalAdvance(panel->Caption()), panel->width() - 4)
            << panel->objectName().toStdString();
    }
}

TEST(WindowLayout, NoCaptionIsClipped)
{
    auto form = MakeWindow();
    WaitUntilShown(*form);
    // Each top page is made current, and events are processed before measuring, so the page is
    // laid out at its real size.
    for (QWidget* page : {form->TabSheetPTZDriver, form->TabSheetPelcoAnalyzer, form->TabSheetAbout, form->TabSheetGamepad}) {
        form->PageControlTop->SetActivePage(page);
        QApplication::processEvents();
        ExpectTextsFit(page);
    }
    // The bottom control is measured once; findChildren reaches the controls on all of its pages.
    ExpectTextsFit(form->PageControlBottom);

    // The captions the settings give the custom command buttons fit as well.
    for (int i = 0; i < 17; ++i) {
        // The caption is set first, because CaptionRoom reads the button's own text.
        form->CustomCommandButtons[i]->setText(form->DefaultCommandCaptions[i]);
        const int needed = QFontMetrics(form->CustomCommandButtons[i]->font()).horizontalAdvance(form->DefaultCommandCaptions[i]);
        EXPECT_LE(needed, CaptionRoom(form->CustomCommandButtons[i])) << i;
    }

    // Every tab of every page control must hold its text and must end within the control's width.
    for (TPageControl* pages : form->findChildren<TPageControl*>()) {
        QTabBar* bar = pages->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            EXPECT_LE(QFontMetrics(bar->font()).horizontalAdvance(bar->tabText(i)), bar->tabRect(i).width())
                << bar->tabText(i).toStdString();
            EXPECT_LE(bar->tabRect(i).right(), pages->width()) << bar->tabText(i).toStdString();
        }
    }
    for (QGroupBox* group : {form->GroupBoxMainDriver, form->GroupBoxMainAnalyzer}) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        // Asks the style where the group box title is drawn, using an option that carries the
        // title text.
        const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        // The row of ID buttons starts at 136 on the title's line.
        EXPECT_LT(title.right(), 136) << group->objectName().toStdString();
        // The title rectangle must also be at least as wide as its text.
        EXPECT_GE(title.width(), QFontMetrics(group->font()).horizontalAdvance(group->title()));
    }
}

} // namespace
