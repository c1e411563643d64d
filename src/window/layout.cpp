// The window as the operator sees it: every control with its name, place,
// size, text, hint, tag and initial state. Places are those of the form at
// 96 dpi, relative to the parent; the window is not scaled.

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QResizeEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include "gui/component_helpers.h"
#include "gui/glyphs.h"
#include "gui/noted_item_delegate.h"
#include "window/log_rules.h"
#include "window/maker_links.h"
#include "common/program_info.h"
#include "window/tformtarvik.h"

namespace {

// The main panel is split between the two page controls: the top one gets this height minus
// kBottomPagesHeight, and the bottom one gets the rest.
constexpr int kPanelMainHeight = 434;
// These three heights are stored as tags on the top pages, and FitToTopPage sizes the window to
// the tag of the active page; the controller page is as tall as the whole main panel.
constexpr int kDriverPageHeight = 434;
constexpr int kAnalyzerPageHeight = 363;
constexpr int kAboutPageHeight = 318;
// Shared by the line edits and the combo boxes so that every row of inputs is equally tall.
constexpr int kEditHeight = 21;
constexpr int kCheckBoxHeight = 17;
// Speed buttons and analyzer indicators are 23 pixels square on a 24-pixel grid (8, 32, 56 and so
// on), which leaves a one-pixel gap between neighbours.
constexpr int kSpeedButtonSize = 23;

// Creates a T owned by the parent, names it and gives it a fixed geometry relative to the parent;
// T must be constructible from a QWidget pointer.
template <typename T>
T* Place(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* control = new T(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// A label that sizes itself to its text, as the form's labels do.
QLabel* PlaceLabel(QWidget* parent, const char* name, int left, int top, const char* text)
{
    // adjustSize measures the text in the font the label inherits. CreateControls sets the form's
    // 11-pixel font before any control is built, so labels are sized with that font.
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLabel* PlaceRightAlignedLabel(QWidget* parent, const char* name, int left, int top, int width, const char* text)
{
    // The fixed 13-pixel height and right alignment make a value such as "-" or a number end at
    // the right edge of its slot.
    auto* label = Place<QLabel>(parent, name, left, top, width, 13);
    label->setText(QString::fromLatin1(text));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

TCheckBox* PlaceCheckBox(QWidget* parent, const char* name, int left, int top, int width, const char* text)
{
    // Every check box is kCheckBoxHeight tall; only its width varies from one call to the next.
    auto* box = Place<TCheckBox>(parent, name, left, top, width, kCheckBoxHeight);
    box->setText(QString::fromLatin1(text));
    return box;
}

// A maxLength of 0 or less keeps QLineEdit's default limit, as the remote host edit does by
// passing 0; a positive value caps typed input, for example 3 characters for the camera ID.
QLineEdit* PlaceEdit(QWidget* parent, const char* name, int left, int top, int width, int maxLength, const char* text)
{
    auto* edit = Place<QLineEdit>(parent, name, left, top, width, kEditHeight);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setText(QString::fromLatin1(text));
    return edit;
}

TButton* PlaceButton(QWidget* parent, const char* name, int left, int top, int width, int height, const QString& caption)
{
    auto* button = Place<TButton>(parent, name, left, top, width, height);
    button->setText(caption);
    return button;
}

void SetBold(QWidget* control)
{
    // The control's font is copied, changed and set back, so only the weight differs from the
    // inherited 11-pixel font.
    QFont font = control->font();
    font.setBold(true);
    control->setFont(font);
}

// The colours are set only in the Active and Inactive groups; the Disabled group keeps the style's
// grey, so a link disabled with setEnabled stops looking clickable.
void MakeLink(QLabel* label)
{
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
    // Blue while it can be clicked; a disabled link keeps the grey of
    // disabled text.
    QPalette colours = label->palette();
    colours.setColor(QPalette::Active, QPalette::WindowText, QColor(0, 0, 204));
    colours.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0, 0, 204));
    label->setPalette(colours);
}

QWidget* AddPage(TPageControl* pages, const char* name, const char* caption)
{
    // The page is created without a parent; addTab reparents it into the page control, which then
    // owns it.
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    pages->addTab(page, QString::fromLatin1(caption));
    return page;
}

// A sunken square with the centre cross, the joystick's and the analyzer's.
void BuildPane(QWidget* parent, const char* paneName, const char* boxName, const char* knobName, TPanel*& pane,
               TPaintBox*& box, TPanel*& knob)
{
    // The pane is 191 pixels square. The paint box sits inset by 2 on each side, so it is 187
    // pixels square, and the 25-pixel knob at 83 is centred, since (191 - 25) / 2 = 83.
    pane = Place<TPanel>(parent, paneName, 136, 18, 191, 191);
    pane->SetBevelOuter(bvLowered);
    pane->SetBevelInner(bvLowered);
    pane->SetColor(QApplication::palette().color(QPalette::Dark));
    box = Place<TPaintBox>(pane, boxName, 2, 2, 187, 187);
    knob = Place<TPanel>(pane, knobName, 83, 83, 25, 25);
    knob->SetBevelInner(bvRaised);
}

// One row of kSpeedButtons: the form field to fill, the object name, the position in the group
// box, the command code kept as the button's tag, an optional hint (nullptr for none) and the
// glyph.
struct TSpeedButtonPlace {
    // A pointer to a TFormTarvik member lets CreateDriverTab store each new button in its own
    // field straight from the table.
    TSpeedButton* TFormTarvik::*Member;
    const char* Name;
    int Left;
    int Top;
    TCommandCode Code;
    const char* Hint;
    TGlyph Glyph;
};

// Three rows at tops 19, 43 and 67 and five columns from left 8 to 104 in 24-pixel steps: zoom,
// focus and iris on the left, and the eight directions around Stop on the right.
const TSpeedButtonPlace kSpeedButtons[] = {
    {&TFormTarvik::SpeedButtonZoomOut, "SpeedButtonZoomOut", 8, 19, cmdZoomWide, "Zoom wide", TGlyph::ZoomOut},
    {&TFormTarvik::SpeedButtonZoomIn, "SpeedButtonZoomIn", 32, 19, cmdZoomTele, "Zoom tele", TGlyph::ZoomIn},
    {&TFormTarvik::SpeedButtonLeftUp, "SpeedButtonLeftUp", 56, 19, cmdLeftUp, nullptr, TGlyph::LeftUp},
    {&TFormTarvik::SpeedButtonUp, "SpeedButtonUp", 80, 19, cmdUp, nullptr, TGlyph::Up},
    {&TFormTarvik::SpeedButtonRightUp, "SpeedButtonRightUp", 104, 19, cmdRightUp, nullptr, TGlyph::RightUp},
    {&TFormTarvik::SpeedButtonFocusNear, "SpeedButtonFocusNear", 8, 43, cmdFocusFarBit, "Focus near", TGlyph::FocusNear},
    {&TFormTarvik::SpeedButtonFocusFar, "SpeedButtonFocusFar", 32, 43, cmdFocusNearBit, "Focus far", TGlyph::FocusFar},
    {&TFormTarvik::SpeedButtonLeft, "SpeedButtonLeft", 56, 43, cmdLeft, nullptr, TGlyph::Left},
    {&TFormTarvik::SpeedButtonStop, "SpeedButtonStop", 80, 43, cmdStop, "Stop", TGlyph::Stop},
    {&TFormTarvik::SpeedButtonRight, "SpeedButtonRight", 104, 43, cmdRight, nullptr, TGlyph::Right},
    {&TFormTarvik::SpeedButtonIrisClose, "SpeedButtonIrisClose", 8, 67, cmdIrisClose, "Iris close", TGlyph::IrisClose},
    {&TFormTarvik::SpeedButtonIrisOpen, "SpeedButtonIrisOpen", 32, 67, cmdIrisOpen, "Iris open", TGlyph::IrisOpen},
    {&TFormTarvik::SpeedButtonLeftDown, "SpeedButtonLeftDown", 56, 67, cmdLeftDown, nullptr, TGlyph::LeftDown},
    {&TFormTarvik::SpeedButtonDown, "SpeedButtonDown", 80, 67, cmdDown, nullptr, TGlyph::Down},
    {&TFormTarvik::SpeedButtonRightDown, "SpeedButtonRightDown", 104, 67, cmdRightDown, nullptr, TGlyph::RightDown},
};

// One row of kIndicators: the form fields for an indicator panel and the glyph image inside it,
// both object names, the panel's position and the glyph.
struct TIndicatorPlace {
    TPanel* TFormTarvik::*Panel;
    QLabel* TFormTarvik::*Image;
    const char* PanelName;
    const char* ImageName;
    int Left;
    int Top;
    TGlyph Glyph;
};

// The positions and glyphs repeat those of kSpeedButtons, so the analyzer shows each received
// command where the controller tab has the matching button.
const TIndicatorPlace kIndicators[] = {
    {&TFormTarvik::PanelAnalyzerZoomOut, &TFormTarvik::ImageAnalyzerZoomOut, "PanelAnalyzerZoomOut", "ImageAnalyzerZoomOut", 8, 19, TGlyph::ZoomOut},
    {&TFormTarvik::PanelAnalyzerZoomIn, &TFormTarvik::ImageZoomIn, "PanelAnalyzerZoomIn", "ImageZoomIn", 32, 19, TGlyph::ZoomIn},
    {&TFormTarvik::PanelAnalyzerLeftUp, &TFormTarvik::ImageLeftUp, "PanelAnalyzerLeftUp", "ImageLeftUp", 56, 19, TGlyph::LeftUp},
    {&TFormTarvik::PanelAnalyzerUp, &TFormTarvik::ImageUp, "PanelAnalyzerUp", "ImageUp", 80, 19, TGlyph::Up},
    {&TFormTarvik::PanelAnalyzerRightUp, &TFormTarvik::ImageRightUp, "PanelAnalyzerRightUp", "ImageRightUp", 104, 19, TGlyph::RightUp},
    {&TFormTarvik::PanelAnalyzerFocusNear, &TFormTarvik::ImageFocusNear, "PanelAnalyzerFocusNear", "ImageFocusNear", 8, 43, TGlyph::FocusNear},
    {&TFormTarvik::PanelAnalyzerFocusFar, &TFormTarvik::ImageFocusFar, "PanelAnalyzerFocusFar", "ImageFocusFar", 32, 43, TGlyph::FocusFar},
    {&TFormTarvik::PanelAnalyzerLeft, &TFormTarvik::ImageLeft, "PanelAnalyzerLeft", "ImageLeft", 56, 43, TGlyph::Left},
    {&TFormTarvik::PanelAnalyzerStop, &TFormTarvik::ImageStop, "PanelAnalyzerStop", "ImageStop", 80, 43, TGlyph::Stop},
    {&TFormTarvik::PanelAnalyzerRight, &TFormTarvik::ImageRight, "PanelAnalyzerRight", "ImageRight", 104, 43, TGlyph::Right},
    {&TFormTarvik::PanelAnalyzerIrisClose, &TFormTarvik::ImageIrisClose, "PanelAnalyzerIrisClose", "ImageIrisClose", 8, 67, TGlyph::IrisClose},
    {&TFormTarvik::PanelAnalyzerIrisOpen, &TFormTarvik::ImageIrisOpen, "PanelAnalyzerIrisOpen", "ImageIrisOpen", 32, 67, TGlyph::IrisOpen},
    {&TFormTarvik::PanelAnalyzerLeftDown, &TFormTarvik::ImageLeftDown, "PanelAnalyzerLeftDown", "ImageLeftDown", 56, 67, TGlyph::LeftDown},
    {&TFormTarvik::PanelAnalyzerDown, &TFormTarvik::ImageDown, "PanelAnalyzerDown", "ImageDown", 80, 67, TGlyph::Down},
    {&TFormTarvik::PanelAnalyzerRightDown, &TFormTarvik::ImageRightDown, "PanelAnalyzerRightDown", "ImageRightDown", 104, 67, TGlyph::RightDown},
};

} // namespace

// The form's font is set first so that every control built later inherits it. Both page controls
// and their pages are created before the tab builders, because those builders place their controls
// on the TabSheet fields. The timers are created last.
void TFormTarvik::CreateControls()
{
    // The style hint lets the font fall back to another sans-serif face if the named one is
    // missing; the pixel size stays fixed because the layout uses unscaled 96-dpi places.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);
    setAutoFillBackground(true);

    PanelMain = Place<TPanel>(this, "PanelMain", 0, 0, kClientWidth, kPanelMainHeight);
    PanelMain->SetBevelOuter(bvNone);

    // The top pages get the main panel height minus kBottomPagesHeight; AlignMainPanel resizes
    // them later whenever the window height changes.
    PageControlTop = Place<TPageControl>(PanelMain, "PageControlTop", 0, 0, kClientWidth, kPanelMainHeight - kBottomPagesHeight);
    TabSheetPTZDriver = AddPage(PageControlTop, "TabSheetPTZDriver", "Controller");
    // The tag holds the window height FitToTopPage applies when this page becomes active.
    SetTag(TabSheetPTZDriver, kDriverPageHeight);
    TabSheetPelcoAnalyzer = AddPage(PageControlTop, "TabSheetPelcoAnalyzer", "Analyzer");
    SetTag(TabSheetPelcoAnalyzer, kAnalyzerPageHeight);
    TabSheetAbout = AddPage(PageControlTop, "TabSheetAbout", "About");
    SetTag(TabSheetAbout, kAboutPageHeight);

    // The bottom page control starts where the top one ends and is kBottomPagesHeight tall.
    PageControlBottom = Place<TPageControl>(PanelMain, "PageControlBottom", 0, kPanelMainHeight - kBottomPagesHeight,
                                            kClientWidth, kBottomPagesHeight);
    TabSheetMessages = AddPage(PageControlBottom, "TabSheetMessages", "Messages");
    TabSheetSettings = AddPage(PageControlBottom, "TabSheetSettings", "Port settings");
    TabSheetMacros = AddPage(PageControlBottom, "TabSheetMacros", "Macros");
    TabSheetServer = AddPage(PageControlBottom, "TabSheetServer", "HTTP server");

    CreateDriverTab();
    CreateAnalyzerTab();
    CreateAboutTab();
    CreateGamepadTab();
    CreateMqttTab();
    CreateMessagesTab();
    CreatePortSettingsTab();
    CreateMacrosTab();
    CreateServerTab();
    CreateTimers();

    // The form opens on the controller page above and the port settings page below.
    PageControlTop->SetActivePage(TabSheetPTZDriver);
    PageControlBottom->SetActivePage(TabSheetSettings);
}

void TFormTarvik::CreateDriverTab()
{
    // The analyzer tab's group box has the same size and place, so switching between the two tabs
    // does not move the frame.
    GroupBoxMainDriver = Place<QGroupBox>(TabSheetPTZDriver, "GroupBoxMainDriver", 2, 2, 332, 286);
    GroupBoxMainDriver->setTitle(QStringLiteral("Tarvik:"));
    QWidget* box = GroupBoxMainDriver;

    // Each button shows its glyph as an icon, and its tag carries the command code that the press
    // handler later reads back with TagOf.
    for (const TSpeedButtonPlace& place : kSpeedButtons) {
        auto* button = Place<TSpeedButton>(box, place.Name, place.Left, place.Top, kSpeedButtonSize, kSpeedButtonSize);
        button->setIcon(QIcon(DrawGlyph(place.Glyph)));
        button->setIconSize(QSize(kGlyphSize, kGlyphSize));
        SetTag(button, place.Code);
        if (place.Hint != nullptr)
            button->setToolTip(QString::fromLatin1(place.Hint));
        // Stores the button in the form field named in its table row, for example
        // SpeedButtonZoomOut.
        this->*place.Member = button;
    }

    LabelPresets = PlaceLabel(box, "LabelPresets", 8, 92, "Presets:");
    // Fifteen preset buttons in five columns and three rows on a 24-pixel grid; n = 7 gives column
    // 1 and row 1, so left 32 and top 131. The tag n is the preset number the click sends.
    for (int n = 1; n <= 15; ++n) {
        const QByteArray name = "ButtonPreset" + QByteArray::number(n);
        auto* button = PlaceButton(box, name.constData(), 8 + 24 * ((n - 1) % 5), 107 + 24 * ((n - 1) / 5), 23, 23,
                                   QString::number(n));
        SetTag(button, n);
    }
    // The edit allows 3 characters and starts at "16" to match the caption and tag of the button
    // beside it; after that, EditCustomPresetNChange keeps the two in step.
    EditCustomPresetN = PlaceEdit(box, "EditCustomPresetN", 8, 179, 35, 3, "16");
    ButtonCustomPresetN = PlaceButton(box, "ButtonCustomPresetN", 44, 179, 35, 22, QStringLiteral("16"));
    SetTag(ButtonCustomPresetN, 16);

    // The three radio buttons share one parent and are auto-exclusive, so checking one unchecks
    // the others; Goto starts checked.
    RadioButtonGotoPreset = Place<QRadioButton>(box, "RadioButtonGotoPreset", 8, 205, 60, kCheckBoxHeight);
    RadioButtonGotoPreset->setText(QStringLiteral("Goto"));
    RadioButtonGotoPreset->setChecked(true);
    RadioButtonSetPreset = Place<QRadioButton>(box, "RadioButtonSetPreset", 8, 221, 60, kCheckBoxHeight);
    RadioButtonSetPreset->setText(QStringLiteral("Set"));
    RadioButtonClearPreset = Place<QRadioButton>(box, "RadioButtonClearPreset", 8, 237, 60, kCheckBoxHeight);
    RadioButtonClearPreset->setText(QStringLiteral("Clear"));

    LabelID = PlaceLabel(box, "LabelID", 67, 210, "ID:");
    // The camera ID edit allows 3 characters and starts at 1.
    EditID = PlaceEdit(box, "EditID", 102, 206, 25, 3, "1");
    EditID->setToolTip(QStringLiteral("Camera ID"));
    LabelSpeed = PlaceLabel(box, "LabelSpeed", 67, 234, "Speed:");
    // The speed edit also allows 3 characters; its starting text is "255".
    EditSpeed = PlaceEdit(box, "EditSpeed", 102, 230, 25, 3, "255");
    EditSpeed->setToolTip(QStringLiteral("Move speed"));

    // Ten ID buttons run along the title row at 19-pixel steps: n = 10 sits at left 307 and ends
    // at 326, inside the 332-pixel box. The caption is what a click copies into EditID.
    for (int n = 1; n <= 10; ++n) {
        const QByteArray name = "ButtonChangeID" + QByteArray::number(n);
        auto* button = PlaceButton(box, name.constData(), 136 + 19 * (n - 1), 0, 19, 17, QString::number(n));
        button->setToolTip(QStringLiteral("Change ID"));
    }

    // Custom command 0 is the bold "Menu" button beside the custom preset. The others fill four
    // columns at 48-pixel steps from left 136 and top 210 in 18-pixel rows; n = 5 lands at (136,
    // 228).
    auto* menu = PlaceButton(box, "ButtonCustomCommand0", 80, 179, 47, 22, QStringLiteral("Menu"));
    SetBold(menu);
    menu->setToolTip(QStringLiteral("Click right mouse button to change function"));
    for (int n = 1; n < kCustomCommandCount; ++n) {
        const QByteArray name = "ButtonCustomCommand" + QByteArray::number(n);
        auto* button = PlaceButton(box, name.constData(), 136 + 48 * ((n - 1) % 4), 210 + 18 * ((n - 1) / 4), 47, 17,
                                   QStringLiteral("User%1").arg(n));
        button->setToolTip(QStringLiteral("Click right mouse button to change function"));
    }

    // The joystick pane is drawn by BuildPane; the knob gets a pointing-hand cursor to show it can
    // be dragged.
    BuildPane(box, "PanelJoyPane", "PaintBoxJoyPane", "PanelJoyButton", PanelJoyPane, PaintBoxJoyPane, PanelJoyButton);
    PanelJoyButton->setCursor(Qt::PointingHandCursor);

    // The operator's input handlers check this box before they send anything.
    CheckBoxConnect = PlaceCheckBox(box, "CheckBoxConnect", 8, 262, 121, "Connect");
    SetBold(CheckBoxConnect);
    CheckBoxConnect->setToolTip(QStringLiteral("Port connect"));

    // The title's line is free after the title, as on the analyzer tab,
    // where the bus monitor's link stands at the same place.
    LabelVideo = Place<TLabel>(box, "LabelVideo", 84, 1, 48, 14);
    LabelVideo->setText(QStringLiteral("Video..."));
    LabelVideo->setAlignment(Qt::AlignCenter);
    MakeLink(LabelVideo);
    // The filled background hides the group box frame line that runs along the title row behind
    // the label.
    LabelVideo->setAutoFillBackground(true);
    LabelVideo->setToolTip(QStringLiteral("Live video of the device in the ID box; drag, wheel and click to steer"));
}

void TFormTarvik::CreateAnalyzerTab()
{
    // Built in the same place and size as the controller's group box, so the two tabs line up.
    GroupBoxMainAnalyzer = Place<QGroupBox>(TabSheetPelcoAnalyzer, "GroupBoxMainAnalyzer", 2, 2, 332, 286);
    GroupBoxMainAnalyzer->setTitle(QStringLiteral("Pelco Analyzer:"));
    QWidget* box = GroupBoxMainAnalyzer;

    BuildPane(box, "PanelAnalyzerPane", "PaintBoxAnalyzerPane", "PanelAnalyzerButton", PanelAnalyzerPane,
              PaintBoxAnalyzerPane, PanelAnalyzerButton);
    SetBold(PanelAnalyzerButton);

    // Ten ID panels sit where the controller tab has its ID buttons; they show captions only and
    // are not clickable.
    for (int n = 1; n <= 10; ++n) {
        const QByteArray name = "PanelAnalyzerID" + QByteArray::number(n);
        auto* panel = Place<TPanel>(box, name.constData(), 136 + 19 * (n - 1), 0, 19, 17);
        panel->SetCaption(QString::number(n));
    }

    // Each indicator is a 23-pixel panel holding the glyph image inset by 1 pixel; the translucent
    // background lets the panel's own colour show around the glyph.
    for (const TIndicatorPlace& place : kIndicators) {
        auto* panel = Place<TPanel>(box, place.PanelName, place.Left, place.Top, kSpeedButtonSize, kSpeedButtonSize);
        auto* image = Place<QLabel>(panel, place.ImageName, 1, 1, kGlyphSize, kGlyphSize);
        image->setPixmap(DrawGlyph(place.Glyph));
        image->setAttribute(Qt::WA_TranslucentBackground);
        this->*place.Panel = panel;
        this->*place.Image = image;
    }

    // The preset row is 119 pixels wide, with "Presets:" on the left and a right-aligned value in
    // its last 39 pixels, starting at 119 - 39 = 80.
    PanelAnalyzerPreset = Place<TPanel>(box, "PanelAnalyzerPreset", 8, 92, 119, 13);
    PanelAnalyzerPreset->SetBevelOuter(bvNone);
    LabelAnalyzerPreset = PlaceLabel(PanelAnalyzerPreset, "LabelAnalyzerPreset", 0, 0, "Presets:");
    LabelAnalyzerPresetNo = PlaceRightAlignedLabel(PanelAnalyzerPreset, "LabelAnalyzerPresetNo", 119 - 39, 0, 39, "-");

    // Goto, Set and Clear are 39 pixels wide at 40-pixel steps, so they span 8 to 127, the same
    // width as the preset grid on the controller tab.
    PanelAnalyzerPresetGoto = Place<TPanel>(box, "PanelAnalyzerPresetGoto", 8, 107, 39, 23);
    PanelAnalyzerPresetGoto->SetCaption(QStringLiteral("Goto"));
    PanelAnalyzerPresetSet = Place<TPanel>(box, "PanelAnalyzerPresetSet", 48, 107, 39, 23);
    PanelAnalyzerPresetSet->SetCaption(QStringLiteral("Set"));
    PanelAnalyzerPresetClear = Place<TPanel>(box, "PanelAnalyzerPresetClear", 88, 107, 39, 23);
    PanelAnalyzerPresetClear->SetCaption(QStringLiteral("Clear"));

    // Laid out the same way as the preset row: a label on the left and a right-aligned ID value in
    // the last 39 pixels.
    PanelAnalyzerDeviceID = Place<TPanel>(box, "PanelAnalyzerDeviceID", 8, 138, 119, 13);
    PanelAnalyzerDeviceID->SetBevelOuter(bvNone);
    LabelAnalyzerID = PlaceLabel(PanelAnalyzerDeviceID, "LabelAnalyzerID", 0, 0, "ID:");
    LabelAnalyzerIDNo = PlaceRightAlignedLabel(PanelAnalyzerDeviceID, "LabelAnalyzerIDNo", 119 - 39, 0, 39, "-");

    // Two half-width panels for the protocol names sit above one full-width panel for frames that
    // match neither.
    PanelFramePelcoD = Place<TPanel>(box, "PanelFramePelcoD", 8, 159, 59, 23);
    PanelFramePelcoD->SetCaption(QStringLiteral("Pelco D"));
    PanelFramePelcoP = Place<TPanel>(box, "PanelFramePelcoP", 68, 159, 59, 23);
    PanelFramePelcoP->SetCaption(QStringLiteral("Pelco P"));
    PanelFrameNotRecognized = Place<TPanel>(box, "PanelFrameNotRecognized", 8, 186, 119, 23);
    PanelFrameNotRecognized->SetCaption(QStringLiteral("Other data frame"));

    // The tab's one free place: the title's line between the title and the
    // ID panels. Its background covers the frame line running behind it.
    LabelBusMonitor = Place<TLabel>(box, "LabelBusMonitor", 84, 1, 48, 14);
    LabelBusMonitor->setText(QStringLiteral("Monitor..."));
    LabelBusMonitor->setAlignment(Qt::AlignCenter);
    MakeLink(LabelBusMonitor);
    LabelBusMonitor->setAutoFillBackground(true);
    LabelBusMonitor->setToolTip(QStringLiteral("Bus monitor: every frame sent and received, and where a dome points"));
}

void TFormTarvik::CreateAboutTab()
{
    // Unlike the other tabs, the About page uses layouts, so its white panel fills the page
    // whatever height the window has.
    auto* pageLayout = new QVBoxLayout(TabSheetAbout);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    PanelAbout = new TPanel(TabSheetAbout);
    PanelAbout->setObjectName(QStringLiteral("PanelAbout"));
    PanelAbout->SetBevelOuter(bvNone);
    PanelAbout->SetColor(Qt::white);
    pageLayout->addWidget(PanelAbout);

    auto* column = new QVBoxLayout(PanelAbout);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The title is followed by the version printed with one decimal place.
    LabelAboutTitle = new QLabel(QString::asprintf("%s %.1f", kApplicationTitle, ProgramVersion), PanelAbout);
    LabelAboutTitle->setObjectName(QStringLiteral("LabelAboutTitle"));
    // The fixed height and bottom alignment set the title just above the logo.
    LabelAboutTitle->setFixedHeight(49);
    LabelAboutTitle->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    SetBold(LabelAboutTitle);
    column->addWidget(LabelAboutTitle);

    ImageAboutLogoMorwen = new QLabel(PanelAbout);
    ImageAboutLogoMorwen->setObjectName(QStringLiteral("ImageAboutLogoMorwen"));
    ImageAboutLogoMorwen->setPixmap(DrawMakerLogo(QSize(180, 100)));
    ImageAboutLogoMorwen->setAlignment(Qt::AlignCenter);
    ImageAboutLogoMorwen->setMinimumSize(0, 0);
    // The zero minimum size and the Ignored size policy let the layout make the logo label smaller
    // than its pixmap; stretch factor 1 gives the logo all the spare height, so the rows below
    // keep their fixed heights.
    ImageAboutLogoMorwen->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    column->addWidget(ImageAboutLogoMorwen, 1);

    // Builds a clickable, word-wrapped link label with a fixed height and appends it to the
    // column; the order of the calls sets the order of the rows.
    auto addLink = [&](TLabel*& label, const char* name, const QString& text, int height) {
        label = new TLabel(PanelAbout);
        label->setObjectName(QString::fromLatin1(name));
        label->setText(text);
        label->setFixedHeight(height);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        MakeLink(label);
        column->addWidget(label);
    };
    addLink(LabelProducentWebsite, "LabelProducentWebsite", QString::fromLatin1(kMakerWebSiteHost), 20);

    LabelCMorwenYear = new QLabel(QStringLiteral("\u00A9 %1 MORWEN").arg(ProgramYear), PanelAbout);
    LabelCMorwenYear->setObjectName(QStringLiteral("LabelCMorwenYear"));
    LabelCMorwenYear->setFixedHeight(30);
    LabelCMorwenYear->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(LabelCMorwenYear);

    addLink(LabelCheckVersion, "LabelCheckVersion", QStringLiteral("Check version"), 30);
    addLink(LabelAboutWebsite, "LabelAboutWebsite", QStringLiteral("Description of functionality"), 30);
}

void TFormTarvik::CreateMessagesTab()
{
    auto* pageLayout = new QVBoxLayout(TabSheetMessages);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    Memo = new TMemo(TabSheetMessages);
    Memo->setObjectName(QStringLiteral("Memo"));
    // The memo fills the Messages page through the layout; kMemoLineLimit caps how many lines it
    // keeps.
    Memo->SetLineLimit(kMemoLineLimit);
    pageLayout->addWidget(Memo);
}

void TFormTarvik::CreatePortSettingsTab()
{
    QWidget* page = TabSheetSettings;
    LabelProtocol = PlaceLabel(page, "LabelProtocol", 4, 8, "Protocol:");
    // The protocol list starts on Pelco-D.
    ComboBoxProtocol = Place<TComboBox>(page, "ComboBoxProtocol", 60, 4, 73, kEditHeight);
    ComboBoxProtocol->addItems({QStringLiteral("Pelco-D"), QStringLiteral("Pelco-P")});
    ComboBoxProtocol->setCurrentIndex(0);
    ComboBoxProtocol->setToolTip(QStringLiteral("Protocol select"));
    CheckBoxShowCmd = PlaceCheckBox(page, "CheckBoxShowCmd", 4, 36, 129, "Show commands");
    CheckBoxShowCmd->setToolTip(QStringLiteral("Show commands code"));
    CheckBoxDoubleStopCmd = PlaceCheckBox(page, "CheckBoxDoubleStopCmd", 4, 60, 129, "Double STOP");
    CheckBoxDoubleStopCmd->setToolTip(QStringLiteral("Sending STOP commands twice"));

    // A nested page control switches between the serial and the TCP/IP settings inside the port
    // settings page.
    PageControlPortSettings = Place<TPageControl>(page, "PageControlPortSettings", 140, 0, 195, 87);
    TabSheetPortSettingsSerial = AddPage(PageControlPortSettings, "TabSheetPortSettingsSerial", "Serial port");
    TabSheetPortSettingsTCP = AddPage(PageControlPortSettings, "TabSheetPortSettingsTCP", "TCP/IP port");

    QWidget* serial = TabSheetPortSettingsSerial;
    LabelPort = PlaceRightAlignedLabel(serial, "LabelPort", 0, 9, 69, "Port:");
    ComboBoxPort = Place<TComboBox>(serial, "ComboBoxPort", 72, 5, 112, kEditHeight);
    // Editable with NoInsert: the operator can type a port name that is not in the list, but the
    // typed name is not added as a new item.
    ComboBoxPort->setEditable(true);
    ComboBoxPort->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxPort->setMaxVisibleItems(16);
    ComboBoxPort->setToolTip(QStringLiteral("Port"));
    // Stable names come with the device they lead to and the adapter's name.
    ComboBoxPort->setItemDelegate(new TNotedItemDelegate(ComboBoxPort));
    LabelBaudrate = PlaceLabel(serial, "LabelBaudrate", 0, 38, "Baudrate:");
    ComboBoxSpeed = Place<TComboBox>(serial, "ComboBoxSpeed", 72, 33, 112, kEditHeight);
    for (const char* rate : {"1200", "2400", "4800", "7200", "9600", "14400", "19200", "28800", "38400", "56000", "57600",
                             "115200", "230400", "460800", "921600"})
        ComboBoxSpeed->addItem(QString::fromLatin1(rate));
    // An index of -1 leaves the baud rate list showing no selection until something chooses a
    // rate.
    ComboBoxSpeed->setCurrentIndex(-1);
    ComboBoxSpeed->setMaxVisibleItems(16);
    ComboBoxSpeed->setToolTip(QStringLiteral("Baudrate"));

    QWidget* tcp = TabSheetPortSettingsTCP;
    LabelRemoteHost = PlaceLabel(tcp, "LabelRemoteHost", 0, 9, "Remote host:");
    EditRemoteHost = PlaceEdit(tcp, "EditRemoteHost", 72, 5, 112, 0, "");
    EditRemoteHost->setToolTip(QStringLiteral("Remote host address (domain or IP)"));
    LabelRemotePort = PlaceLabel(tcp, "LabelRemotePort", 0, 38, "Port:");
    // Five characters are enough for any port up to 65535; the up and down arrow keys clamp the
    // value to 0..65535.
    EditRemotePort = PlaceEdit(tcp, "EditRemotePort", 72, 33, 112, 5, "80");
    EditRemotePort->setToolTip(QStringLiteral("Remote host TCP/IP port"));

    PageControlPortSettings->SetActivePage(TabSheetPortSettingsSerial);
}

void TFormTarvik::CreateMacrosTab()
{
    QWidget* page = TabSheetMacros;
    CheckBoxMacroPlay = PlaceCheckBox(page, "CheckBoxMacroPlay", 8, 8, 117, "Play macro");
    // Play macro and Save start disabled; only recording and loading are offered at first.
    CheckBoxMacroPlay->setEnabled(false);
    CheckBoxMacroLoop = PlaceCheckBox(page, "CheckBoxMacroLoop", 128, 8, 61, "Loop");
    CheckBoxMacroRecord = PlaceCheckBox(page, "CheckBoxMacroRecord", 8, 28, 117, "Record macro");
    ButtonMacroLoad = PlaceButton(page, "ButtonMacroLoad", 192, 6, 65, 21, QStringLiteral("Load..."));
    ButtonMacroSave = PlaceButton(page, "ButtonMacroSave", 264, 6, 65, 21, QStringLiteral("Save..."));
    ButtonMacroSave->setEnabled(false);
    LabelMacroLengthLabel = PlaceLabel(page, "LabelMacroLengthLabel", 192, 32, "Macro length:");
    LabelMacroLength = PlaceRightAlignedLabel(page, "LabelMacroLength", 272, 32, 57, "-");
    LabelMacroLengthTimeLabel = PlaceLabel(page, "LabelMacroLengthTimeLabel", 192, 48, "Macro time:");
    LabelMacroLengthTime = PlaceRightAlignedLabel(page, "LabelMacroLengthTime", 272, 48, 57, "-");
    LabelMacroPosLabel = PlaceLabel(page, "LabelMacroPosLabel", 8, 52, "Progress:");
    LabelMacroPosLabel->setEnabled(false);
    ProgressBarMacroPos = Place<QProgressBar>(page, "ProgressBarMacroPos", 8, 68, 321, 13);
    // Progress is shown as a percentage from 0 to 100, with no text drawn.
    ProgressBarMacroPos->setRange(0, 100);
    ProgressBarMacroPos->setValue(0);
    ProgressBarMacroPos->setTextVisible(false);
    ProgressBarMacroPos->setEnabled(false);
}

void TFormTarvik::CreateServerTab()
{
    QWidget* page = TabSheetServer;
    LabelLocalAddress = PlaceLabel(page, "LabelLocalAddress", 8, 4, "Local server address:");
    ComboBoxLocalAddress = Place<TComboBox>(page, "ComboBoxLocalAddress", 8, 20, 144, kEditHeight);
    ComboBoxLocalAddress->setMaxVisibleItems(32);
    LabelLocalPort = PlaceLabel(page, "LabelLocalPort", 160, 4, "Port:");
    // The local port edit allows 5 characters, like the remote port edit, and starts at 80.
    EditLocalPort = PlaceEdit(page, "EditLocalPort", 160, 20, 49, 5, "80");
    CheckBoxServer = PlaceCheckBox(page, "CheckBoxServer", 8, 46, 125, "Active");
    CheckBoxAuthenticate = PlaceCheckBox(page, "CheckBoxAuthenticate", 8, 64, 125, "Web Authentication");
    // Web authentication starts switched on, and the user and password edits below allow up to 32
    // characters each.
    CheckBoxAuthenticate->setChecked(true);
    LabelPanelWWW = Place<TLabel>(page, "LabelPanelWWW", 161, 46, 50, 34);
    LabelPanelWWW->setText(QStringLiteral("WWW Panel"));
    LabelPanelWWW->setAlignment(Qt::AlignCenter);
    LabelPanelWWW->setWordWrap(true);
    MakeLink(LabelPanelWWW);
    // The WWW Panel link starts disabled, so it shows the grey of disabled text rather than link
    // blue.
    LabelPanelWWW->setEnabled(false);
    LabelAuthUser = PlaceLabel(page, "LabelAuthUser", 222, 4, "User:");
    EditAuthUser = PlaceEdit(page, "EditAuthUser", 222, 20, 107, 32, "admin");
    LabelAuthPass = PlaceLabel(page, "LabelAuthPass", 222, 44, "Password:");
    EditAuthPass = PlaceEdit(page, "EditAuthPass", 222, 60, 107, 32, "vexto");
    EditAuthPass->setEchoMode(QLineEdit::Password);
    // The style's own mask is a dot; the form shows a "*" for each character.
    EditAuthPass->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    // The HTTPS link sits between the check box column and the WWW Panel label.
    LabelHTTPS = Place<TLabel>(page, "LabelHTTPS", 84, 47, 46, 14);
    LabelHTTPS->setText(QStringLiteral("HTTPS..."));
    LabelHTTPS->setToolTip(QStringLiteral("HTTPS and the host names the web panel answers to"));
    MakeLink(LabelHTTPS);
}

void TFormTarvik::CreateTimers()
{
    // Each timer is owned by the form and is created stopped, with its interval and precision
    // already set.
    auto makeTimer = [this](const char* name, int intervalMs, Qt::TimerType type) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QString::fromLatin1(name));
        timer->setInterval(intervalMs);
        timer->setTimerType(type);
        return timer;
    };
    // With a 1 ms precise interval, this timer first fires right after the event loop starts, once
    // the window has been built.
    TimerLoadSettings = makeTimer("TimerLoadSettings", 1, Qt::PreciseTimer);
    TimerMemoCleaner = makeTimer("TimerMemoCleaner", 10000, Qt::CoarseTimer);
    TimerAnalyzerButtonsDisabler = makeTimer("TimerAnalyzerButtonsDisabler", 50, Qt::CoarseTimer);
    TimerMacroPlayingTime = makeTimer("TimerMacroPlayingTime", 200, Qt::CoarseTimer);
    TimerDisconnectWarningColorRemover = makeTimer("TimerDisconnectWarningColorRemover", 2000, Qt::CoarseTimer);

