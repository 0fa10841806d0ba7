// Modal popups, the file dialogue and the drop-down history on the Qt
// platform, operated through the keyboard and the mouse as an operator would.
#include <unistd.h>

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/qt/qt_internal.h"
#include "data/language_texts.h"
#include "tests/qt/qt_fixture.h"

namespace lq::qt {
namespace {

// Runs `act` on the next modal window (or open menu) once it shows.
void OnNextPopup(std::function<void(QWidget*)> act, bool menu = false) {
    // The popup calls below block in their own modal loop, so the handler cannot run after them.
    // This heap timer fires every 5 ms inside that loop until a popup is up. It then deletes
    // itself through deleteLater, so one call handles one popup.
    auto* t = new QTimer;
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, [t, act, menu] {
        QWidget* w = menu ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
        // Until a popup exists and is visible, the tick does nothing and the timer keeps polling,
        // so `act` never gets a window that is still being set up.
        if (!w || !w->isVisible()) return;
        // The timer is stopped before `act` runs. `act` may spin the event loop or open another
        // popup, and a live timer would otherwise fire again on the same window.
        t->stop();
        t->deleteLater();
        act(w);
    });
    t->start();
}

// Each test starts with the program's panels loaded, callbacks going to the recorder, and the data
// and main panels shown.
class QtPopupTest : public QtPanelsTest {
  protected:
    void SetUp() override {
        LoadPanels();
        Show();
    }
};

// In each case, `enter` and `escape` are the button numbers the caller gives to those keys, and
// `expected` is the number the popup returns. For example, {Key_Escape, 1, 2, 2} maps Escape to
// button 2, so 2 comes back.
TEST_F(QtPopupTest, GenericPopupAnswersWithTheButtonsOfEnterAndEscape) {
    struct Case {
        Qt::Key key;
        int enter, escape, expected;
    };
    const Case cases[] = {{Qt::Key_Return, 1, 1, 1},
                          {Qt::Key_Escape, 1, 1, 1},
                          {Qt::Key_Return, 2, 1, 2},
                          {Qt::Key_Escape, 2, 1, 1},
                          {Qt::Key_Escape, 1, 2, 2}};
    for (const Case& c : cases) {
        std::string title;
        // The lambda holds references to `title` and `c`. That works because it runs inside
        // GenericMessagePopup's modal loop, while this iteration is still alive.
        OnNextPopup([&](QWidget* w) {
            title = w->windowTitle().toStdString();
            QTest::keyClick(w, c.key);
        });
        // The nullptr and 0 mean no entry field. The last two arguments are the button numbers for
        // Enter and Escape.
        EXPECT_EQ(qp.GenericMessagePopup("ATTENTION!", "Could not establish connection!", "CLOSE",
                                         "OFFLINE", nullptr, 0, c.enter, c.escape),
                  c.expected);
        EXPECT_EQ(title, "ATTENTION!");
    }
    // A click on a button gives its number.
    OnNextPopup([](QWidget* w) {
        // The buttons are found by object name. Clicking "button2" returns 2 even though both keys
        // map to 1.
        QTest::mouseClick(w->findChild<QPushButton*>("button2"), Qt::LeftButton);
    });
    EXPECT_EQ(qp.GenericMessagePopup("T", "x", "CLOSE", "OFFLINE", nullptr, 0, 1, 1), 2);
}

// Return, Space (on the focused button) and Escape give the answers the
// caller chose; the close box gives Escape's.
TEST_F(QtPopupTest, KeysAnswerWithTheButtonsTheCallerChose) {
    struct Case {
        Qt::Key key;
        ConfirmKeys keys;
        int expected;
    };
    // With kConfirmKeysNo, all three keys answer 0. With ConfirmKeys{1, 0}, Space on the focused
    // button answers 1 while Escape still answers 0.
    const Case confirms[] = {
        {Qt::Key_Return, kConfirmKeysNo, 0},    {Qt::Key_Space, kConfirmKeysNo, 0},
        {Qt::Key_Escape, kConfirmKeysNo, 0},    {Qt::Key_Return, ConfirmKeys{1, 1}, 1},
        {Qt::Key_Escape, ConfirmKeys{1, 1}, 1}, {Qt::Key_Space, ConfirmKeys{1, 0}, 1},
        {Qt::Key_Escape, ConfirmKeys{1, 0}, 0},
    };
    for (const Case& c : confirms) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.keys.enter << c.keys.escape);
        OnNextPopup([&](QWidget* w) {
            // The key goes to the focused widget, as a real key press would. Space only presses a
            // button that has the focus.
            QWidget* focus = w->focusWidget() ? w->focusWidget() : w;
            QTest::keyClick(focus, c.key);
        });
        EXPECT_EQ(qp.ConfirmPopup("ATTENTION!", "Proceed?", c.keys), c.expected);
    }
    // The connection popup: OFFLINE on Return and Space, CLOSE on Escape.
    const std::pair<Qt::Key, int> generic[] = {
        {Qt::Key_Return, 2}, {Qt::Key_Space, 2}, {Qt::Key_Escape, 1}};
    // With Enter mapped to button 2, the popup must give button2 the initial focus. That is why
    // both Return and Space answer OFFLINE here.
    for (const auto& [key, expected] : generic) {
        SCOPED_TRACE(key);
        std::string focused;
        // The init-capture copies the loop's structured binding into the lambda, which runs later
        // inside the modal loop.
        OnNextPopup([&, key = key](QWidget* w) {
            QWidget* focus = w->focusWidget() ? w->focusWidget() : w;
            focused = focus->objectName().toStdString();
            QTest::keyClick(focus, key);
        });
        EXPECT_EQ(qp.GenericMessagePopup("ATTENTION!", "Could not establish connection!", "CLOSE",
                                         "OFFLINE", nullptr, 0, 2, 1),
                  expected);
        EXPECT_EQ(focused, "button2");
    }
}

