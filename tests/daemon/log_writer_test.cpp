#include "daemon/log_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "support/wait_until.h"

namespace {

// A pipe the test reads, or leaves full, as a journal that falls behind would.
struct TPipe {
    TPipe()
    {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        Read = ends[0];
        Stream = ::fdopen(ends[1], "w");
        ::fcntl(Read, F_SETFL, O_NONBLOCK);
    }
    ~TPipe()
    {
        if (Stream != nullptr)
            std::fclose(Stream);
        ::close(Read);
    }

    // What has arrived so far.
    std::string Drain()
    {
        char chunk[65536];
        ssize_t got = 0;
        while ((got = ::read(Read, chunk, sizeof chunk)) > 0)
            Text.append(chunk, static_cast<size_t>(got));
        return Text;
    }

    int Read = -1;
    std::FILE* Stream = nullptr;
    std::string Text;
};

TEST(LogWriter, LinesArriveInOrder)
{
    TPipe pipe;
    {
        TLogWriter log(pipe.Stream);
        for (int i = 0; i < 100; ++i)
            log.Write("line " + std::to_string(i));
    }
    std::string expected;
    for (int i = 0; i < 100; ++i)
        expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(pipe.Drain(), expected);
}

// Nobody reads: the writer's thread waits on the full pipe, the caller never
// does, and what the queue cannot hold is dropped and then counted.
TEST(LogWriter, AReaderThatFallsBehindNeverHoldsUpTheCaller)
{
    TPipe pipe;
    const std::string line(100, 'x');
    const size_t lines = 3 * TLogWriter::kMaxQueuedLines;
    {
        TLogWriter log(pipe.Stream);
        for (size_t i = 0; i < lines; ++i)
            log.Write(line);
        // The queue is full of lines the pipe cannot take yet; reading makes room.
        EXPECT_TRUE(WaitUntil(
            [&] {
                return pipe.Drain().find("log lines were dropped: the log could not keep up.\n") != std::string::npos;
            },
            std::chrono::seconds(60)));
    }
    pipe.Drain();
    EXPECT_LT(pipe.Text.size(), lines * (line.size() + 1));
    EXPECT_GT(pipe.Text.size(), TLogWriter::kMaxQueuedLines * (line.size() + 1) / 2);
}

} // namespace
