#pragma once

// The real station window with its video window, a pseudo-terminal playing
// the dome and a recording made for the test as the video source.

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <numeric>
#include <string>

#include "support/temp_folder.h"
#include "video/tformvideo.h"
#include "video/video_view.h"
#include "video_files.h"
#include "window/drive_fixture.h"

class TVideoWindowTest : public TDriveTest {
protected:
    static void SetUpTestSuite()
    {
        Recordings = std::make_unique<TTempFolder>();
        RecordingPath = Recordings->Path("h264.mkv");
        // Long enough to play through a test; it starts over at its end.
        ASSERT_EQ(WriteTestVideo(RecordingPath, "x264enc ! matroskamux", 320, 240, 150), "");
    }
    static void TearDownTestSuite() { Recordings.reset(); }

    void SetUp() override
    {
        TDriveTest::SetUp();
        Video = Form->VideoWindow;
        TVideoSettings sources;
        sources.Devices[1].Source = QString::fromStdString(RecordingPath);
        Video->SetSources(sources);
    }

    // Opens the window and waits for its first frame.
    void OpenPlaying()
    {
        Video->Open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Video->View->Frame() != nullptr; }, 20000))
            << Video->View->Overlay().State.toStdString();
    }

    void Mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, Video->View->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, modifiers);
        QApplication::sendEvent(Video->View, &event);
    }
    void Wheel(int delta)
    {
        const QPoint at = Video->View->rect().center();
        QWheelEvent event(at, Video->View->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(Video->View, &event);
    }

    // The view point whose pixel centre is nearest the picture point (x, y).
    [[nodiscard]] QPoint ViewPoint(double x, double y) const
    {
        const TViewRect picture = Video->View->PictureRect();
        return {static_cast<int>(std::floor(picture.Left + (x + 1.0) / 2.0 * picture.Width)),
                static_cast<int>(std::floor(picture.Top + (y + 1.0) / 2.0 * picture.Height))};
    }
    // Where that pixel's centre lies in the picture.
    [[nodiscard]] TPicturePoint PictureOf(QPoint at) const
    {
        return *PicturePointAt(Video->View->PictureRect(), at.x() + 0.5, at.y() + 0.5);
    }

    // A Pelco-D frame to device 1, its checksum added.
    static std::string Frame(uint8_t command1, uint8_t command2, uint8_t data1, uint8_t data2)
    {
        const uint8_t bytes[] = {0xFF, 0x01, command1, command2, data1, data2,
                                 static_cast<uint8_t>(1 + command1 + command2 + data1 + data2)};
        return Hex(bytes, sizeof bytes);
    }
    static std::vector<uint8_t> FrameBytes(uint8_t command2, uint16_t value)
    {
        return Bytes(Frame(0, command2, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)));
    }

    // The dome answers the three position queries.
    void DomeReplies(uint16_t pan, uint16_t tilt, uint16_t zoom)
    {
        std::vector<uint8_t> replies = FrameBytes(0x59, pan);
        for (const auto& more : {FrameBytes(0x5B, tilt), FrameBytes(0x5D, zoom)})
            replies.insert(replies.end(), more.begin(), more.end());
        Pty.WriteMaster(replies);
    }

    // A set-position frame (command 2 `code`) read from the line; its value.
    [[nodiscard]] int SetPositionValue(uint8_t code)
    {
        const std::vector<uint8_t> frame = Pty.ReadMaster(7);
        if (frame.size() != 7 || frame[0] != 0xFF || frame[1] != 1 || frame[2] != 0 || frame[3] != code ||
            frame[6] != static_cast<uint8_t>(std::accumulate(frame.begin() + 1, frame.begin() + 6, 0)))
            return -1;
        return frame[4] << 8 | frame[5];
    }

    static inline std::unique_ptr<TTempFolder> Recordings;
    static inline std::string RecordingPath;
    TFormVideo* Video = nullptr;
};
