/*
 * Builds a dialog that edits the web panel's TLS settings: an HTTPS switch, certificate and key
 * paths each with a browse button, and extra host names. Show copies a TWebSecuritySettings into
 * the controls, sets the OK state and opens the dialog window-modally, and Settings reads the
 * values back with surrounding blanks trimmed. The browse buttons go through the shared desktop
 * helper's open-file dialog. Toggling the switch or editing either path reruns EnableOK, so OK is
 * enabled only while HTTPS is off or both paths are non-blank.
 */
#include "window/https_dialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/desktop.h"

namespace {

// The parent takes ownership through Qt's object tree, so the caller never deletes the button; the
// object name is set from a Latin-1 literal.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// The 260-pixel minimum keeps long file paths readable and sets the dialog's smallest width.
QLineEdit* MakeEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(260);
    return edit;
}

// An edit with its "..." button beside it.
QWidget* WithBrowseButton(QWidget* parent, QLineEdit* edit, QPushButton* button)
{
    // Zero margins let the edit inside the row line up with the plain edits of the form; the fixed
    // 28-pixel button leaves all the remaining width to the edit.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit);
    layout->addWidget(button);
    button->setFixedWidth(28);
    return row;
}

} // namespace

// Desktop is used only by BrowseFor; moving the shared pointer avoids an extra reference count
// change.
THTTPSDialog::THTTPSDialog(std::shared_ptr<TDesktop> desktop, QWidget* parent)
    : QDialog(parent), Desktop(std::move(desktop))
{
    setObjectName(QStringLiteral("HTTPSDialog"));
    setWindowTitle(QStringLiteral("Web panel security"));

    CheckBoxHTTPS = new QCheckBox(QStringLiteral("HTTPS only (TLS 1.2 or later)"), this);
    CheckBoxHTTPS->setObjectName(QStringLiteral("CheckBoxHTTPS"));
    EditCertificate = MakeEdit(this, "EditCertificate");
    ButtonCertificate = MakeButton(this, "ButtonCertificate", QStringLiteral("..."));
    EditKey = MakeEdit(this, "EditKey");
    ButtonKey = MakeButton(this, "ButtonKey", QStringLiteral("..."));
    EditAllowedHosts = MakeEdit(this, "EditAllowedHosts");
    EditAllowedHosts->setToolTip(
        QStringLiteral("While the server listens on a loopback address, only loopback names and these reach it"));
    ButtonOK = MakeButton(this, "ButtonOK", QStringLiteral("OK"));
    // As the default button, Enter presses OK, but only while EnableOK leaves it enabled.
    ButtonOK->setDefault(true);
    ButtonCancel = MakeButton(this, "ButtonCancel", QStringLiteral("Cancel"));

    // The form and button layouts get no parent here; adding them to the dialog's layout hands
    // their ownership to it.
    auto* form = new QFormLayout;
    form->addRow(CheckBoxHTTPS);
    form->addRow(QStringLiteral("Certificate (PEM):"), WithBrowseButton(this, EditCertificate, ButtonCertificate));
    form->addRow(QStringLiteral("Private key (PEM):"), WithBrowseButton(this, EditKey, ButtonKey));
    form->addRow(QStringLiteral("Other host names:"), EditAllowedHosts);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The filter is captured by value, and each connection uses the dialog as its context, so the
    // lambdas are dropped with the dialog.
    const QString pem = QStringLiteral("PEM files (*.pem *.crt *.key);;All files (*)");
    connect(ButtonCertificate, &QPushButton::clicked, this, [this, pem] { BrowseFor(EditCertificate, pem); });
    connect(ButtonKey, &QPushButton::clicked, this, [this, pem] { BrowseFor(EditKey, pem); });
    // The host names edit is not connected, because it has no bearing on whether OK may be
    // pressed.
    connect(CheckBoxHTTPS, &QCheckBox::toggled, this, &THTTPSDialog::EnableOK);
    connect(EditCertificate, &QLineEdit::textChanged, this, &THTTPSDialog::EnableOK);
    connect(EditKey, &QLineEdit::textChanged, this, &THTTPSDialog::EnableOK);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void THTTPSDialog::Show(const TWebSecuritySettings& settings)
{
    // EnableOK is called explicitly because setChecked and setText emit no signal when the value
    // is unchanged, which would leave OK in a stale state.
    CheckBoxHTTPS->setChecked(settings.HTTPS);
    EditCertificate->setText(settings.Certificate);
    EditKey->setText(settings.Key);
    EditAllowedHosts->setText(settings.AllowedHosts);
    EnableOK();
    // open() returns at once; the outcome arrives later through the dialog's accepted or finished
    // signals, after which the caller reads Settings.
    open();
}

TWebSecuritySettings THTTPSDialog::Settings() const
{
    // Trimming means a path typed as " cert.pem " is returned as "cert.pem", matching the check in
    // EnableOK.
    return {CheckBoxHTTPS->isChecked(), EditCertificate->text().trimmed(), EditKey->text().trimmed(),
            EditAllowedHosts->text().trimmed()};
}

void THTTPSDialog::BrowseFor(QLineEdit* edit, const QString& filter)
{
    TDesktop::TFileDialogOptions options;
    options.Filter = filter;
    // The current path is preselected, and its folder becomes the starting directory:
    // "/etc/ssl/a.pem" starts in "/etc/ssl". A relative name is resolved against the process's
    // working directory.
    options.FileName = edit->text();
    if (!edit->text().isEmpty())
        options.InitialDirectory = QFileInfo(edit->text()).absolutePath();
    const QString chosen = Desktop->GetOpenFileName(this, options);
    // An empty result leaves the edit unchanged, so dismissing the file dialog keeps the previous
    // path.
    if (!chosen.isEmpty())
        edit->setText(chosen);
}

void THTTPSDialog::EnableOK()
{
    // With HTTPS checked, a certificate of "a.pem" and a key of "  ", the key trims to empty and
    // OK is disabled; unchecking HTTPS enables OK whatever the paths hold.
    ButtonOK->setEnabled(!CheckBoxHTTPS->isChecked() ||
                         (!EditCertificate->text().trimmed().isEmpty() && !EditKey->text().trimmed().isEmpty()));
}
