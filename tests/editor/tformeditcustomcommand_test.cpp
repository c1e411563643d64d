/*
 * Tests TFormEditCustomCommand by running its modal Execute the way an operator would. Each test
 * gets a shown owner widget and a dialog parented to it. ExecuteWith queues a zero-delay timer
 * whose lambda runs the test's keyboard and mouse actions inside the modal loop, and those actions
 * must close the dialog with OK, Cancel, Escape or Enter. The tests check the fixed layout and
 * texts, the byte edits and size scroll bar, the preset list and the type list that swaps the two
 * panels. They also check what Execute writes back into the TCustomCommand, or leaves untouched
 * when the dialog is cancelled.
 */
#include "editor/tformeditcustomcommand.h"

#include "gui/component_helpers.h"
#include "support/bytes.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A command whose every field differs from the construction values.
TCustomCommand SampleCommand()
{
    // Caption, type, bytes, size and preset all differ from a freshly built dialog, so a field the
    // dialog fails to load or store shows up as a mismatch.
    TCustomCommand command;
    command.Caption = "Wiper on";
    command.CommandType = ccUser;
    // Twelve values fill the whole array, but ByteCount 7 makes only FF 01 00 09 00 01 0B the
    // command. The trailing bytes let tests see that values beyond the count are never shown.
    const auto bytes = Bytes("FF 01 00 09 00 01 0B 00 00 00 00 00");
    std::copy(bytes.begin(), bytes.end(), command.Bytes.begin());
    command.ByteCount = 7;
    // 33 is not index 0, so EachUseShowsItsOwnCommand can tell that the preset list follows the
    // command and not a leftover choice.
    command.PresetNumber = 33;
    return command;
}

// Bytes are compared through Hex, so all twelve are compared, including those beyond ByteCount,
// and a mismatch prints readable hex.
void ExpectSameCommand(const TCustomCommand& actual, const TCustomCommand& expected)
{
    EXPECT_EQ(actual.Caption, expected.Caption);
    EXPECT_EQ(actual.CommandType, expected.CommandType);
    EXPECT_EQ(Hex(actual.Bytes), Hex(expected.Bytes));
    EXPECT_EQ(actual.ByteCount, expected.ByteCount);
    EXPECT_EQ(actual.PresetNumber, expected.PresetNumber);
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The owner is shown at a fixed place before the dialog exists, so the centring and
        // screen-edge tests have a real frame to measure against.
        Owner = std::make_unique<QWidget>();
        Owner->setGeometry(100, 80, 344, 434);
        Owner->show();
        // Parented to Owner, so the dialog is deleted with it when the unique_ptr releases Owner
        // at fixture teardown.
        Dialog = new TFormEditCustomCommand(Owner.get());
    }

    // Runs Execute on `command`; `operate` acts while the dialog is modal and must
    // close it as the operator would. Should it not (a failed assertion), the dialog
    // is cancelled so the test cannot hang.
    bool ExecuteWith(TCustomCommand& command, const std::function<void()>& operate)
    {
        bool operated = false;
        // Execute blocks in its modal loop. A zero-delay timer is the way to run code from inside
        // that loop, while the dialog is open. Dialog as the context object drops the call if the
        // dialog is gone.
        QTimer::singleShot(0, Dialog, [&] {
            operated = true;
            EXPECT_TRUE(Dialog->isVisible());
            EXPECT_TRUE(Dialog->isModal());
            operate();
            // Without this reject, a lambda that failed before closing the dialog would leave
            // Execute waiting forever.
            if (Dialog->isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                Dialog->reject();
            }
        });
        const bool result = Dialog->Execute(command);
        // Stays false if Execute returned without ever spinning the event loop.
        EXPECT_TRUE(operated);
        EXPECT_FALSE(Dialog->isVisible());
        return result;
    }

    void ClickOk() { QTest::mouseClick(Dialog->ButtonOk, Qt::LeftButton); }
    void ClickCancel() { QTest::mouseClick(Dialog->ButtonCancel, Qt::LeftButton); }

    // Replaces an edit's text by typing, as an operator who selected it all would.
    static void TypeInto(QLineEdit* edit, const char* keys)
    {
        // Focus and a full selection make keyClicks replace the whole text, so the dialog's input
        // rule sees each typed character as a real operator's would.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(keys));
    }

    // Moves the size by keyboard, one step per key.
    void StepSize(int steps)
    {
        // The sign picks the key and the size the count: -7 sends seven Left presses, each moving
        // the scroll bar one step.
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::keyClick(Dialog->ScrollBarCommandSize, steps < 0 ? Qt::Key_Left : Qt::Key_Right);
    }

    // Chooses a type in the type list with the arrow keys.
    void ChooseType(int item)
    {
        // Arrow keys rather than setCurrentIndex make the change arrive as user input. The item
        // must lie in 0 to 3, because at either end a key changes nothing and the loop would not
        // end. Tests pass command types here, which relies on ccUser, ccPresetGoto, ccPresetSet
        // and ccPresetClear matching list positions 0 to 3.
        QComboBox* combo = Dialog->ComboBoxStandardCommand;
        while (combo->currentIndex() < item)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > item)
            QTest::keyClick(combo, Qt::Key_Up);
    }

    [[nodiscard]] QColor EditColour(int index) const
    {
        // The Base colour shows whether an edit is drawn as usable. The size tests expect the
        // window colour inside the size and the button face beyond it.
        return Dialog->ByteEdits[index]->palette().color(QPalette::Base);
    }

    std::unique_ptr<QWidget> Owner;
    TFormEditCustomCommand* Dialog = nullptr; // owned by Owner, like the program's
};

