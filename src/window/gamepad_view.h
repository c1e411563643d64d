#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "gamepad/gamepad_snapshot.h"

// The Gamepad tab's live view: a game controller's two sticks, triggers and
// buttons, or a plain joystick's axes, buttons and hats, as they are held
// now; a short text when there is no controller to show.
class TGamepadView : public QWidget {
public:
    explicit TGamepadView(QWidget* parent);

    // Repaints only when something changed.
    void SetState(const TGamepadSnapshot& state);
    void SetMessage(const QString& message);

    [[nodiscard]] const std::optional<TGamepadSnapshot>& State() const { return Shown; }
    [[nodiscard]] const QString& Message() const { return MessageText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintController(QPainter& painter) const;
    void PaintJoystick(QPainter& painter) const;

    std::optional<TGamepadSnapshot> Shown;
    QString MessageText;
};
