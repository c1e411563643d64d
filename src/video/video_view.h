#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

#include "video/video_frame.h"
#include "video/video_geometry.h"

class QPainter;

// The lines drawn over the picture.
struct TVideoOverlay {
    QString Device;   // top left
    QString Position; // under it
    QString Rate;     // top right
    QString State;    // bottom left
    QString Message;  // centred, when there is no picture to show
};

// The picture, letterboxed, with its overlay, and the pointer's gestures
// on it in the picture's terms. Runs on the GUI thread.
class TVideoView : public QWidget {
    Q_OBJECT
public:
    explicit TVideoView(QWidget* parent);

    void SetFrame(std::shared_ptr<const TVideoFrame> frame);
    void ClearFrame();
    [[nodiscard]] const std::shared_ptr<const TVideoFrame>& Frame() const { return FrameShown; }
    // The frame as an image sharing its pixels; null without one.
    [[nodiscard]] QImage FrameImage() const;
    void SetOverlay(const TVideoOverlay& overlay);
    [[nodiscard]] const TVideoOverlay& Overlay() const { return OverlayShown; }
    // Where the picture is drawn in this widget; empty without a frame.
    [[nodiscard]] TViewRect PictureRect() const;
    // Width over height of the picture; 0 without a frame.
    [[nodiscard]] double PictureAspect() const;

signals:
    void DragStarted();
    // The pointer is `delta` pixels from where the drag began.
    void DragMoved(QPoint delta);
    void DragEnded();
    void Clicked(TPicturePoint point);
    void RectangleChosen(TPicturePoint a, TPicturePoint b);
    // One notch of the wheel: +120 away from the operator, -120 toward.
    void WheelNotch(int delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class TPress { None, Pending, Dragging, Rectangle };
    [[nodiscard]] QRect RubberBand() const;
    void PaintOverlay(QPainter& painter) const;

    std::shared_ptr<const TVideoFrame> FrameShown;
    TVideoOverlay OverlayShown;
    TPress Press = TPress::None;
    QPoint PressPoint;
    QPoint PointerPoint;
    int WheelRemainder = 0;
};