// One row of the layout table: a child's object name and its expected geometry relative to its
// parent.
struct TPlace {
    const char* Name;
    QRect Geometry;
};

TEST_F(EditorTest, IsBuiltAsTheFormLaysItOut)
{
    EXPECT_EQ(Dialog->windowTitle(), "Command editor");
    const Qt::WindowFlags flags = Dialog->windowFlags();
    // A tool window without system menu, minimise or maximise buttons. The next check, minimum
    // equal to maximum, makes it fixed size.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Dialog->size(), QSize(304, 189));
    EXPECT_EQ(Dialog->minimumSize(), Dialog->maximumSize());
    EXPECT_EQ(Dialog->font().family(), "Liberation Sans");
    EXPECT_EQ(Dialog->font().pixelSize(), 11);
    EXPECT_EQ(Dialog->parentWidget(), Owner.get());

    // Edit1 and Edit12 sit inside PanelUserCommand, and ComboBoxPresetNumber sits inside
    // PanelStandardCommand. Edit12 at x 272 is 8 + 11 × 24, so the edits lie 24 px apart.
    const TPlace places[] = {
        {"EditCustomCommandName", {8, 24, 137, 21}}, {"ComboBoxStandardCommand", {160, 24, 137, 21}},
        {"PanelUserCommand", {0, 56, 304, 81}},      {"PanelStandardCommand", {0, 56, 304, 81}},
        {"Edit1", {8, 16, 23, 21}},                  {"Edit12", {272, 16, 23, 21}},
        {"Label7", {152, 37, 23, 13}},               {"LabelCommandSizeLabel", {8, 58, 225, 13}},
        {"LabelCommandSizeValue", {240, 58, 16, 13}}, {"ScrollBarCommandSize", {261, 56, 34, 17}},
        {"ComboBoxPresetNumber", {160, 32, 137, 21}}, {"ButtonOk", {56, 152, 75, 25}},
        {"ButtonCancel", {169, 152, 75, 25}},
    };
    for (const TPlace& place : places) {
        const auto* widget = Dialog->findChild<QWidget*>(place.Name);
        ASSERT_NE(widget, nullptr) << place.Name;
        EXPECT_EQ(widget->geometry(), place.Geometry) << place.Name;
    }
    // These labels are checked only by position, since their width follows their text.
    for (const auto& [name, left, top] : {std::tuple{"LabelCustomCommandName", 8, 8}, {"LabelUserCommand", 160, 8},
                                          {"LabelCommandLabel", 8, 0}, {"LabelNumber", 160, 16}})
        EXPECT_EQ(Dialog->findChild<QLabel*>(name)->pos(), QPoint(left, top)) << name;

    EXPECT_EQ(Dialog->LabelCustomCommandName->text(), "Name:");
    EXPECT_EQ(Dialog->LabelUserCommand->text(), "Predefined command:");
    EXPECT_EQ(Dialog->LabelCommandLabel->text(), "Command:");
    EXPECT_EQ(Dialog->LabelCommandSizeLabel->text(), "Command size:");
    EXPECT_EQ(Dialog->LabelCommandSizeLabel->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(Dialog->LabelCommandSizeValue->text(), "12");
    EXPECT_EQ(Dialog->LabelNumber->text(), "Number:");
    EXPECT_EQ(Dialog->ButtonOk->text(), "OK");
    EXPECT_TRUE(Dialog->ButtonOk->isDefault());
    EXPECT_EQ(Dialog->ButtonCancel->text(), "Cancel");
    EXPECT_EQ(Dialog->EditCustomCommandName->maxLength(), 25);

    // The four types in this order; for a listed type, the current index equals the command type
    // value.
    const QComboBox* types = Dialog->ComboBoxStandardCommand;
    ASSERT_EQ(types->count(), 4);
    EXPECT_EQ(types->itemText(0), "User command");
    EXPECT_EQ(types->itemText(1), "Preset: goto");
    EXPECT_EQ(types->itemText(2), "Preset: set");
    EXPECT_EQ(types->itemText(3), "Preset: clear");
    EXPECT_EQ(types->currentIndex(), 0);
    EXPECT_FALSE(types->isEditable());
    EXPECT_EQ(types->maxVisibleItems(), 20);
    // The dialog is not shown yet, so isVisible would be false for both panels. isVisibleTo tells
    // which one will appear.
    EXPECT_FALSE(Dialog->PanelStandardCommand->isVisibleTo(Dialog));
    EXPECT_TRUE(Dialog->PanelUserCommand->isVisibleTo(Dialog));

    // The range 1 to 12 matches the twelve byte edits, and a new dialog starts at the full 12.
    const QScrollBar* size = Dialog->ScrollBarCommandSize;
    EXPECT_EQ(size->orientation(), Qt::Horizontal);
    EXPECT_EQ(size->minimum(), 1);
    EXPECT_EQ(size->maximum(), 12);
    EXPECT_EQ(size->value(), 12);
}

TEST_F(EditorTest, TheByteEditsAndLabelsAreNumberedAndTagged)
{
    for (int i = 0; i < 12; ++i) {
        const QLineEdit* edit = Dialog->ByteEdits[i];
        const QLabel* label = Dialog->ByteLabels[i];
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(label, nullptr);
        // Names count from 1 and tags from 0, so Edit1 carries tag 0. The equal x further down
        // keeps each number label above its own edit.
        EXPECT_EQ(edit->objectName(), QStringLiteral("Edit%1").arg(i + 1));
        EXPECT_EQ(TagOf(edit), i);
        EXPECT_EQ(edit->text(), "00");
        EXPECT_EQ(edit->maxLength(), 2);
        EXPECT_EQ(edit->parentWidget(), Dialog->PanelUserCommand);
        EXPECT_EQ(label->objectName(), QStringLiteral("Label%1").arg(i + 1));
        EXPECT_EQ(TagOf(label), i);
        EXPECT_EQ(label->text(), QString::number(i + 1));
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_EQ(label->x(), edit->x());
    }
}

TEST_F(EditorTest, ThePresetListHasOneFixedPitchItemPerNumber)
{
    const QComboBox* presets = Dialog->ComboBoxPresetNumber;
    // One item per byte value, so the index equals the preset number. Each text is 13 characters:
    // the number right-aligned in 6, then " - 0x", then two hex digits, as in "    90 - 0x5A".
    ASSERT_EQ(presets->count(), 256);
    EXPECT_EQ(presets->itemText(0), "     0 - 0x00");
    EXPECT_EQ(presets->itemText(5), "     5 - 0x05");
    EXPECT_EQ(presets->itemText(90), "    90 - 0x5A");
    EXPECT_EQ(presets->itemText(255), "   255 - 0xFF");
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(presets->itemText(i).size(), 13) << i;
    EXPECT_EQ(presets->maxVisibleItems(), 16);
    EXPECT_EQ(presets->font().family(), "Liberation Mono");
    EXPECT_TRUE(QFontInfo(presets->font()).fixedPitch());
    // Checks that the installed family was resolved, not a substitute, so the width checks in
    // NoTextIsClipped measure the real font.
    EXPECT_EQ(QFontInfo(Dialog->font()).family(), "Liberation Sans"); // installed, not a substitute
}

TEST_F(EditorTest, NoTextIsClipped)
{
    for (const QLabel* label : Dialog->findChildren<QLabel*>())
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->objectName().toStdString();
    for (const QPushButton* button : Dialog->findChildren<QPushButton*>()) {
        // A button's text plus the style's margin on both sides must fit inside the button's
        // width.
        const int margins = 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + margins, button->width())
            << button->objectName().toStdString();
    }
    const QFontMetrics metrics(Dialog->ComboBoxPresetNumber->font());
    // Item 255 is a widest text, and it must fit in the 137 px combo with 20 px left over.
    EXPECT_LT(metrics.horizontalAdvance(Dialog->ComboBoxPresetNumber->itemText(255)), 137 - 20);
}

