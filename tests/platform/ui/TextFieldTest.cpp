#include "UiTesting.h"

#include "platform/ui/Actions.h"
#include "platform/ui/Application.h"
#include "platform/ui/CommandEvent.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/ViewWidget.h"
#include "platform/ui/qt/WindowWidget.h"

#include <QAccessible>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace platform;
using namespace platform::ui;

namespace {

class Watcher : public Object, public TextFieldDelegate {
public:
    void controlTextDidChange(TextField& f) override { changes.push_back(f.stringValue()); }
    std::vector<std::string> changes;
};

// Makes its field read-only once it holds `lockAt`, from inside the change
// report, and notes whether the field's line editor was still there then.
class Locker : public Object, public TextFieldDelegate {
public:
    void controlTextDidChange(TextField& f) override {
        if (f.stringValue() != lockAt) return;
        f.setEnabled(false);
        f.setEditable(false);
        editorAliveAfterLocking = !editor.isNull();
    }
    std::string lockAt;
    QPointer<QLineEdit> editor;
    bool editorAliveAfterLocking = false;
};

class TextFieldTest : public uitest::UiTest {};

// The toolkit's line editor of the field in the window of that title.
QLineEdit* lineEditorIn(const char* title) {
    QLineEdit* edit = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle().startsWith(QString::fromUtf8(title)))
            if (auto* found = w->findChild<QLineEdit*>()) edit = found;
    return edit;
}

}   // namespace

TEST_F(TextFieldTest, EditsGoThroughTheFieldAndThePasteboard) {
    auto window = make<Window>(Rect(0, 0, 300, 100));
    auto field = make<TextField>(Rect(10, 10, 200, 22));
    auto watcher = make<Watcher>();
    field->setDelegate(watcher);
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront();
    EXPECT_TRUE(field->isEditable());
    EXPECT_TRUE(field->acceptsFirstResponder());

    field->setStringValue("host");
    field->selectText();
    EXPECT_EQ(window->firstResponder(), field.get());
    Pasteboard::general().setString("ftp.example.org");
    field->paste(nullptr);   // replaces the selected text
    EXPECT_EQ(field->stringValue(), "ftp.example.org");
    ASSERT_FALSE(watcher->changes.empty());
    EXPECT_EQ(watcher->changes.back(), "ftp.example.org");

    Pasteboard::general().setString("");
    field->selectAll(nullptr);
    field->copy(nullptr);
    EXPECT_EQ(Pasteboard::general().string(), "ftp.example.org");

    // Edit > Delete reaches the field and takes the selected text only.
    field->setStringValue("ftp.example.org");
    field->selectText();
    field->deleteSelection(nullptr);
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_EQ(watcher->changes.back(), "");
    EXPECT_EQ(Pasteboard::general().string(), "ftp.example.org");
    EXPECT_EQ(Application::shared().targetForAction(Actions::named("delete:")), field.get());

    // A label draws its text through its cell and takes no focus.
    auto label = make<TextField>(Rect(10, 50, 200, 17));
    label->setEditable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setStringValue("Host:");
    EXPECT_FALSE(label->acceptsFirstResponder());
    EXPECT_EQ(label->stringValue(), "Host:");
    window->close();
}

// A key typed into a field whose change report makes the field read-only:
// the line editor still runs its own key handling after the report, so it
// must outlive it and go only afterwards.
TEST_F(TextFieldTest, ALineEditorMadeReadOnlyByItsOwnKeyOutlivesTheKey) {
    auto window = make<Window>(Rect(0, 0, 300, 100));
    window->setTitle("ReadOnlyFromItsKey");
    auto field = make<TextField>(Rect(10, 10, 200, 22));
    auto locker = make<Locker>();
    locker->lockAt = "anonymous";
    field->setDelegate(locker);
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront();
    field->setStringValue("anonymou");
    field->selectText();
    Application::shared().processEvents();
    QLineEdit* edit = lineEditorIn("ReadOnlyFromItsKey");
    ASSERT_NE(edit, nullptr);
    locker->editor = edit;
    edit->setFocus();
    edit->end(false);

    QTest::keyClick(edit, Qt::Key_S, Qt::NoModifier);
    EXPECT_TRUE(locker->editorAliveAfterLocking) << "the editor went while its key was being handled";
    EXPECT_EQ(field->stringValue(), "anonymous");
    EXPECT_FALSE(field->isEditable());
    EXPECT_FALSE(field->acceptsFirstResponder());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Application::shared().processEvents();
    EXPECT_TRUE(locker->editor.isNull()) << "the read-only field keeps its editor";

    // Editable again: a new editor with the text.
    field->setEnabled(true);
    field->setEditable(true);
    EXPECT_TRUE(field->acceptsFirstResponder());
    EXPECT_EQ(field->stringValue(), "anonymous");
    window->close();
}

