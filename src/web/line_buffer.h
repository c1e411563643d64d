#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Cuts CR LF-ended lines out of bytes as they arrive, however the bytes were
// split on the way. A lone LF ends no line and a CR inside a line is kept.
class TLineBuffer {
public:
    enum class TCut {
        Line,     // a whole line, without its CR LF
        NeedMore, // no whole line yet
        TooLong,  // the line has more than the allowed bytes, or can no longer end within them
    };

    explicit TLineBuffer(size_t maxLineLength) : MaxLineLength(maxLineLength) {}

    void Append(std::string_view bytes);
    [[nodiscard]] TCut Cut(std::string& line);

private:
    const size_t MaxLineLength;
    std::string Bytes;
    size_t Head = 0;     // where the next line begins
    size_t ScanFrom = 0; // the terminator is not before this
};