    // Only these two timers are started here; the other three stay stopped until other code starts
    // them.
    TimerLoadSettings->start();
    TimerMemoCleaner->start();
}

void TFormTarvik::BindHandlers()
{
    // BindHandlers must run after CreateControls, because every sender it connects is a pointer
    // that CreateControls fills; a connect call with a null sender makes no connection.
    connect(TimerLoadSettings, &QTimer::timeout, this, &TFormTarvik::TimerLoadSettingsTimer);
    connect(TimerMemoCleaner, &QTimer::timeout, this, &TFormTarvik::TimerMemoCleanerTimer);
    connect(TimerDisconnectWarningColorRemover, &QTimer::timeout, this,
            &TFormTarvik::TimerDisconnectWarningColorRemoverTimer);

    // The geometry follows every top page change, from the operator or from code.
    connect(PageControlTop, &QTabWidget::currentChanged, this, &TFormTarvik::FitToTopPage);
    // The bottom page control reports page changes through its own Change signal, not through
    // QTabWidget::currentChanged.
    connect(PageControlBottom, &TPageControl::Change, this, &TFormTarvik::PageControlBottomChange);

    connect(LabelProducentWebsite, &TLabel::Click, this, &TFormTarvik::LabelProducentWebsiteClick);
    connect(LabelCheckVersion, &TLabel::Click, this, &TFormTarvik::LabelCheckVersionClick);
    connect(LabelAboutWebsite, &TLabel::Click, this, &TFormTarvik::LabelAboutWebsiteClick);
}