// A field that takes only some characters still takes the editing keys:
// Ctrl+A selects its text, so that what is typed next replaces it; Return
// and Escape go on to the window.
TEST_F(TextFieldTest, AKeyFilterLeavesTheEditingKeysAlone) {
    auto window = make<Window>(Rect(0, 0, 300, 100));
    window->setTitle("FilteredField");
    auto field = make<TextField>(Rect(10, 10, 200, 22));
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront();
    int refused = 0;
    field->setKeyFilter([&](const Event& key) {
        const std::string c = key.characters();
        if (c.size() == 1 && c[0] >= '0' && c[0] <= '7') return TextField::KeyFilterResult::Accept;
        ++refused;
        return TextField::KeyFilterResult::Refuse;
    });
    field->setStringValue("755");
    field->selectText();
    Application::shared().processEvents();
    QLineEdit* edit = lineEditorIn("FilteredField");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->end(false);

    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->selectedText().toStdString(), "755") << "Ctrl+A selects the text";
    QTest::keyClicks(edit, "7x5");
    EXPECT_EQ(field->stringValue(), "75") << "the typed digits replace the selection, the letter is refused";
    // Return, Escape and the shortcuts are the window's and the editor's, not typed characters.
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(edit, k);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(refused, 1) << "only the letter is refused";
    EXPECT_EQ(field->stringValue(), "75");
    window->close();
}

// The window hears the keys going up in its fields, as its handler may
// follow what is typed there.
TEST_F(TextFieldTest, AKeyGoingUpInAFieldReachesItsWindow) {
    auto window = make<Window>(Rect(0, 0, 300, 100));
    window->setTitle("KeyUpField");
    std::vector<std::string> ups;
    window->setCommandHandler([&](CommandEvent& e) {
        if (e.kind() == CommandEventKind::RawKeyUp) ups.push_back(e.characters());
        return false;
    });
    auto field = make<TextField>(Rect(10, 10, 200, 22));
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront();
    field->setKeyFilter([](const Event&) { return TextField::KeyFilterResult::Accept; });
    field->selectText();
    Application::shared().processEvents();
    QLineEdit* edit = lineEditorIn("KeyUpField");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();

    QTest::keyClicks(edit, "64");
    EXPECT_EQ(field->stringValue(), "64");
    EXPECT_EQ(ups, (std::vector<std::string>{"6", "4"}));
    window->close();
}

TEST_F(TextFieldTest, TheCellMeasuresOneLineOrWrappedText) {
    auto field = make<TextField>(Rect(0, 0, 100, 20));
    field->setEditable(false);
    field->setBezeled(false);
    field->setStringValue("a few words of text to wrap");
    Ref<Cell> cell = field->cell();
    Size one = cell->cellSizeForBounds(Rect(0, 0, 1000, 100));
    EXPECT_GT(one.width, field->font().widthOfString("a few words"));
    EXPECT_EQ(cell->cellSizeForBounds(Rect(0, 0, 50, 100)).width, 50);   // kept within the bounds
    cell->setWraps(true);
    Size wrapped = cell->cellSizeForBounds(Rect(0, 0, 60, 100));
    EXPECT_LE(wrapped.width, 60);
    EXPECT_GT(wrapped.height, one.height * 1.5);
}

// What assistive technologies read of a field: the text of a plain field,
// only bullets of a secure one (any program on the session bus may read the
// tree), which is marked as a password field.
TEST_F(TextFieldTest, ASecureFieldIsReadByAssistiveTechnologiesAsBulletsOnly) {
    auto window = make<Window>(Rect(0, 0, 300, 100));
    auto plain = make<TextField>(Rect(10, 10, 200, 22));
    auto secure = make<TextField>(Rect(10, 40, 200, 22));
    secure->setSecure(true);
    window->contentView()->addSubview(plain);
    window->contentView()->addSubview(secure);
    window->makeKeyAndOrderFront();
    plain->setStringValue("host");
    secure->setStringValue("s\u00e9cret");
    QApplication::processEvents();
    struct Case {
        Ref<TextField> field;
        bool editable;
    };
    for (const Case& c : {Case{plain, true}, Case{secure, true}, Case{secure, false}}) {
        c.field->setEditable(c.editable);
        QWidget* shown = nullptr;
        for (auto* w : detail::WindowAccess::widget(*window)->findChildren<QWidget*>())
            if (auto* v = dynamic_cast<detail::ViewWidget*>(w); v && v->view() == c.field.get()) shown = w;
        ASSERT_TRUE(shown);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(shown);
        ASSERT_TRUE(face);
        const bool isSecure = c.field == secure;
        SCOPED_TRACE(isSecure ? (c.editable ? "secure" : "secure, not editable") : "plain");
        for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
            EXPECT_FALSE(face->text(t).contains(QStringLiteral("cret"))) << "the password in the clear";
        EXPECT_EQ(face->state().passwordEdit, isSecure);
        EXPECT_EQ(face->text(QAccessible::Value),
                  isSecure ? QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022") : QStringLiteral("host"));
    }
    window->close();
}

TEST(PasteboardTest, FileListsAndText) {
    uitest::useOffscreen();
    Pasteboard& pb = Pasteboard::general();
    pb.setFileList({"/tmp/a file", "/home/x/b.txt"});
    EXPECT_TRUE(pb.hasFileList());
    EXPECT_EQ(pb.fileList(), (std::vector<std::string>{"/tmp/a file", "/home/x/b.txt"}));
    pb.setString("just text");
    EXPECT_FALSE(pb.hasFileList());
    EXPECT_EQ(pb.string(), "just text");
    pb.clearContents();
    EXPECT_FALSE(pb.hasString());
}
