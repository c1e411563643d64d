// Snapshot: the frame shown, as PNG in the user's pictures folder.

#include <QDateTime>
#include <QDir>
#include <QImageWriter>
#include <QStandardPaths>

#include "video/tformvideo.h"
#include "video/video_view.h"

// Saves a deep copy of the shown frame as a PNG named after the device and a millisecond
// timestamp. It goes in the user's pictures folder, or in the home folder when no pictures folder
// is known, and the folder is created first. A missing frame, a folder that cannot be made and a
// failed write each end with a status line saying so; success shows the saved path.
void TFormVideo::ButtonSnapshotClick()
{
    // A deep copy: the frame's pixels belong to the pipeline's slot.
    const QImage image = View->FrameImage().copy();
    if (image.isNull()) {
        ShowStatus(QStringLiteral("No picture to save."));
        return;
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    if (!QDir().mkpath(folder)) {
        ShowStatus(QStringLiteral("Snapshot not saved: the folder %1 cannot be made.").arg(folder));
        return;
    }
    const QString name = QStringLiteral("tarvik-device%1-%2.png")
                             .arg(Device)
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    const QString path = QDir(folder).filePath(name);
    QImageWriter writer(path, "png");
    if (!writer.write(image)) {
        ShowStatus(QStringLiteral("Snapshot not saved to %1: %2.").arg(path, writer.errorString()));
        return;
    }
    ShowStatus(QStringLiteral("Snapshot saved: %1").arg(path));
}
