#include "platform/ui/TextView.h"

#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"

#include <QPlainTextEdit>

namespace platform::ui {

struct TextView::Editor {
    QPlainTextEdit* edit = nullptr;   // a child of the view's widget
};

TextView::TextView() : TextView(Rect()) {}

TextView::TextView(const Rect& frame) : View(frame), editor_(std::make_unique<Editor>()) {
    editor_->edit = new QPlainTextEdit(widget());
    editor_->edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor_->edit->show();
    updateEditor();
}

TextView::~TextView() { delete editor_->edit; }

std::string TextView::string() const { return detail::str(editor_->edit->toPlainText()); }

void TextView::setString(const std::string& text) { editor_->edit->setPlainText(detail::qs(text)); }

void TextView::appendString(const std::string& text) {
    QTextCursor cursor(editor_->edit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(detail::qs(text));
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
    View::setFrame(frame);
    updateEditor();
}

void TextView::updateEditor() {
    QPlainTextEdit* e = editor_->edit;
    e->setGeometry(0, 0, int(frame().width()), int(frame().height()));
    e->setReadOnly(!editable_);
    e->setFont(detail::qfont(font_));
}

} // namespace platform::ui
