/*
 * Sets the application's name, desktop file name, icon, style and font once at construction, and
 * wraps every event dispatch so that an exception escaping a handler is shown through the
 * installed TDesktop instead of ending the program. ExceptionText turns the caught exception into
 * that message.
 */
#include "gui/application.h"

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QStyleFactory>

#include <exception>
#include <stdexcept>

#include "gui/app_icon.h"
#include "common/program_info.h"

TTarvikApplication::TTarvikApplication(int& argc, char** argv)
    : QApplication(argc, argv), DesktopServices(std::make_shared<TQtDesktop>())
{
    setApplicationName(QString::fromLatin1(kApplicationTitle));
    // Wayland desktops find the menu entry, and with it the icon, by this name.
    setDesktopFileName(QStringLiteral(TARVIK_APP_ID));
    setWindowIcon(ApplicationIcon());
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);
}

void TTarvikApplication::SetDesktop(std::shared_ptr<TDesktop> desktop)
{
    // A null argument puts the real desktop back, so DesktopServices is never null and notify can
    // always dereference it.
    DesktopServices = desktop ? std::move(desktop) : std::make_shared<TQtDesktop>();
}

bool TTarvikApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The message box runs its own loop; a second exception from there
        // must not escape either.
        try {
            DesktopServices->ShowError(activeWindow(), ExceptionText(std::current_exception()));
        } catch (...) {
        }
        // False tells the caller the event went unhandled, and the event loop carries on.
        return false;
    }
}

QString ExceptionText(std::exception_ptr error)
{
    try {
        // Rethrowing is the only way to look inside an exception_ptr. A std::exception with an
        // empty what(), and anything not derived from std::exception, both fall through to the
        // fixed note.
        std::rethrow_exception(error);
    } catch (const std::exception& known) {
        const QString text = QString::fromLocal8Bit(known.what());
        if (!text.isEmpty())
            return text;
    } catch (...) {
    }
    return QStringLiteral("An unexpected error occurred.");
}

QIcon ApplicationIcon()
{
    const std::string_view png = EmbeddedApplicationIconPng();
    QPixmap pixmap;
    pixmap.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<uint>(png.size()), "PNG");
    return QIcon(pixmap);
}
