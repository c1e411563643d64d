/*
 * Records movement frames with their offsets from the recording's start, files each finished
 * recording under its number, and replays a stored pattern as a loop. The caller drives playback:
 * NextDue gives the next step due within a tick window, the caller applies it, then Take moves
 * past it. A null step marks the end of the loop, after which the loop starts again DurationMs
 * after its previous start. Recording and playback exclude each other: starting a recording ends
 * playback, and Run refuses while a recording is open.
 */
#include "pattern_store.h"

void TPatternStore::StartRecording(uint8_t number, uint32_t nowTick)
{
    Running.reset();
    Recording = TRecording{number, nowTick, {}};
}

void TPatternStore::Record(const TFrameAnalysis& analysis, uint32_t nowTick)
{
    if (!Recording || Recording->Pattern.Steps.size() >= kMaxSteps)
        return;
    // Unsigned subtraction keeps offsets right across a wrap of the tick count, e.g. start
    // 0xFFFFFF00 and now 0x00000100 give 512.
    Recording->Pattern.Steps.push_back({nowTick - Recording->StartTick, analysis});
}

std::optional<uint8_t> TPatternStore::StopRecording(uint32_t nowTick)
{
    if (!Recording)
        return std::nullopt;
    const uint8_t number = Recording->Number;
    Recording->Pattern.DurationMs = nowTick - Recording->StartTick;
    // A pattern already stored under the same number is replaced.
    Stored[number] = std::move(Recording->Pattern);
    Recording.reset();
    return number;
}

TPatternStore::TRunResult TPatternStore::Run(uint8_t number, uint32_t nowTick)
{
    if (Recording)
        return TRunResult::Recording;
    const auto found = Stored.find(number);
    if (found == Stored.end())
        return TRunResult::NotStored;
    // A loop of no length would replay its steps for ever at one instant.
    if (found->second.Steps.empty() || found->second.DurationMs == 0)
        return TRunResult::Empty;
    Running = TPlayback{number, nowTick, 0};
    return TRunResult::Started;
}

std::optional<TPatternStore::TDue> TPatternStore::NextDue(uint32_t lastTick, uint32_t nowTick) const
{
    if (!Running)
        return std::nullopt;
    const TPattern& pattern = Stored.at(Running->Number);
    const bool loopEnds = Running->Next >= pattern.Steps.size();
    const uint32_t offset = loopEnds ? pattern.DurationMs : pattern.Steps[Running->Next].OffsetMs;
    // The due tick is counted from the loop start, so late calls never shift later steps; e.g.
    // last 0xFFFFFFF0, now 0x10, due 0x5: due minus last is 0x15 and now minus last is 0x20, so
    // the step is due.
    const uint32_t due = Running->LoopStartTick + offset;
    // Wrapping ticks: compare distances from the last tick, never the ticks.
    if (due - lastTick > nowTick - lastTick)
        return std::nullopt;
    return TDue{due, loopEnds ? nullptr : &pattern.Steps[Running->Next].Analysis};
}

void TPatternStore::Take()
{
    if (!Running)
        return;
    const TPattern& pattern = Stored.at(Running->Number);
    if (Running->Next >= pattern.Steps.size()) {
        // Adding the duration, rather than taking the present tick, keeps every loop exactly
        // DurationMs long however late Take is called.
        Running->LoopStartTick += pattern.DurationMs;
        Running->Next = 0;
    } else {
        Running->Next++;
    }
}

std::vector<uint8_t> TPatternStore::StoredNumbers() const
{
    std::vector<uint8_t> numbers;
    for (const auto& entry : Stored)
        numbers.push_back(entry.first);
    return numbers;
}

size_t TPatternStore::StepCount(uint8_t number) const
{
    const auto found = Stored.find(number);
    return found == Stored.end() ? 0 : found->second.Steps.size();
}

std::optional<uint8_t> TPatternStore::RecordingNumber() const
{
    return Recording ? std::optional<uint8_t>(Recording->Number) : std::nullopt;
}

std::optional<uint8_t> TPatternStore::RunningNumber() const
{
    return Running ? std::optional<uint8_t>(Running->Number) : std::nullopt;
}
