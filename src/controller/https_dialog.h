#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TDesktop;

// What the web panel's port speaks and which host names besides loopback
// it answers to; the "HTTPS..." link on the server tab opens it.
struct TWebSecuritySettings {
    bool HTTPS = false;
    QString Certificate; // PEM file paths
    QString Key;
    QString AllowedHosts; // comma-separated, as the settings file keeps it
};

class THTTPSDialog : public QDialog {
    Q_OBJECT
public:
    THTTPSDialog(std::shared_ptr<TDesktop> desktop, QWidget* parent);

    void Show(const TWebSecuritySettings& settings);
    [[nodiscard]] TWebSecuritySettings Settings() const;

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

    std::shared_ptr<TDesktop> Desktop;
};
