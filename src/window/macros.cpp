// Macros: every write of the send path recorded with the time before it,
// replayed once or in a loop, kept in ".macro" files.

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "common/macro_step.h"
#include "common/settings_path.h"
#include "common/tick.h"
#include "window/tformtarvik.h"
#include "protocol/frame_decoder.h"
#include "transport/system_error.h"

namespace {

constexpr const char* kMacroExtension = ".macro";
constexpr uint64_t kMsPerHour = 3'600'000;
constexpr uint64_t kMsPerDay = 24 * kMsPerHour;

QString MacroFileFilter()
{
    return QStringLiteral("Macros of %1 (*%2);;All files (*)")
        .arg(QApplication::applicationName(), QString::fromLatin1(kMacroExtension));
}

// Qt timers and progress bars count in int; a hand-edited delay of weeks is
// cut to the longest they take.
int ClampToInt(uint64_t value)
{
    return static_cast<int>(std::min<uint64_t>(value, INT_MAX));
}

QString FileErrorText(const char* what, const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot %1 file \"%2\". %3.").arg(QString::fromLatin1(what), path, reason);
}

QString SystemErrorText(int code)
{
    return QString::fromLocal8Bit(GetSystemErrorText(code, "System error %i"));
}

// The whole file as 8-bit text; false with the reason when it cannot be read
// or is no text.
bool ReadMacroFile(const QString& path, std::string& text, QString& reason)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        // A folder, a pipe or a device: reading it would fail or never end.
        reason = info.isDir() ? SystemErrorText(EISDIR) : QStringLiteral("Not a regular file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return false;
    }
    if (file.size() > kMaxMacroFileBytes) {
        reason = SystemErrorText(EFBIG);
        return false;
    }
    const QByteArray bytes = file.read(kMaxMacroFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return false;
    }
    if (bytes.size() > kMaxMacroFileBytes) {
        reason = SystemErrorText(EFBIG);
        return false;
    }
    // Steps are text; a NUL byte means some other file was chosen (under
    // "All files"), whose bytes would go to the line as garbage frames.
    if (bytes.contains('\0')) {
        reason = QStringLiteral("Not a text file");
        return false;
    }
    text.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

} // namespace

void TFormTarvik::BindMacroHandlers()
{
    // The settings load replaces it with the file chosen last.
    MacroFileName = QFile::decodeName(DefaultMacroFile(CurrentSettingsPlace()).c_str());

    connect(CheckBoxMacroRecord, &QCheckBox::toggled, this, &TFormTarvik::CheckBoxMacroRecordClick);
    connect(CheckBoxMacroPlay, &QCheckBox::toggled, this, &TFormTarvik::CheckBoxMacroPlayClick);
    connect(ButtonMacroLoad, &QPushButton::clicked, this, &TFormTarvik::ButtonMacroLoadClick);
    connect(ButtonMacroSave, &QPushButton::clicked, this, &TFormTarvik::ButtonMacroSaveClick);
    connect(TimerMacroPlayingTime, &QTimer::timeout, this, &TFormTarvik::TimerMacroPlayingTimeTimer);
}

void TFormTarvik::CheckBoxMacroRecordClick()
{
    if (CheckBoxMacroRecord->isChecked()) {
        CheckBoxMacroPlay->setEnabled(false);
        CheckBoxMacroLoop->setEnabled(false);
        ButtonMacroLoad->setEnabled(false);
        ButtonMacroSave->setEnabled(false);
        // A macro is recorded by driving, which is done on the Controller tab.
        PageControlTop->SetActivePage(TabSheetPTZDriver);
        PageControlTopChange();
        Station.SetRecording(true);
        return;
    }
    Station.SetRecording(false);
    EnableMacroUse();
    ButtonMacroLoad->setEnabled(true);
}

void TFormTarvik::MacroListChange()
{
    if (MacroList.empty()) {
        LabelMacroLength->setText(QStringLiteral("-"));
        ShowMacroTime(0);
        return;
    }
    LabelMacroLength->setText(QString::number(MacroList.size()));
    ShowMacroTime(Station.RecordedSpan());
}