void TFormTarvik::FitToTopPage()
{
    // For example, the analyzer page carries a tag of 363, so the window becomes 363 pixels tall;
    // the About page hides the bottom pages and sets the height to 318.
    QWidget* page = PageControlTop->ActivePage();
    PageControlBottom->setHidden(page == TabSheetAbout);
    setFixedSize(kClientWidth, TagOf(page));
    // AlignMainPanel is called explicitly because setFixedSize produces no resize event when the
    // height stays the same, while the visibility of the bottom pages may still have changed.
    AlignMainPanel();
}

void TFormTarvik::AlignMainPanel()
{
    // The top page control takes the whole height minus the bottom pages, or the whole height when
    // they are hidden. At 434 pixels with the bottom pages shown, it gets 434 -
    // kBottomPagesHeight; on About at 318, it gets all 318.
    const int clientHeight = height();
    const int bottomHeight = PageControlBottom->isHidden() ? 0 : kBottomPagesHeight;
    PanelMain->setGeometry(0, 0, kClientWidth, clientHeight);
    PageControlTop->setGeometry(0, 0, kClientWidth, clientHeight - bottomHeight);
    // The bottom page control is placed at the bottom edge even while it is hidden, so it is
    // already in position when it is shown again.
    PageControlBottom->setGeometry(0, clientHeight - kBottomPagesHeight, kClientWidth, kBottomPagesHeight);
}

void TFormTarvik::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first; then the panels are realigned to the new height, whether the
    // resize came from setFixedSize or from elsewhere.
    QWidget::resizeEvent(event);
    AlignMainPanel();
}
