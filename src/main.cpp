// The station's entry point: the window stays hidden until its settings are
// loaded; the end of a session or a termination signal closes it without
// questions and runs the ordinary tear-down.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gui/application.h"
#include "gui/display_check.h"
#include "window/tformtarvik.h"
#include "gui/session_end.h"
#include "station/termination_signals.h"
#include "editor/tformeditcustomcommand.h"

int main(int argc, char* argv[])
{
    const auto environment = [](const char* name) -> const char* { return std::getenv(name); };
    if (const auto message = MissingDisplayMessage({argv, static_cast<size_t>(argc)}, environment)) {
        std::fprintf(stderr, "%s\n", message->c_str());
        return 1;
    }
    TTarvikApplication application(argc, argv);
    TTerminationSignals terminationSignals;
    TSessionEnd sessionEnd(application);

    try {
        // The window shows itself once its first timer tick has run.
        auto formTarvik = std::make_unique<TFormTarvik>();
        // The editor dialog comes second and serves every edit of the run;
        // the window owns it.
        formTarvik->FormEditCustomCommand = new TFormEditCustomCommand(formTarvik.get());
        QObject::connect(&terminationSignals, &TTerminationSignals::Received, formTarvik.get(),
                         &TFormTarvik::WMQueryEndSession);
        // A log-off or a shut-down, not a checkpoint of the session.
        QObject::connect(&sessionEnd, &TSessionEnd::Ended, formTarvik.get(), &TFormTarvik::WMQueryEndSession);
        application.exec();
    } catch (...) {
        application.Desktop().ShowError(nullptr, ExceptionText(std::current_exception()));
    }
    return 0;
}