// Every popup of the assistant and of the file checks, in German and in
// Polish, is as wide as its whole title in the title font and room for the
// bar's buttons, and no wider than the screen.
TEST_F(QtPopupTest, PopupsShowTheirWholeTitleWithinTheScreen) {
    enum Kind { Entry, Buttons, Message, Confirm };
    struct Case {
        Kind kind;
        const char* title;
        // This points to an array of one text per language. When it is null, the case uses `text`
        // instead.
        const char* const (*table)[kLanguages];  // assistant texts by language, or nullptr
        const char* text;
    };
    const Case cases[] = {
        {Entry, "Parameter MAXCOL-No.", &AssistTextAskColorCount, nullptr},
        {Entry, "MAXCOL-No.", &AssistTextCountOutOfRange, nullptr},
        {Buttons, "Parameter POWER, GAIN, INTEGRAL", &AssistTextPlaceBrightest, nullptr},
        {Message, "TEACH COLOR 30", &AssistTextPlaceColor, nullptr},
        {Message, "", &AssistTextSavedToEeprom, nullptr},
        {Confirm, "", &AssistTextTooBright, nullptr},
        {Confirm, "ATTENTION!", nullptr,
         "Selected file is not a parameter file! \nDo you want to proceed anyway?"},
        {Message, "ATTENTION!", nullptr, "No file was selected!"},
        {Message, "Attention!", nullptr, "TEACH VECTOR 0\n"},
    };
    // The width yardstick uses the same font the popups use for their titles.
    const QFontMetrics fm(PopupTitleFont());
    // Indices 0 and 6 are the two languages named in the comment above the test.
    for (int language : {0, 6}) {
        for (const Case& c : cases) {
            const std::string text = c.table ? AssistText(*c.table, language) : c.text;
            SCOPED_TRACE(testing::Message() << language << " \"" << c.title << "\"");
            int width = 0, screenWidth = 0;
            OnNextPopup([&](QWidget* w) {
                width = w->width();
                screenWidth = w->screen()->availableGeometry().width();
                // Escape closes each popup, so the call in the switch below returns.
                QTest::keyClick(w, Qt::Key_Escape);
            });
            std::string entry;
            switch (c.kind) {
                case Entry:
                    // This opens the generic popup with an entry field of maximum length 49, which
                    // is the widest kind of popup checked.
                    qp.GenericMessagePopup(c.title, text, "OK", "CANCEL", &entry, 49, 1, 2);
                    break;
                case Buttons:
                    qp.GenericMessagePopup(c.title, text, "OK", "CANCEL", nullptr, 0, 1, 2);
                    break;
                case Message:
                    qp.MessagePopup(c.title, text);
                    break;
                case Confirm:
                    qp.ConfirmPopup(c.title, text);
                    break;
            }
            // The popup's lower bound is the title's advance plus four line heights of room for
            // the title bar's buttons. For example, a 300 px title in a font 20 px high needs at
            // least 380 px.
            EXPECT_GE(width, fm.horizontalAdvance(QString::fromUtf8(c.title)) + 4 * fm.height());
            EXPECT_LE(width, screenWidth);
        }
    }
}

