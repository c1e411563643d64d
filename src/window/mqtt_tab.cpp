// The MQTT tab: the broker the station joins, the topics it uses, the
// bridge's state, and a button that (re)connects with what the tab shows.
// The bridge itself is a client of the engine; the tab only configures it.

#include "gui/component_helpers.h"
#include "window/tformtarvik.h"

namespace {

// Under the MQTT tab the bottom pages show, as under the Controller tab.
constexpr int kMqttPageHeight = 434;
// Edits in the first column start here, to the right of labels placed at x 8.
constexpr int kEditLeft = 72;
// Rows are this far apart: labels sit at 11 + row * 24 and edits and boxes at 8 + row * 24, so on
// row 3 an edit is at y 80 and its label at y 83, which lines the texts up.
constexpr int kRowHeight = 24;

// The page owns the label. adjustSize fits it to the caption, so only its left edge and row are
// given.
QLabel* PlaceLabel(QWidget* page, const char* name, const char* caption, int left, int row)
{
    auto* label = new QLabel(QString::fromLatin1(caption), page);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, 11 + row * kRowHeight);
    label->adjustSize();
    return label;
}

// Every edit is 21 pixels tall; only its left edge, row and width vary, and the hint becomes its
// tooltip.
QLineEdit* PlaceEdit(QWidget* page, const char* name, int left, int row, int width, const char* hint)
{
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(left, 8 + row * kRowHeight, width, 21);
    edit->setToolTip(QString::fromLatin1(hint));
    return edit;
}

// Boxes get a fixed width of 150 and the same top and height as an edit on that row.
TCheckBox* PlaceCheckBox(QWidget* page, const char* name, const char* caption, int left, int row, const char* hint)
{
    auto* box = new TCheckBox(page);
    box->setObjectName(QString::fromLatin1(name));
    box->setText(QString::fromLatin1(caption));
    box->setGeometry(left, 8 + row * kRowHeight, 150, 21);
    box->setToolTip(QString::fromLatin1(hint));
    return box;
}

} // namespace

// Builds the page and every control on it. This must run before BindMqttHandlers, which connects
// to the widgets made here. Rows 0 to 8 hold the fields, and row 9 holds the button and the state
// text.
void TFormTarvik::CreateMqttTab()
{
    TabSheetMqtt = new QWidget;
    TabSheetMqtt->setObjectName(QStringLiteral("TabSheetMqtt"));
    PageControlTop->addTab(TabSheetMqtt, QStringLiteral("MQTT"));
    SetTag(TabSheetMqtt, kMqttPageHeight);
    QWidget* page = TabSheetMqtt;

    CheckBoxMqtt = PlaceCheckBox(page, "CheckBoxMqtt", "Join the broker", 8, 0,
                                 "Take commands from an MQTT broker and publish the station's state there");
    PlaceLabel(page, "LabelMqttHost", "Broker:", 8, 1);
    EditMqttHost = PlaceEdit(page, "EditMqttHost", kEditLeft, 1, 168, "The broker's host name or address");
    PlaceLabel(page, "LabelMqttPort", "Port:", 246, 1);
    EditMqttPort = PlaceEdit(page, "EditMqttPort", 276, 1, 52, "1883, or 8883 for TLS");
    PlaceLabel(page, "LabelMqttUser", "User:", 8, 2);
    EditMqttUser = PlaceEdit(page, "EditMqttUser", kEditLeft, 2, 96, "Empty: no user name");
    PlaceLabel(page, "LabelMqttPass", "Password:", 174, 2);
    EditMqttPass = PlaceEdit(page, "EditMqttPass", 228, 2, 100, "The user's password");
    // Masks the password as it is typed; MqttSettingsShown still reads the plain text.
    EditMqttPass->setEchoMode(QLineEdit::Password);
    PlaceLabel(page, "LabelMqttCAFile", "CA file:", 8, 3);
    EditMqttCAFile = PlaceEdit(page, "EditMqttCAFile", kEditLeft, 3, 256, "Set: TLS, trusting this CA (PEM)");
    PlaceLabel(page, "LabelMqttCertFile", "Certificate:", 8, 4);
    EditMqttCertFile = PlaceEdit(page, "EditMqttCertFile", kEditLeft, 4, 256, "The station's own certificate (PEM), if the broker asks for one");
    PlaceLabel(page, "LabelMqttKeyFile", "Key:", 8, 5);
    EditMqttKeyFile = PlaceEdit(page, "EditMqttKeyFile", kEditLeft, 5, 256, "The key of that certificate (PEM)");
    PlaceLabel(page, "LabelMqttBaseTopic", "Base topic:", 8, 6);
    EditMqttBaseTopic = PlaceEdit(page, "EditMqttBaseTopic", kEditLeft, 6, 96, "Topics start with this");
    PlaceLabel(page, "LabelMqttStation", "Station:", 174, 6);
    EditMqttStation = PlaceEdit(page, "EditMqttStation", 228, 6, 100, "The station's name in topics");
    // An empty station field shows this hint instead of a value.
    EditMqttStation->setPlaceholderText(QStringLiteral("host name"));
    PlaceLabel(page, "LabelMqttDevices", "Devices:", 8, 7);
    EditMqttDevices = PlaceEdit(page, "EditMqttDevices", kEditLeft, 7, 96, "The device IDs announced and obeyed, e.g. 1,2,5 or 1-4");
    CheckBoxMqttDiscovery = PlaceCheckBox(page, "CheckBoxMqttDiscovery", "Home Assistant", 174, 7,
                                          "Announce every device to Home Assistant's discovery");
    CheckBoxMqttRawFrames = PlaceCheckBox(page, "CheckBoxMqttRawFrames", "Allow raw frames", 8, 8,
                                          "Let MQTT clients send frames byte by byte");

    ButtonMqttTest = new TButton(page);
    ButtonMqttTest->setObjectName(QStringLiteral("ButtonMqttTest"));
    // The button's top is 8 + 9 * 24 + 4 = 228. The state label starts at x 88, just right of the
    // 75-wide button, and is 42 tall so a wrapped message fits beside it.
    ButtonMqttTest->setGeometry(8, 8 + 9 * kRowHeight + 4, 75, 23);
    ButtonMqttTest->setText(QStringLiteral("Test"));
    ButtonMqttTest->setToolTip(QStringLiteral("Connect again with the settings shown"));
    LabelMqttState = new QLabel(page);
    LabelMqttState->setObjectName(QStringLiteral("LabelMqttState"));
    LabelMqttState->setGeometry(88, 8 + 9 * kRowHeight, 240, 42);
    LabelMqttState->setWordWrap(true);
    LabelMqttState->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Only the port, base topic and device list get defaults here. The other fields stay empty and
    // the join box stays unticked until ShowMqttSettings fills them.
    const TMqttSettings defaults;
    EditMqttPort->setText(defaults.Port);
    EditMqttBaseTopic->setText(defaults.BaseTopic);
    EditMqttDevices->setText(defaults.Devices);
    // Gives the label the bridge's state text from the start, before any StateChanged arrives.
    ShowMqttState();
}

