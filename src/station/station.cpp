// The engine's construction, its options and its log.

#include "station/station.h"

#include <utility>

#include "common/hex_line.h"

namespace {

QTimer* MakeTimer(QObject* parent, const char* name, int intervalMs)
{
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(intervalMs);
    timer->setTimerType(Qt::PreciseTimer);
    return timer;
}

} // namespace

TStation::TStation(QObject* parent)
    : QObject(parent),
      TimerDataReader(MakeTimer(this, "TimerDataReader", 250)),
      TimerCommandRepeater(MakeTimer(this, "TimerCommandRepeater", 250)),
      TimerMacroPlaying(MakeTimer(this, "TimerMacroPlaying", 1000)),
      TimerWebNotices(MakeTimer(this, "TimerWebNotices", 250))
{
    connect(TimerDataReader, &QTimer::timeout, this, &TStation::TimerDataReaderTimer);
    connect(TimerCommandRepeater, &QTimer::timeout, this, &TStation::TimerCommandRepeaterTimer);
    connect(TimerMacroPlaying, &QTimer::timeout, this, &TStation::TimerMacroPlayingTimer);
    // The connection threads have no log; what they have to say is taken
    // over here while a server runs, connected line or not.
    TimerWebNotices->setTimerType(Qt::CoarseTimer);
    connect(TimerWebNotices, &QTimer::timeout, this, &TStation::LogWebNotices);
}

TStation::~TStation()
{
    // The reader's thread reads a duplicate of the port's descriptor; it
    // stops before the port closes with the members. The server's accept
    // thread stops before its socket goes.
    SerialReader.Stop();
    ServerThread.reset();
}

void TStation::SetOptions(const TStationOptions& options)
{
    if (options == OptionsValue)
        return;
    OptionsValue = options;
    emit OptionsChanged(OptionsValue);
}

TStation::TLogBatch::TLogBatch(TStation& station) : Station(station)
{
    ++Station.LogBatchDepth;
}

TStation::TLogBatch::~TLogBatch()
{
    if (--Station.LogBatchDepth == 0)
        Station.FlushLog();
}

void TStation::LogLine(const QString& line)
{
    if (LogBatchDepth == 0) {
        emit LinesLogged(QStringList{line});
        return;
    }
    PendingLogLines.append(line);
    // The log would drop them at once anyway.
    if (PendingLineLimit > 0 && PendingLogLines.size() > PendingLineLimit)
        PendingLogLines.removeFirst();
}

void TStation::FlushLog()
{
    if (PendingLogLines.isEmpty())
        return;
    const QStringList lines = std::exchange(PendingLogLines, {});
    emit LinesLogged(lines);
}

void TStation::LogHexLine(const char* prefix, const uint8_t* bytes, uint32_t count)
{
    const std::string line = HexEchoLine(prefix, bytes, count);
    LogLine(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
}

void TStation::RequestMessages()
{
    // The line that wants the operator's eye must be in the log first.
    FlushLog();
    emit MessagesWanted();
}
