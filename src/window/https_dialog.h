/*
 * Declares the dialog that edits TWebSecuritySettings; its controls are public for the owning
 * code, while browsing and the OK rule stay private.
 */
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

#include "station/web_panel.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TDesktop;

class THTTPSDialog : public QDialog {
    Q_OBJECT
public:
    THTTPSDialog(std::shared_ptr<TDesktop> desktop, QWidget* parent);

    void Show(const TWebSecuritySettings& settings);
    [[nodiscard]] TWebSecuritySettings Settings() const;

    // Each control pointer is assigned in the constructor and owned by the dialog as its Qt
    // parent.
    QCheckBox* CheckBoxHTTPS = nullptr;
    QLineEdit* EditCertificate = nullptr;
    QPushButton* ButtonCertificate = nullptr;
    QLineEdit* EditKey = nullptr;
    QPushButton* ButtonKey = nullptr;
    QLineEdit* EditAllowedHosts = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;

private:
    void BrowseFor(QLineEdit* edit, const QString& filter);
    // OK only when HTTPS is off or both files are named.
    void EnableOK();

    // Shared ownership keeps the desktop helper alive for as long as the dialog can open a file
    // dialog.
    std::shared_ptr<TDesktop> Desktop;
};