void TFormTarvik::EnableMacroUse()
{
    const bool haveSteps = !MacroList.empty();
    CheckBoxMacroPlay->setEnabled(haveSteps);
    CheckBoxMacroLoop->setEnabled(haveSteps);
    ButtonMacroSave->setEnabled(haveSteps);
}

void TFormTarvik::ShowMacroTime(uint64_t milliseconds)
{
    // The label shows the hours of a day; a macro of days keeps the hour
    // format rather than falling back to minutes at each whole day.
    const uint64_t shown = milliseconds >= kMsPerDay ? milliseconds % kMsPerDay + kMsPerDay : milliseconds;
    LabelMacroLengthTime->setText(QString::fromStdString(MacroTimeText(static_cast<uint32_t>(shown))));
}

void TFormTarvik::CheckBoxMacroPlayClick()
{
    const bool playing = CheckBoxMacroPlay->isChecked();
    // The engine tells of a change; a click that changes nothing there
    // still sets the controls.
    if (Station.IsPlaying() == playing)
        ShowMacroPlaying(playing);
    else
        Station.SetPlaying(playing);
}

void TFormTarvik::ShowMacroPlaying(bool playing)
{
    {
        const QSignalBlocker quiet(CheckBoxMacroPlay);
        CheckBoxMacroPlay->setChecked(playing);
    }
    ProgressBarMacroPos->setValue(0);
    ButtonMacroLoad->setEnabled(!playing);
    ButtonMacroSave->setEnabled(!playing);
    CheckBoxMacroRecord->setEnabled(!playing);
    LabelMacroPosLabel->setEnabled(playing);
    ProgressBarMacroPos->setEnabled(playing);
    if (playing) {
        ProgressBarMacroPos->setMaximum(ClampToInt(MacroDuration()));
        TimerMacroPlayingTime->start();
    } else {
        TimerMacroPlayingTime->stop();
    }
}

void TFormTarvik::TimerMacroPlayingTimeTimer()
{
    ProgressBarMacroPos->setValue(std::min(ClampToInt(Station.PlayedFor()), ProgressBarMacroPos->maximum()));
}

void TFormTarvik::ShowMacroStep(std::span<const uint8_t> bytes)
{
    if (PageControlTop->ActivePage() != TabSheetPelcoAnalyzer)
        return;
    if (bytes.size() == kPelcoDFrameLength && bytes[0] == kPelcoDStartByte)
        ShowFrameAnalysis(AnalyzeFrame(TProtocol::PelcoD, bytes));
    else if (bytes.size() == kPelcoPFrameLength && bytes[0] == kPelcoPStartByte)
        ShowFrameAnalysis(AnalyzeFrame(TProtocol::PelcoP, bytes));
    else
        HighlightPanel(PanelFrameNotRecognized, true);
}

TDesktop::TFileDialogOptions TFormTarvik::MacroFileDialogOptions() const
{
    TDesktop::TFileDialogOptions options;
    options.Filter = MacroFileFilter();
    options.DefaultSuffix = QString::fromLatin1(kMacroExtension + 1);
    options.InitialDirectory = QFileInfo(MacroFileName).path();
    options.FileName = MacroFileName;
    return options;
}

void TFormTarvik::ButtonMacroLoadClick()
{
    const QString path = Desktop().GetOpenFileName(this, MacroFileDialogOptions());
    if (path.isEmpty())
        return;
    MacroFileName = path;
    std::string text;
    QString reason;
    if (!ReadMacroFile(path, text, reason)) {
        Desktop().ShowError(this, FileErrorText("open", path, reason));
        return;
    }
    Station.SetMacroList(SplitMacroLines(text));
    ShowMacroTime(MacroDuration());
    EnableMacroUse();
}

void TFormTarvik::ButtonMacroSaveClick()
{
    const QString path = Desktop().GetSaveFileName(this, MacroFileDialogOptions());
    if (path.isEmpty())
        return;
    MacroFileName = path;
    if (!WriteFileAtomically(QFile::encodeName(path).toStdString(), MacroFileText(MacroList))) {
        const int error = errno;
        Desktop().ShowError(this, FileErrorText("create", path, SystemErrorText(error)));
    }
}
