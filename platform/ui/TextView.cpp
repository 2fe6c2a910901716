/*
 * Wraps the toolkit's plain text editor as a view for several lines. The text lives in the editor
 * alone, while font and editable state are kept in the view and pushed over by updateEditor().
 * Changes and caret moves go to the delegate, except while settingText_ marks them as coming from
 * setString() or appendString().
 */
#include "platform/ui/TextView.h"

#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"

#include <QPlainTextEdit>

namespace platform::ui {

struct TextView::Editor {
    QPlainTextEdit* edit = nullptr;   // a child of the view's widget
};

TextView::TextView() : TextView(Rect()) {}

// The editor is created here and stays until the destructor, so the methods use it without a null
// test.
TextView::TextView(const Rect& frame) : View(frame), editor_(std::make_unique<Editor>()) {
    editor_->edit = new QPlainTextEdit(widget());
    editor_->edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    QObject::connect(editor_->edit, &QPlainTextEdit::textChanged, [this] {
        // textChanged also fires for text set from code, so the flag has to tell the two apart.
        if (settingText_) return;
        if (auto* d = textDelegate()) d->textDidChange(*this);
    });
    QObject::connect(editor_->edit, &QPlainTextEdit::cursorPositionChanged, [this] {
        if (settingText_) return;
        if (auto* d = textDelegate()) d->textViewDidChangeSelection(*this);
    });
    editor_->edit->show();
    updateEditor();
}

TextView::~TextView() {
    // Cut before the delete, as the lambdas hold a bare this.
    QObject::disconnect(editor_->edit, nullptr, nullptr, nullptr);
    delete editor_->edit;
}

TextViewDelegate* TextView::textDelegate() const {
    Ref<Object> d = delegate_.lock();
    return dynamic_cast<TextViewDelegate*>(d.get());
}

std::string TextView::string() const { return detail::str(editor_->edit->toPlainText()); }

void TextView::setString(const std::string& text) {
    settingText_ = true;
    editor_->edit->setPlainText(detail::qs(text));
    settingText_ = false;
}

void TextView::appendString(const std::string& text) {
    settingText_ = true;
    // A separate cursor adds the text at the end and keeps the undo history, which setPlainText()
    // would clear.
    QTextCursor cursor(editor_->edit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(detail::qs(text));
    settingText_ = false;
}

void TextView::typeKeys(const std::string& text) {
    // Moving the caret also drops a selection, so the keys append. settingText_ stays off: the
    // delegate hears of them as of a user's typing.
    editor_->edit->moveCursor(QTextCursor::End);
    detail::typeKeys(editor_->edit, text);
}

void TextView::setEditable(bool flag) {
    editable_ = flag;
    updateEditor();
}

void TextView::setFont(const Font& font) {
    font_ = font;
    updateEditor();
}

void TextView::setFrame(const Rect& frame) {
    // Comes first, since updateEditor() reads the new size from frame().
    View::setFrame(frame);
    updateEditor();
}

void TextView::updateEditor() {
    QPlainTextEdit* e = editor_->edit;
    e->setGeometry(0, 0, int(frame().width()), int(frame().height()));
    e->setReadOnly(!editable_);
    e->setFont(detail::qfont(font_));
}

}   // namespace platform::ui
