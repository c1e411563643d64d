#pragma once

#include <memory>
#include <string>

#include "window/recording_desktop.h"
#include "window/tformtarvik.h"
#include "support/pty_pair.h"
#include "support/temp_folder.h"

class TArguments;

// The station's real window in this process, on the offscreen platform,
// started the way the program starts it: its settings file (in a temporary
// folder) connects it to a pseudo-terminal at 921,600 baud on its first
// tick, and then it shows itself. Every other setting has its default. The
// bench plays the positioner on the master side and answers the window's
// file dialogs through the desktop seam.
class TWindowOnPty {
public:
    // Throws std::runtime_error when the window does not come up connected.
    TWindowOnPty();
    ~TWindowOnPty();
    TWindowOnPty(const TWindowOnPty&) = delete;
    TWindowOnPty& operator=(const TWindowOnPty&) = delete;

    [[nodiscard]] TFormTarvik& Form() const { return *Window; }
    [[nodiscard]] const TPtyPair& Pty() const { return Line; }
    [[nodiscard]] TRecordingDesktop& Desktop() const { return *Answers; }
    [[nodiscard]] const TTempFolder& Folder() const { return Files; }
    // The message log, for a failure's explanation.
    [[nodiscard]] std::string Log() const;

private:
    // The window goes first: it saves into the folder and closes the port
    // before the line goes.
    TTempFolder Files;
    TPtyPair Line;
    std::shared_ptr<TRecordingDesktop> Answers = std::make_shared<TRecordingDesktop>();
    std::unique_ptr<TFormTarvik> Window;
};

// The application object every in-process bench needs, made before any
// window, on the offscreen platform unless another one was asked for.
int RunInApplication(const char* program, int (*body)(const TArguments&), int argc, char** argv);