TEST_F(EditorTest, OpensShowingTheCommand)
{
    TCustomCommand command = SampleCommand();
    // With a size of 3, the stored 09 01 0B at indices 3 to 6 must not appear in the edits.
    command.ByteCount = 3;
    command.CommandType = ccPresetSet;
    command.PresetNumber = 90;
    // A copy taken before Execute, to prove that Cancel changes no field.
    const TCustomCommand before = command;
    const bool result = ExecuteWith(command, [&] {
        EXPECT_EQ(Dialog->EditCustomCommandName->text(), "Wiper on");
        // On opening, the name edit has focus with all its text selected, so typing replaces the
        // name.
        EXPECT_EQ(Dialog->focusWidget(), Dialog->EditCustomCommandName);
        EXPECT_EQ(Dialog->EditCustomCommandName->selectedText(), "Wiper on");
        EXPECT_EQ(Dialog->ByteEdits[0]->text(), "FF");
        EXPECT_EQ(Dialog->ByteEdits[1]->text(), "01");
        EXPECT_EQ(Dialog->ByteEdits[2]->text(), "00");
        for (int i = 3; i < 12; ++i) {
            EXPECT_EQ(Dialog->ByteEdits[i]->text(), "00") << i; // not the stored 09, 01, 0B
            EXPECT_FALSE(Dialog->ByteEdits[i]->isEnabled()) << i;
        }
        EXPECT_EQ(Dialog->ScrollBarCommandSize->value(), 3);
        EXPECT_EQ(Dialog->LabelCommandSizeValue->text(), "3");
        EXPECT_EQ(Dialog->ComboBoxStandardCommand->currentText(), "Preset: set");
        EXPECT_EQ(Dialog->ComboBoxPresetNumber->currentIndex(), 90);
        EXPECT_EQ(Dialog->ComboBoxPresetNumber->currentText(), "    90 - 0x5A");
        EXPECT_TRUE(Dialog->PanelStandardCommand->isVisible());
        EXPECT_FALSE(Dialog->PanelUserCommand->isVisible());
        ClickCancel();
    });
    EXPECT_FALSE(result);
    ExpectSameCommand(command, before);
}

