/*
 * Shows and edits one line of text. The cell keeps the text and the look, and a toolkit line
 * editor lies over the field while the cell is editable. updateEditor() creates, refreshes or
 * drops that editor, so setters change the cell first and call it after. User edits come back
 * through the editor's signals: the text is stored in the cell, then the delegate is told. Focus
 * can start at the window or at the editor, and inFocusChange_ keeps one side from calling back
 * into the other.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/Actions.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>

namespace platform::ui {

namespace {

// The toolkit's line editor, telling its field when it gets the focus.
class LineEditor final : public QLineEdit {
public:
    LineEditor(QWidget* parent, std::function<void()> focused) : QLineEdit(parent), focused_(std::move(focused)) {}

    // A copy of the field's key filter, renewed by updateEditor(). Empty lets every key through.
    TextField::KeyFilter filter;

    // Cut off from its field: it reports nothing more.
    void detach() {
        filter = nullptr;
        focused_ = nullptr;
    }

protected:
    void focusInEvent(QFocusEvent* e) override {
        // The editor handles the focus first, so the field's callback finds it already focused.
        QLineEdit::focusInEvent(e);
        if (focused_) focused_();
    }
    void keyPressEvent(QKeyEvent* e) override {
        // The filter runs before the base class, while the text is still without the new
        // character. Skipping the base call is what keeps a refused key out.
        if (filter && typesCharacter(*e)) {
            Event key = Event::key(EventType::KeyDown, detail::str(e->text()));
            TextField::KeyFilterResult r = filter(key);
            if (r != TextField::KeyFilterResult::Accept) {
                if (r == TextField::KeyFilterResult::RefuseWithBeep) Application::shared().beep();
                // Accepting the event keeps a refused key from travelling on to the parent widget.
                e->accept();
                return;
            }
        }
        QLineEdit::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        QLineEdit::keyReleaseEvent(e);
        // The key going up goes on to the window, whose handler may follow
        // what is typed in its fields.
        e->ignore();
    }

private:
    // Whether the key types a character into the text. Return, Escape, Tab
    // and the shortcuts (Ctrl+A, Ctrl+C, ...) are the window's and the
    // editor's: the filter never sees them.
    static bool typesCharacter(const QKeyEvent& e) {
        const QString text = e.text();
        // Arrow and function keys carry no text and leave here. Of the control characters only
        // Backspace (0x08) and Delete (0x7f) count, since they change the text too: Return (0x0d),
        // Tab (0x09) and Escape (0x1b) lie below 0x20 and bypass the filter.
        if (text.isEmpty() || (e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) return false;
        const QChar c = text.front();
        return c == QChar(0x08) || c == QChar(0x7f) || c.unicode() >= 0x20;
    }

    // Runs on each focus gain; empty once detached.
    std::function<void()> focused_;
};

}   // namespace

// Holds the widget without owning it: resetting editor_ frees this struct only, so whoever resets
// it must dispose of the widget as well.
struct TextField::Editor {
    LineEditor* edit = nullptr;   // a child of the field's widget
};

TextField::TextField() : TextField(Rect()) {}

TextField::TextField(const Rect& frame) : Control(frame) {
    // The cell must be in place before updateEditor(), which without a text field cell takes the
    // branch that has no editor.
    installCell();
    Actions::registerOnce<TextField>({
        Selector::method<TextField>("copy:", &TextField::copy),
        Selector::method<TextField>("cut:", &TextField::cut),
        Selector::method<TextField>("paste:", &TextField::paste),
        Selector::method<TextField>("selectAll:", &TextField::selectAll),
        Selector::method<TextField>("delete:", &TextField::deleteSelection),
    });
    updateEditor();
}

TextField::~TextField() {
    if (editor_) {
        // The connected lambdas hold a bare this. They are cut first, so that an editor losing its
        // focus while being deleted cannot call into a half-destroyed field.
        QObject::disconnect(editor_->edit, nullptr, nullptr, nullptr);
        delete editor_->edit;
    }
}

Ref<Cell> TextField::makeCell() const {
    auto c = std::make_shared<TextFieldCell>();
    c->setEditable(true);
    c->setBezeled(true);
    c->setDrawsBackground(true);
    return c;
}

Ref<TextFieldCell> TextField::textFieldCell() const { return std::dynamic_pointer_cast<TextFieldCell>(cell()); }

// Null when no delegate is set, when it has gone, or when the object does not implement
// TextFieldDelegate, so callers test the result.
TextFieldDelegate* TextField::textDelegate() const {
    Ref<Object> d = delegate_.lock();
    return dynamic_cast<TextFieldDelegate*>(d.get());
}

// Keeps one rule: the editor exists exactly while the cell is a text field cell and editable. It
// can be called at any time and as often as wanted; an existing editor is reused and only its
// properties are set again.
void TextField::updateEditor() {
    Ref<TextFieldCell> c = textFieldCell();
    bool want = c && c->isEditable();
    if (!want) {
        if (editor_) {
            // Done while editor_ is still set, since resignFirstResponder() takes the last text
            // from it.
            if (window() && window()->firstResponder() == this) window()->makeFirstResponder(nullptr);
            // The editor may be inside its own key handling (a change it
            // reported made the field read-only): it goes once that returns.
            QLineEdit* edit = editor_->edit;
            // From here on the field counts as having no editor. Signals and callbacks are cut
            // before hide(), because hiding a focused line editor takes its focus away and would
            // report the end of editing.
            editor_.reset();
            QObject::disconnect(edit, nullptr, nullptr, nullptr);
            static_cast<LineEditor*>(edit)->detach();
            edit->hide();
            edit->deleteLater();
        }
        setNeedsDisplay();
        return;
    }
    if (!editor_) {
        editor_ = std::make_unique<Editor>();
        editor_->edit = new LineEditor(widget(), [this] { editorFocused(); });
        // textEdited fires for the user's edits but not for setText(), so text set from code does
        // not come back as a change.
        QObject::connect(editor_->edit, &QLineEdit::textEdited, [this](const QString&) { editorChanged(); });
        QObject::connect(editor_->edit, &QLineEdit::editingFinished, [this] { editorFinished(); });
        QObject::connect(editor_->edit, &QLineEdit::returnPressed, [this] { editorReturn(); });
        // A child widget added to a parent already on screen stays hidden until it is shown.
        editor_->edit->show();
    }
    QLineEdit* e = editor_->edit;
    placeEditor();
    // Only a differing text is set: setText() moves the caret to the end and drops selection and
    // undo history, which would disturb typing whenever a colour or font changes.
    if (detail::str(e->text()) != c->stringValue()) e->setText(detail::qs(c->stringValue()));
    e->setFont(detail::qfont(c->font()));
    Qt::Alignment a = Qt::AlignLeft;
    if (c->alignment() == TextAlignment::Right)
        a = Qt::AlignRight;
    else if (c->alignment() == TextAlignment::Center)
        a = Qt::AlignHCenter;
    e->setAlignment(a | Qt::AlignVCenter);
    e->setFrame(c->isBezeled() || c->isBordered());
    e->setEchoMode(secure_ ? QLineEdit::Password : QLineEdit::Normal);
    static_cast<LineEditor*>(e)->filter = keyFilter_;
    e->setEnabled(c->isEnabled());
    e->setPlaceholderText(detail::qs(c->placeholderString()));
    QPalette pal = e->palette();
    pal.setColor(QPalette::Text, detail::qcolor(c->textColor()));
    // A transparent base lets what lies behind the field show through.
    pal.setColor(QPalette::Base, c->drawsBackground() ? detail::qcolor(c->backgroundColor()) : QColor(Qt::transparent));
    e->setPalette(pal);
    setNeedsDisplay();
}

void TextField::setStringValue(const std::string& text) {
    Control::setStringValue(text);
    // The same test as in updateEditor(): setting the text the editor already has leaves caret and
    // selection alone.
    if (editor_ && detail::str(editor_->edit->text()) != text) editor_->edit->setText(detail::qs(text));
}

void TextField::setFont(const Font& font) {
    Control::setFont(font);
    updateEditor();
}

void TextField::setAlignment(TextAlignment a) {
    Control::setAlignment(a);
    updateEditor();
}

void TextField::setEnabled(bool flag) {
    Control::setEnabled(flag);
    updateEditor();
}

// Body of a getter. expr reads the cell through the local c; the fallback is returned when the
// field's cell is not a TextFieldCell.
#define FIELD_CELL_GET(expr, fallback)                                                                                 \
    Ref<TextFieldCell> c = textFieldCell();                                                                            \
    return c ? (expr) : (fallback)
// Body of a setter: the cell first, then the editor. setEditable(false), for example, changes the
// cell, and updateEditor() then finds it not editable and drops the line editor.
#define FIELD_CELL_SET(stmt)                                                                                           \
    if (Ref<TextFieldCell> c = textFieldCell()) stmt;                                                                  \
    updateEditor()

bool TextField::isEditable() const { FIELD_CELL_GET(c->isEditable(), false); }
void TextField::setEditable(bool f) { FIELD_CELL_SET(c->setEditable(f)); }
bool TextField::isSelectable() const { FIELD_CELL_GET(c->isSelectable(), false); }
void TextField::setSelectable(bool f) { FIELD_CELL_SET(c->setSelectable(f)); }
bool TextField::isBezeled() const { FIELD_CELL_GET(c->isBezeled(), false); }
void TextField::setBezeled(bool f) { FIELD_CELL_SET(c->setBezeled(f)); }
bool TextField::isBordered() const { FIELD_CELL_GET(c->isBordered(), false); }
void TextField::setBordered(bool f) { FIELD_CELL_SET(c->setBordered(f)); }
bool TextField::drawsBackground() const { FIELD_CELL_GET(c->drawsBackground(), false); }
void TextField::setDrawsBackground(bool f) { FIELD_CELL_SET(c->setDrawsBackground(f)); }
Color TextField::textColor() const { FIELD_CELL_GET(c->textColor(), Color::black()); }
void TextField::setTextColor(const Color& col) { FIELD_CELL_SET(c->setTextColor(col)); }
Color TextField::backgroundColor() const { FIELD_CELL_GET(c->backgroundColor(), Color::whiteColor()); }
void TextField::setBackgroundColor(const Color& col) { FIELD_CELL_SET(c->setBackgroundColor(col)); }
std::string TextField::placeholderString() const { FIELD_CELL_GET(c->placeholderString(), std::string()); }
void TextField::setPlaceholderString(const std::string& t) { FIELD_CELL_SET(c->setPlaceholderString(t)); }

#undef FIELD_CELL_GET
#undef FIELD_CELL_SET

void TextField::setSecure(bool flag) {
    secure_ = flag;
    updateEditor();
}

void TextField::selectText(const Ref<Object>&) {
    if (!editor_) return;
    if (window()) window()->makeFirstResponder(this);
    editor_->edit->selectAll();
}

// Asks for the toolkit's real keyboard focus, not for the window's first responder.
bool TextField::isEditing() const { return editor_ && editor_->edit->hasFocus(); }

void TextField::typeKeys(const std::string& text) {
    if (!editor_) return;
    // A handler called during typing may release the last other reference to the field; this one
    // keeps it alive to the end.
    Ref<TextField> keep = selfAs<TextField>();
    // The argument false moves the caret without selecting, so the keys are appended and replace
    // nothing.
    editor_->edit->end(false);
    detail::typeKeys(editor_->edit, text);
}

void TextField::copy(const Ref<Object>&) {
    if (editor_) editor_->edit->copy();
}

void TextField::cut(const Ref<Object>&) {
    if (editor_) {
        editor_->edit->cut();
        editorChanged();
    }
}

void TextField::paste(const Ref<Object>&) {
    if (editor_) {
        editor_->edit->paste();
        editorChanged();
    }
}

void TextField::deleteSelection(const Ref<Object>&) {
    // Without a selection del() would remove the character after the caret, so nothing is done
    // then.
    if (!editor_ || !editor_->edit->hasSelectedText() || editor_->edit->isReadOnly()) return;
    editor_->edit->del();   // with a selection: the selection only
    editorChanged();
}

void TextField::selectAll(const Ref<Object>&) {
    if (editor_) editor_->edit->selectAll();
}

// A field without an editor, such as a label, cannot take the focus.
bool TextField::acceptsFirstResponder() const { return editor_ != nullptr; }

bool TextField::becomeFirstResponder() {
    if (!editor_) return false;
    // When the window starts the change, the flag makes editorFocused() return at once as
    // setFocus() reports back. When the editor started it, the flag is already set and the focus
    // is where it belongs.
    if (!inFocusChange_) {
        inFocusChange_ = true;
        editor_->edit->setFocus(Qt::OtherFocusReason);
        inFocusChange_ = false;
    }
    if (auto* d = textDelegate()) d->controlTextDidBeginEditing(*this);
    return true;
}

bool TextField::resignFirstResponder() {
    if (editor_ && cell()) cell()->setStringValue(detail::str(editor_->edit->text()));
    return true;
}

// The path for a focus that begins in the toolkit, such as a click into the editor: the window is
// made to follow. Returns at once when becomeFirstResponder() caused the focus.
void TextField::editorFocused() {
    if (inFocusChange_ || !window()) return;
    inFocusChange_ = true;
    Ref<TextField> keep = selfAs<TextField>();
    if (window()->firstResponder() != this) window()->makeFirstResponder(this);
    inFocusChange_ = false;
}

void TextField::editorChanged() {
    // A change handler may have made the field read-only, which drops the editor.
    if (!editor_) return;
    Ref<TextField> keep = selfAs<TextField>();
    // Stored before the delegate is told, so a delegate reading the cell finds the new text.
    if (cell()) cell()->setStringValue(detail::str(editor_->edit->text()));
    if (auto* d = textDelegate()) d->controlTextDidChange(*this);
}

// The toolkit reports this on Return as well as on loss of focus, so the delegate can hear of an
// end while the field keeps its focus.
void TextField::editorFinished() {
    Ref<TextField> keep = selfAs<TextField>();
    if (auto* d = textDelegate()) d->controlTextDidEndEditing(*this);
}

void TextField::editorReturn() {
    Ref<TextField> keep = selfAs<TextField>();
    // Cleared first, so a Return whose action is missing or not sent still goes on through
    // keyDown().
    returnSentAction_ = false;
    if (action()) returnSentAction_ = sendAction();
}

void TextField::keyDown(const Event& e) {
    // Return already sent the field's action; it goes no further then.
    if ((e.character() == keys::Return || e.character() == keys::Enter) && returnSentAction_) {
        // Used up by a single key: the next Return is judged afresh.
        returnSentAction_ = false;
        return;
    }
    Control::keyDown(e);
}

void TextField::frameDidChange(const Rect&) { placeEditor(); }

// In the field's own coordinates, hence the origin 0, 0. During this class's constructor this
// version runs even for a derived class, which must call placeEditor() itself once its override is
// in force.
Rect TextField::editorFrame() const { return Rect(0, 0, frame().width(), frame().height()); }

void TextField::placeEditor() {
    if (!editor_) return;
    const Rect r = editorFrame();
    // Fractions are cut off, not rounded: a width of 100.6 gives 100.
    editor_->edit->setGeometry(int(r.minX()), int(r.minY()), int(r.width()), int(r.height()));
}

void TextField::drawRect(GraphicsContext& context, const Rect& dirty) {
    if (editor_) return;   // the editor draws the field
    Control::drawRect(context, dirty);
}

}   // namespace platform::ui

namespace platform::ui {

// Without an editor the filter is just kept, and is handed over when updateEditor() creates one.
void TextField::setKeyFilter(KeyFilter filter) {
    keyFilter_ = std::move(filter);
    updateEditor();
}

// Gives the verdict only and inserts nothing. Without a filter every key passes.
bool TextField::typeKey(const Event& key) {
    if (keyFilter_) {
        KeyFilterResult r = keyFilter_(key);
        if (r == KeyFilterResult::RefuseWithBeep) Application::shared().beep();
        if (r != KeyFilterResult::Accept) return false;
    }
    return true;
}

void TextField::setSelectedRange(int start, int end) {
    // Brings the editor's text up to date with the cell before its length is taken.
    updateEditor();
    if (!editor_) return;
    int length = editor_->edit->text().size();
    start = std::clamp(start, 0, length);
    // Clamped against the corrected start, so the length is never negative. With six characters, 4
    // to 99 becomes 4 to 6, and 5 to 2 becomes the empty range at 5.
    end = std::clamp(end, start, length);
    editor_->edit->setSelection(start, end - start);
}

// With "ell" selected in "hello" this gives 1 and 4. Without a selection both are the caret
// position, without an editor both are 0. Either pointer may be null.
void TextField::selectedRange(int* start, int* end) const {
    int s = 0, e = 0;
    if (editor_ && editor_->edit->hasSelectedText()) {
        s = editor_->edit->selectionStart();
        e = s + int(editor_->edit->selectedText().size());
    } else if (editor_) {
        s = e = editor_->edit->cursorPosition();
    }
    if (start) *start = s;
    if (end) *end = e;
}

}   // namespace platform::ui