TEST_F(QtPopupTest, GenericPopupEntryIsCutToItsMaximumLength) {
    // The entry starts as "ab". selectAll below makes the typed digits replace it.
    std::string entry = "ab";
    OnNextPopup([](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        // Nine digits are typed into a field limited to 4. Only "1234" survives, and Return
        // answers button 1.
        QTest::keyClicks(edit, "123456789");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(qp.GenericMessagePopup("Q", "Number?", "OK", "CANCEL", &entry, 4, 1, 2), 1);
    EXPECT_EQ(entry, "1234");
}

TEST_F(QtPopupTest, ConfirmAndMessagePopups) {
    std::string text;
    OnNextPopup([&](QWidget* w) {
        // The cast relies on confirm and message popups being QMessageBox instances, which the
        // button(QMessageBox::Yes) lookup also needs.
        text = static_cast<QMessageBox*>(w)->text().toStdString();
        QTest::mouseClick(static_cast<QMessageBox*>(w)->button(QMessageBox::Yes), Qt::LeftButton);
    });
    EXPECT_EQ(qp.ConfirmPopup("ATTENTION!", "Proceed?"), 1);
    EXPECT_EQ(text, "Proceed?");
    OnNextPopup([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    // Escape on a confirm popup answers 0, the NO answer.
    EXPECT_EQ(qp.ConfirmPopup("ATTENTION!", "Proceed?"), 0);
    OnNextPopup([&](QWidget* w) {
        text = static_cast<QMessageBox*>(w)->text().toStdString();
        QTest::keyClick(w, Qt::Key_Return);
    });
    qp.MessagePopup("INFO!", "Select your language.");
    EXPECT_EQ(text, "Select your language.");
}

TEST_F(QtPopupTest, AutomaticAnswersShowNothing) {
    // Automatic answers show no window, and no OnNextPopup is installed here. Any popup that did
    // show would block the test.
    qp.SetAutomaticPopupAnswers(true);
    qp.MessagePopup("INFO!", "x");
    EXPECT_EQ(qp.ConfirmPopup("ATTENTION!", "x"), 0);
    // The automatic answer is 2 even though Enter and Escape are both mapped to 1.
    EXPECT_EQ(qp.GenericMessagePopup("ATTENTION!", "x", "CLOSE", "OFFLINE", nullptr, 0, 1, 1), 2);
    std::string path = "unchanged";
    // A cancelled file selection must leave the caller's path untouched.
    EXPECT_EQ(qp.FileSelectPopup(FileSelectRequest{}, path), FILE_SELECT_CANCELLED);
    EXPECT_EQ(path, "unchanged");
}

TEST_F(QtPopupTest, FileDialogTellsExistingFilesFromNewNames) {
    // Putting the process id in the directory name keeps concurrent test runs from sharing files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("lq_qt_files_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Only Parameter.ini exists. Every other name in the cases is new to the dialog.
    std::ofstream(dir / "Parameter.ini") << "[GENERAL INFO]\n";
    struct Case {
        bool save;
        const char* typed;  // nullptr: keep the default name
        bool cancel;
        int expected;
        const char* file;
    };
    // The default name is Parameter.ini, so keeping it finds the existing file in both save and
    // open mode. Typing fresh.ini in save mode yields a new name.
    const Case cases[] = {
        {true, nullptr, false, FILE_SELECT_EXISTING, "Parameter.ini"},
        {true, "fresh.ini", false, FILE_SELECT_NEW, "fresh.ini"},
        {false, nullptr, false, FILE_SELECT_EXISTING, "Parameter.ini"},
        {false, nullptr, true, FILE_SELECT_CANCELLED, nullptr},
        // Opening a name that does not exist ends the dialogue as a new name,
        // which GET takes as cancelled.
        {false, "missing.ini", false, FILE_SELECT_NEW, "missing.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "default name");
        OnNextPopup([&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            // Only Qt's own dialog has child widgets such as fileNameEdit that the test can reach.
            EXPECT_TRUE(dlg->testOption(QFileDialog::DontUseNativeDialog));
            if (c.cancel) {
                // Rejecting the dialog must give FILE_SELECT_CANCELLED.
                dlg->reject();
                return;
            }
            auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            // selectFile puts the typed name in the name field. Return on that field then accepts
            // the dialog as a user would.
            if (c.typed) dlg->selectFile(QString::fromUtf8(c.typed));
            QTest::keyClick(name, Qt::Key_Return);
        });
        // The request holds the directory, the default name, the filter, a fourth string and the
        // save flag.
        FileSelectRequest req{dir.string(), "Parameter.ini", "*.ini", "Parameter", c.save};
        std::string path;
        EXPECT_EQ(qp.FileSelectPopup(req, path), c.expected);
        if (c.file) {
            // The returned path is the directory joined with the chosen name, even for a name that
            // does not exist yet.
            EXPECT_EQ(path, (dir / c.file).string());
        }
    }
    std::filesystem::remove_all(dir);
}

// Hooks that record what the toolkit forwards and complete like a history list.
struct FakeHooks : DropDownHooks {
    // `qp` and `panel` must be set before the hooks are attached, because OnTextEdited and OnPick
    // read and write the field through them.
    QtPlatform* qp = nullptr;
    int panel = 0;
    std::vector<std::string> items{"sensor-a.local", "192.168.0.7"};
    std::vector<std::string> log;
    // This is the code of the last forwarded key. Backspace and Down arrive as 0.
    int lastKey = 0;
    void OnKey(int code) override {
        lastKey = code;
        log.push_back("key " + std::to_string(code));
    }
    void OnTextEdited() override {
        log.push_back("edited");
        const std::string typed = qp->GetCtrlValString(panel, STRING_IP_ADRESS);
        // Completion happens only when the text is "s" and the last key had a non-zero code. A
        // Backspace that leaves "s" therefore does not complete again.
        if (typed == "s" && lastKey != 0) {
            qp->SetCtrlVal(panel, STRING_IP_ADRESS, items[0]);
            // The selection starts at 1 with length size - 1. For "sensor-a.local", which has 14
            // characters, that selects the 13 characters "ensor-a.local" after the typed "s".
            qp->SetCtrlTextSelection(panel, STRING_IP_ADRESS, 1,
                                     static_cast<int>(items[0].size()) - 1);
        }
    }
    int ItemCount() const override { return static_cast<int>(items.size()); }
    std::string ItemText(int i) const override { return items[i]; }
    void OnPick(int index) override {
        log.push_back("pick " + std::to_string(index));
        qp->SetCtrlVal(panel, STRING_IP_ADRESS, items[index]);
    }
};

TEST_F(QtPopupTest, DropDownForwardsKeysEditsAndPicks) {
    const int c = a.s.tpConnect;
    FakeHooks hooks;
    hooks.qp = &qp;
    hooks.panel = c;
    // The field's own callbacks go into the same log as the hooks' calls, so the order of all of
    // them can be checked together.
    rec.onControl = [&](const Call& call) {
        if (call.control == STRING_IP_ADRESS)
            hooks.log.push_back("callback " + std::to_string(call.event));
    };
    QWidget* field = W(c, STRING_IP_ADRESS);
    // This is the field's place before the arrow is attached. The checks below compare against it.
    const QRect before = field->geometry();
    qp.AttachDropDown(c, STRING_IP_ADRESS, &hooks);
    qp.SetDropDownFrameColor(c, STRING_IP_ADRESS, COLOR_FRAME_GRAY);
    auto* arrow = field->parentWidget()->findChild<QToolButton*>("STRING_IP_ADRESS_ARROW");
    ASSERT_NE(arrow, nullptr);
    // Field and arrow share the field's old place.
    EXPECT_EQ(field->geometry().united(arrow->geometry()), before);
    // Attaching a drop-down gives the field a maximum length of 255.
    EXPECT_EQ(qp.GetCtrlMaxLength(c, STRING_IP_ADRESS), 255);

    // Typing "s": the key first, then the edit, then the field's own callback;
    // the completion the hooks made stays selected for the next key to replace.
    field->setFocus();
    // The log must show the forwarded key, then the edit, then the field's own callback with event
    // 2.
    QTest::keyClick(field, Qt::Key_S);
    EXPECT_EQ(hooks.log, (std::vector<std::string>{"key 115", "edited", "callback 2"}));
    auto* edit = static_cast<QLineEdit*>(field);
    EXPECT_EQ(edit->text().toStdString(), "sensor-a.local");
    EXPECT_EQ(edit->selectedText().toStdString(), "ensor-a.local");
    hooks.log.clear();
    // Backspace is forwarded as 0 and deletes the selected completion, leaving "s".
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(hooks.log, (std::vector<std::string>{"key 0", "edited", "callback 2"}));
    EXPECT_EQ(edit->text().toStdString(), "s");

    // Down opens the list; picking item 1 goes to the hooks, focus back on the field.
    hooks.log.clear();
    // Passing `true` makes the handler wait for a popup menu instead of a modal window. It clicks
    // the centre of the second entry.
    OnNextPopup(
        [](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->actions().size(), 2);
            QTest::mouseClick(menu, Qt::LeftButton, {},
                              menu->actionGeometry(menu->actions()[1]).center());
        },
        true);
    // Down is forwarded as key 0 before the list opens. The pick then reaches OnPick with index 1.
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(hooks.log, (std::vector<std::string>{"key 0", "pick 1"}));
    EXPECT_EQ(edit->text().toStdString(), "192.168.0.7");

    // A click on the arrow opens it too; closing it picks nothing.
    hooks.log.clear();
    // Closing the menu without a choice must not call OnPick.
    OnNextPopup([](QWidget* w) { w->close(); }, true);
    QTest::mouseClick(arrow, Qt::LeftButton);
    EXPECT_TRUE(hooks.log.empty());

    // Hiding the combination hides field, arrow and frame.
    qp.SetDropDownVisible(c, STRING_IP_ADRESS, false);
    EXPECT_FALSE(field->isVisible());
    EXPECT_FALSE(arrow->isVisible());
    EXPECT_FALSE(field->parentWidget()->findChild<QWidget*>("STRING_IP_ADRESS_FRAME")->isVisible());
    qp.SetDropDownVisible(c, STRING_IP_ADRESS, true);
    EXPECT_TRUE(arrow->isVisible());

    // Detached, the field gets its room back and keys are no longer forwarded.
    qp.AttachDropDown(c, STRING_IP_ADRESS, nullptr);
    EXPECT_EQ(field->geometry(), before);
    hooks.log.clear();
    QTest::keyClick(field, Qt::Key_X);
    // After detaching, only the field's own callback is logged.
    EXPECT_EQ(hooks.log, (std::vector<std::string>{"callback 2"}));
}

// A popup lives on the stack of the call that opened it; the panel under it
// may be discarded meanwhile (a timer, a descriptor's callback). The popup must
// survive its parent: a dialogue still answers its caller, a menu picks nothing.
TEST_F(QtPopupTest, DiscardingThePanelUnderAnOpenPopupKeepsThePopup) {
    const int main = a.s.mainPanel;
    QWidget* parent = qp.PanelWidgetOf(main);
    // This makes the main panel the active window, so it is the panel under the popup.
    QApplication::setActiveWindow(parent);
    QWidget* seen = nullptr;
    OnNextPopup([&](QWidget* w) {
        seen = w;
        // The panel is discarded while the popup's modal loop is still running.
        qp.DiscardPanel(main);
        EXPECT_TRUE(w->isVisible());
        // The detached dialog still delivers button 2 to its caller.
        QTest::mouseClick(w->findChild<QPushButton*>("button2"), Qt::LeftButton);
    });
    EXPECT_EQ(qp.GenericMessagePopup("T", "x", "CLOSE", "OFFLINE", nullptr, 0, 1, 1), 2);
    EXPECT_NE(seen, nullptr);
    // After the discard, the main panel no longer has a widget.
    EXPECT_EQ(qp.PanelWidgetOf(main), nullptr);
}

TEST_F(QtPopupTest, DiscardingThePanelUnderAnOpenDropDownClosesTheMenu) {
    const int c = a.s.tpConnect;
    FakeHooks hooks;
    hooks.qp = &qp;
    hooks.panel = c;
    qp.AttachDropDown(c, STRING_IP_ADRESS, &hooks);
    auto* arrow =
        W(c, STRING_IP_ADRESS)->parentWidget()->findChild<QToolButton*>("STRING_IP_ADRESS_ARROW");
    ASSERT_NE(arrow, nullptr);
    const int main = a.s.mainPanel;
    bool opened = false;
    OnNextPopup(
        [&](QWidget* w) {
            opened = true;
            // Discarding the main panel while the menu is open must close the menu immediately.
            qp.DiscardPanel(main);
            EXPECT_FALSE(w->isVisible());
        },
        true);
    QTest::mouseClick(arrow, Qt::LeftButton);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(hooks.log.empty());
    // Discarding the main panel also removes the connection control, as this check shows.
    EXPECT_EQ(qp.ControlWidget(c, STRING_IP_ADRESS), nullptr);
}

TEST_F(QtPopupTest, EmptyTitlesStayEmptyAndButtonsSayWhatTheTextsSay) {
    std::string title;
    std::vector<std::string> buttons;
    // Button texts are sorted so the check does not depend on the buttons' order on screen.
    auto record = [&](QWidget* w) {
        title = w->windowTitle().toStdString();
        buttons.clear();
        for (auto* b : w->findChildren<QPushButton*>()) buttons.push_back(b->text().toStdString());
        std::sort(buttons.begin(), buttons.end());
    };
    OnNextPopup([&](QWidget* w) {
        record(w);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(qp.ConfirmPopup("", "Press YES or NO."), 0);
    // The test compares the trimmed title, so a title of only whitespace also passes.
    EXPECT_TRUE(QString::fromStdString(title).trimmed().isEmpty()) << title;
    EXPECT_EQ(buttons, (std::vector<std::string>{"NO", "YES"}));
    OnNextPopup([&](QWidget* w) {
        record(w);
        QTest::keyClick(w, Qt::Key_Return);
    });
    qp.MessagePopup("", "Click on OK.");
    EXPECT_TRUE(QString::fromStdString(title).trimmed().isEmpty()) << title;
    EXPECT_EQ(buttons, std::vector<std::string>{"OK"});
    OnNextPopup([&](QWidget* w) {
        record(w);
        QTest::keyClick(w, Qt::Key_Return);
    });
    EXPECT_EQ(qp.GenericMessagePopup("", "Number?", "OK", "CANCEL", nullptr, 0, 1, 2), 1);
    EXPECT_TRUE(QString::fromStdString(title).trimmed().isEmpty()) << title;
}

// The report of a file with every teach vector missing is far taller than a
// small screen: it scrolls, and its OK button stays on the screen.
TEST_F(QtPopupTest, AMessageTallerThanTheScreenScrollsAndKeepsItsButtonOnScreen) {
    std::string report =
        "Following teach vectors could not be read \nand where set to default value:\n\n";
    // The report gets 64 lines, far more than fit on a small screen.
    for (int n = 0; n < 64; ++n) report += "TEACH VECTOR " + std::to_string(n) + "\n";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    bool onScreen = false;
    std::string shown;
    OnNextPopup([&](QWidget* w) {
        auto* ok = w->findChild<QPushButton*>();
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), "OK");
        // Both the popup's frame and the OK button's global rectangle must lie inside the screen's
        // available area.
        onScreen = screen.contains(w->frameGeometry()) &&
                   screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()));
        // The label must hold the whole report, so scrolling is needed rather than cutting the
        // text.
        if (auto* label = w->findChild<QLabel*>()) shown = label->text().toStdString();
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    qp.MessagePopup("Attention!", report);
    EXPECT_TRUE(onScreen) << "screen " << screen.height() << " px high";
    EXPECT_EQ(shown, report);
}

}  // namespace
}  // namespace lq::qt