TEST_F(EditorTest, ChoosingATypeSwapsThePanels)
{
    TCustomCommand command = SampleCommand();
    static_cast<void>(ExecuteWith(command, [&] {
        EXPECT_TRUE(Dialog->PanelUserCommand->isVisible());
        ChooseType(ccPresetSet);
        EXPECT_EQ(Dialog->ComboBoxStandardCommand->currentText(), "Preset: set");
        EXPECT_TRUE(Dialog->PanelStandardCommand->isVisible());
        EXPECT_FALSE(Dialog->PanelUserCommand->isVisible());
        ChooseType(ccPresetClear);
        EXPECT_TRUE(Dialog->PanelStandardCommand->isVisible());
        ChooseType(ccUser);
        EXPECT_TRUE(Dialog->PanelUserCommand->isVisible());
        EXPECT_FALSE(Dialog->PanelStandardCommand->isVisible());
        ClickCancel();
    }));
}

TEST_F(EditorTest, ShrinkingTheSizeDisablesAndClearsTheEditsBeyondIt)
{
    TCustomCommand command = SampleCommand();
    command.ByteCount = 12;
    // If Base and Button were the same colour, the colour check below could not tell enabled edits
    // from disabled ones.
    const QColor windowColour = QGuiApplication::palette().color(QPalette::Base);
    const QColor buttonFace = QGuiApplication::palette().color(QPalette::Button);
    ASSERT_NE(windowColour, buttonFace);
    const bool result = ExecuteWith(command, [&] {
        EXPECT_EQ(Dialog->ByteEdits[5]->text(), "01");
        // 12 − 7 = 5, so indices 5 to 11 are disabled and set to 00. Index 5 held 01 before the
        // shrink.
        StepSize(-7);
        EXPECT_EQ(Dialog->ScrollBarCommandSize->value(), 5);
        EXPECT_EQ(Dialog->LabelCommandSizeValue->text(), "5");
        for (int i = 0; i < 12; ++i) {
            const bool inside = i < 5;
            EXPECT_EQ(Dialog->ByteEdits[i]->isEnabled(), inside) << i;
            EXPECT_EQ(Dialog->ByteLabels[i]->isEnabled(), inside) << i;
            EXPECT_EQ(EditColour(i), inside ? windowColour : buttonFace) << i;
            if (!inside) {
                EXPECT_EQ(Dialog->ByteEdits[i]->text(), "00") << i;
            }
        }
        EXPECT_EQ(Dialog->ByteEdits[3]->text(), "09");
        // Growing back re-enables the edits but does not bring back their old text. OK then stores
        // FF 01 00 09 00 followed by zeros.
        StepSize(+7);
        EXPECT_EQ(Dialog->LabelCommandSizeValue->text(), "12");
        for (int i = 0; i < 12; ++i) {
            EXPECT_TRUE(Dialog->ByteEdits[i]->isEnabled()) << i;
            EXPECT_TRUE(Dialog->ByteLabels[i]->isEnabled()) << i;
            EXPECT_EQ(EditColour(i), windowColour) << i;
        }
        EXPECT_EQ(Dialog->ByteEdits[5]->text(), "00"); // cleared, not restored
        EXPECT_EQ(Dialog->ByteEdits[6]->text(), "00");
        ClickOk();
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(command.ByteCount, 12);
    EXPECT_EQ(Hex(command.Bytes), "FF 01 00 09 00 00 00 00 00 00 00 00");
}

TEST_F(EditorTest, TheSizeFollowsTheMouseOnTheScrollBarArrows)
{
    TCustomCommand command = SampleCommand(); // 7 bytes
    const bool result = ExecuteWith(command, [&] {
        QScrollBar* size = Dialog->ScrollBarCommandSize;
        // A click 3 px from the left edge lands on the left arrow: 7 becomes 6. Two clicks on the
        // right arrow then make 8.
        QTest::mouseClick(size, Qt::LeftButton, {}, QPoint(3, size->height() / 2));
        EXPECT_EQ(size->value(), 6);
        QTest::mouseClick(size, Qt::LeftButton, {}, QPoint(size->width() - 3, size->height() / 2));
        QTest::mouseClick(size, Qt::LeftButton, {}, QPoint(size->width() - 3, size->height() / 2));
        EXPECT_EQ(size->value(), 8);
        EXPECT_EQ(Dialog->LabelCommandSizeValue->text(), "8");
        EXPECT_TRUE(Dialog->ByteEdits[7]->isEnabled());
        EXPECT_FALSE(Dialog->ByteEdits[8]->isEnabled());
        ClickOk();
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(command.ByteCount, 8);
    // Dropping the size to 6 cleared index 6 (0B), and raising it to 8 does not restore it.
    EXPECT_EQ(Hex(command.Bytes), "FF 01 00 09 00 01 00 00 00 00 00 00"); // the 7th byte was cleared
}

TEST_F(EditorTest, ACommandWithoutBytesOpensAtTwelveZerosAndKeepsThem)
{
    TCustomCommand command = SampleCommand();
    // A count of 0 opens as size 12 with every edit at 00, not the stored FF 01…. OK then writes
    // those twelve zeros back.
    command.ByteCount = 0;
    const bool result = ExecuteWith(command, [&] {
        EXPECT_EQ(Dialog->ScrollBarCommandSize->value(), 12);
        EXPECT_EQ(Dialog->LabelCommandSizeValue->text(), "12");
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(Dialog->ByteEdits[i]->text(), "00") << i;
            EXPECT_TRUE(Dialog->ByteEdits[i]->isEnabled()) << i;
        }
        ClickOk();
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(command.ByteCount, 12);
    EXPECT_EQ(Hex(command.Bytes), "00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST_F(EditorTest, ASingleDigitAndAnEmptiedEditAreStoredAsNumbers)
{
    TCustomCommand command = SampleCommand();
    const bool result = ExecuteWith(command, [&] {
        // A lone "A" is stored as 0x0A, and the second edit, emptied by two backspaces, as 0x00
        // where it held 01.
        TypeInto(Dialog->ByteEdits[0], "A");
        EXPECT_EQ(Dialog->ByteEdits[0]->text(), "A");
        QLineEdit* second = Dialog->ByteEdits[1];
        second->setFocus();
        second->end(false);
        QTest::keyClick(second, Qt::Key_Backspace);
        QTest::keyClick(second, Qt::Key_Backspace);
        EXPECT_EQ(second->text(), "");
        ClickOk();
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(command.ByteCount, 7);
    EXPECT_EQ(Hex(command.Bytes), "0A 00 00 09 00 01 0B 00 00 00 00 00");
}

TEST_F(EditorTest, TheByteEditsTakeOnlyHexDigitsInUpperCase)
{
    TCustomCommand command = SampleCommand();
    const bool result = ExecuteWith(command, [&] {
        QLineEdit* edit = Dialog->ByteEdits[0];
        // "g" is refused outright and the selected FF stays. Lower-case "f" is accepted and shown
        // upper-case.
        TypeInto(edit, "g");
        EXPECT_EQ(edit->text(), "FF"); // the selection was not even replaced
        TypeInto(edit, "f");
        EXPECT_EQ(edit->text(), "F");
        // From "xg-1 .c" only 1 and c get through, giving "1C"; "abc" then stops at the
        // two-character limit.
        TypeInto(edit, "xg-1 .c");
        EXPECT_EQ(edit->text(), "1C");
        TypeInto(edit, "abc");
        EXPECT_EQ(edit->text(), "AB"); // at most two

        // Pasting goes through the same rule.
        QGuiApplication::clipboard()->setText(QStringLiteral("zz"));
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), "AB");
        QGuiApplication::clipboard()->setText(QStringLiteral("e7"));
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), "E7");

        // The name takes anything.
        TypeInto(Dialog->EditCustomCommandName, "Go g!");
        EXPECT_EQ(Dialog->EditCustomCommandName->text(), "Go g!");
        ClickOk();
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(command.Bytes[0], 0xE7);
    EXPECT_EQ(command.Caption, "Go g!");
}

TEST_F(EditorTest, TheNameTakesAtMostTwentyFiveCharacters)
{
    TCustomCommand command = SampleCommand();
    const bool result = ExecuteWith(command, [&] {
        // Thirty characters are typed; the limit of 25 keeps up to "y" and drops "z0123".
        TypeInto(Dialog->EditCustomCommandName, "abcdefghijklmnopqrstuvwxyz0123");
        ClickOk();
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(command.Caption, "abcdefghijklmnopqrstuvwxy");
}

TEST_F(EditorTest, CancelAndEscapeKeepTheOldCommand)
{
    // The same edits are made in both runs, and the dialog is closed once by Cancel and once by
    // Escape.
    for (const bool useEscape : {false, true}) {
        TCustomCommand command = SampleCommand();
        const TCustomCommand before = command;
        const bool result = ExecuteWith(command, [&] {
            TypeInto(Dialog->EditCustomCommandName, "Changed");
            TypeInto(Dialog->ByteEdits[0], "12");
            StepSize(-3);
            ChooseType(ccPresetClear);
            QTest::keyClick(Dialog->ComboBoxPresetNumber, Qt::Key_Down);
            if (useEscape)
                QTest::keyClick(Dialog->EditCustomCommandName, Qt::Key_Escape);
            else
                ClickCancel();
        });
        EXPECT_FALSE(result) << (useEscape ? "Esc" : "Cancel");
        ExpectSameCommand(command, before);
    }
}

TEST_F(EditorTest, EnterConfirms)
{
    TCustomCommand command = SampleCommand();
    const bool result = ExecuteWith(command, [&] {
        TypeInto(Dialog->EditCustomCommandName, "Entered");
        // Return in the name edit triggers OK, the default button.
        QTest::keyClick(Dialog->EditCustomCommandName, Qt::Key_Return);
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(command.Caption, "Entered");
}

TEST_F(EditorTest, OkWritesEveryFieldWhateverTheType)
{
    // A preset command takes the bytes and size of the hidden byte panel too.
    TCustomCommand command = SampleCommand();
    bool result = ExecuteWith(command, [&] {
        TypeInto(Dialog->EditCustomCommandName, "Home");
        TypeInto(Dialog->ByteEdits[1], "a0");
        // 7 − 4 = 3, so OK stores FF A0 00 and clears the 09 at index 3. The preset list opens at
        // 33, and four Down presses reach 37.
        StepSize(-4);
        ChooseType(ccPresetGoto);
        QComboBox* presets = Dialog->ComboBoxPresetNumber;
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(presets, Qt::Key_Down);
        EXPECT_EQ(presets->currentIndex(), 37);
        ClickOk();
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(command.Caption, "Home");
    EXPECT_EQ(command.CommandType, ccPresetGoto);
    EXPECT_EQ(command.ByteCount, 3);
    EXPECT_EQ(Hex(command.Bytes), "FF A0 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(command.PresetNumber, 37);

    // A raw command keeps the number chosen on the hidden preset panel.
    result = ExecuteWith(command, [&] {
        EXPECT_TRUE(Dialog->PanelStandardCommand->isVisible());
        QTest::keyClick(Dialog->ComboBoxPresetNumber, Qt::Key_Up);
        ChooseType(ccUser);
        ClickOk();
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(command.CommandType, ccUser);
    EXPECT_EQ(command.PresetNumber, 36);
    EXPECT_EQ(command.ByteCount, 3);
}

TEST_F(EditorTest, AnUnchangedSizeKeepsTheStateItGaveBefore)
{
    TCustomCommand command = SampleCommand();
    command.ByteCount = 5;
    // The first run opens and cancels at size 5. The second run opens at the same size, so the
    // scroll bar value may not change, yet the edits must still be set up for 5.
    static_cast<void>(ExecuteWith(command, [&] { ClickCancel(); }));
    // 0x77 at index 6 is beyond the count of 5. It shows as 00, and OK writes 00 over it as well
    // as over the 01 at index 5.
    command.Bytes[6] = 0x77; // beyond the count: never shown
    const bool result = ExecuteWith(command, [&] {
        EXPECT_EQ(Dialog->ScrollBarCommandSize->value(), 5);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(Dialog->ByteEdits[i]->isEnabled(), i < 5) << i;
        EXPECT_EQ(Dialog->ByteEdits[6]->text(), "00");
        ClickOk();
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(Hex(command.Bytes), "FF 01 00 09 00 00 00 00 00 00 00 00");
}

TEST_F(EditorTest, EachUseShowsItsOwnCommand)
{
    // A fresh command with only a caption and preset 90. The EE typed here and then cancelled must
    // not show in the next use.
    TCustomCommand preset;
    preset.Caption = "Menu";
    preset.PresetNumber = 90;
    static_cast<void>(ExecuteWith(preset, [&] {
        TypeInto(Dialog->ByteEdits[0], "EE");
        ClickCancel();
    }));
    TCustomCommand raw = SampleCommand();
    static_cast<void>(ExecuteWith(raw, [&] {
        EXPECT_EQ(Dialog->EditCustomCommandName->text(), "Wiper on");
        EXPECT_EQ(Dialog->ByteEdits[0]->text(), "FF");
        EXPECT_EQ(Dialog->ComboBoxPresetNumber->currentIndex(), 33);
        EXPECT_TRUE(Dialog->PanelUserCommand->isVisible());
        EXPECT_FALSE(Dialog->PanelStandardCommand->isVisible());
        ClickCancel();
    }));
}

TEST_F(EditorTest, ATypeOutsideTheListChoosesNoItemAndIsKept)
{
    TCustomCommand command = SampleCommand();
    // 7 matches no list item, so the list shows no choice and the preset panel is shown. A size of
    // 200 is limited to 12, while OK keeps type 7 as it was.
    command.CommandType = 7; // written by hand into the settings file
    command.ByteCount = 200; // never more edits than there are
    const bool result = ExecuteWith(command, [&] {
        EXPECT_EQ(Dialog->ComboBoxStandardCommand->currentIndex(), -1);
        EXPECT_TRUE(Dialog->PanelStandardCommand->isVisible());
        EXPECT_EQ(Dialog->ScrollBarCommandSize->value(), 12);
        ClickOk();
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(command.CommandType, 7);
    EXPECT_EQ(command.ByteCount, 12);
}

TEST_F(EditorTest, SitsOverTheCentreOfItsOwnerEachTimeItIsShown)
{
    // The dialog's frame centre must land within 2 px (Manhattan distance) of the owner's centre,
    // at both positions.
    for (const QPoint ownerAt : {QPoint(100, 80), QPoint(300, 150)}) {
        Owner->move(ownerAt);
        TCustomCommand command = SampleCommand();
        static_cast<void>(ExecuteWith(command, [&] {
            const QPoint offset = Dialog->frameGeometry().center() - Owner->frameGeometry().center();
            EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
            ClickCancel();
        }));
    }
}

TEST_F(EditorTest, StaysOnTheScreenWhenItsOwnerIsAtTheEdge)
{
    const QRect screen = Owner->screen()->availableGeometry();
    // The owner sits 100 px inside the bottom-right corner, so a centred dialog would cross the
    // edge. Its frame must stay within the available area.
    Owner->move(screen.right() - 100, screen.bottom() - 100);
    TCustomCommand command = SampleCommand();
    static_cast<void>(ExecuteWith(command, [&] {
        EXPECT_TRUE(screen.contains(Dialog->frameGeometry()));
        ClickCancel();
    }));
}

TEST_F(EditorTest, ASecondEditWhileOneIsOpenIsRefused)
{
    TCustomCommand command = SampleCommand();
    TCustomCommand other = SampleCommand();
    const TCustomCommand before = other;
    const bool result = ExecuteWith(command, [&] {
        // Execute called while the dialog is already open returns false at once. The dialog stays
        // open, and `other` keeps every field.
        EXPECT_FALSE(Dialog->Execute(other));
        EXPECT_TRUE(Dialog->isVisible());
        ClickOk();
    });
    EXPECT_TRUE(result);
    ExpectSameCommand(other, before);
}

} // namespace
