#include "web/line_buffer.h"

namespace {

constexpr std::string_view kLineTerminator = "\r\n";

} // namespace

void TLineBuffer::Append(std::string_view bytes)
{
    // Lines already cut are dropped before the buffer grows.
    if (Head > 0) {
        Bytes.erase(0, Head);
        ScanFrom -= Head;
        Head = 0;
    }
    Bytes.append(bytes);
}

TLineBuffer::TCut TLineBuffer::Cut(std::string& line)
{
    const size_t end = Bytes.find(kLineTerminator, ScanFrom);
    if (end == std::string::npos) {
        const size_t unfinished = Bytes.size() - Head;
        // A CR just past the limit may still be the start of the terminator.
        const bool terminatorPending = unfinished == MaxLineLength + 1 && Bytes.back() == '\r';
        if (unfinished > MaxLineLength && !terminatorPending)
            return TCut::TooLong;
        // A CR at the end may be followed by the LF in the next bytes.
        ScanFrom = Bytes.size() > Head ? Bytes.size() - 1 : Head;
        return TCut::NeedMore;
    }
    if (end - Head > MaxLineLength)
        return TCut::TooLong;
    line.assign(Bytes, Head, end - Head);
    Head = end + kLineTerminator.size();
    ScanFrom = Head;
    if (Head == Bytes.size()) {
        Bytes.clear();
        Head = 0;
        ScanFrom = 0;
    }
    return TCut::Line;
}