void TFormTarvik::BindMqttHandlers()
{
    // Fires on ticking and unticking alike. Apply reads Enabled from the box, so an untick also
    // goes through Apply. Ticks made in code fire it too, but only when the box's state really
    // changes.
    connect(CheckBoxMqtt, &QCheckBox::toggled, this, [this] { Mqtt.Apply(MqttSettingsShown()); });
    connect(ButtonMqttTest, &QPushButton::clicked, this, &TFormTarvik::ButtonMqttTestClick);
    connect(&Mqtt, &TMqttBridge::StateChanged, this, &TFormTarvik::ShowMqttState);
}

// Copies every field as text, without checking it. The port stays a string, and an empty station
// or user is passed on as empty.
TMqttSettings TFormTarvik::MqttSettingsShown() const
{
    TMqttSettings settings;
    settings.Enabled = CheckBoxMqtt->isChecked();
    settings.Host = EditMqttHost->text();
    settings.Port = EditMqttPort->text();
    settings.User = EditMqttUser->text();
    settings.Password = EditMqttPass->text();
    settings.CAFile = EditMqttCAFile->text();
    settings.CertFile = EditMqttCertFile->text();
    settings.KeyFile = EditMqttKeyFile->text();
    settings.BaseTopic = EditMqttBaseTopic->text();
    settings.StationName = EditMqttStation->text();
    settings.Devices = EditMqttDevices->text();
    settings.Discovery = CheckBoxMqttDiscovery->isChecked();
    settings.RawFrames = CheckBoxMqttRawFrames->isChecked();
    return settings;
}

// If Enabled matches the box as it already is, setChecked emits no toggled signal and the bridge
// is not applied again here.
void TFormTarvik::ShowMqttSettings(const TMqttSettings& settings)
{
    EditMqttHost->setText(settings.Host);
    EditMqttPort->setText(settings.Port);
    EditMqttUser->setText(settings.User);
    EditMqttPass->setText(settings.Password);
    EditMqttCAFile->setText(settings.CAFile);
    EditMqttCertFile->setText(settings.CertFile);
    EditMqttKeyFile->setText(settings.KeyFile);
    EditMqttBaseTopic->setText(settings.BaseTopic);
    EditMqttStation->setText(settings.StationName);
    EditMqttDevices->setText(settings.Devices);
    CheckBoxMqttDiscovery->setChecked(settings.Discovery);
    CheckBoxMqttRawFrames->setChecked(settings.RawFrames);
    // Last: its handler starts the bridge with everything above.
    CheckBoxMqtt->setChecked(settings.Enabled);
}

// When the box is unticked, ticking it applies the settings through the toggle handler, and the
// early return keeps them from being applied twice. When the box is already ticked, Apply is
// called directly with its second argument set to true, which the toggle handler never passes.
void TFormTarvik::ButtonMqttTestClick()
{
    // Testing means joining: the box follows, and its handler would apply
    // the same settings once more.
    if (!CheckBoxMqtt->isChecked()) {
        CheckBoxMqtt->setChecked(true);
        return;
    }
    Mqtt.Apply(MqttSettingsShown(), true);
}

// Runs on every StateChanged from the bridge and once when the tab is built.
void TFormTarvik::ShowMqttState()
{
    LabelMqttState->setText(Mqtt.StateText());
}
