/*
 * Edits text for a control by laying a toolkit text widget over it for the length of a session.
 * beginSession puts the editor into the control and loads the text; changes then arrive through
 * userChanged, which asks and informs the delegate and resizes the editor; finish informs the
 * delegate, gives the keys back and takes the editor out again. Keys can reach the session through
 * the toolkit widget or through keyDown, and both end it in the same way. Text set by the program
 * passes through setString, which keeps it from being taken for a user's change.
 */
#include "platform/ui/FieldEditor.h"

#include "platform/ui/Actions.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// The toolkit's text editor inside the field editor's widget: the keys that
// end a session go to the field editor instead.
class TextEdit final : public QTextEdit {
public:
    TextEdit(QWidget* parent, FieldEditor* owner) : QTextEdit(parent), owner_(owner) {}
    // Called before the widget is deleted, so that no late key event reaches an owner being
    // destroyed.
    void detach() { owner_ = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Outside a session these keys fall through to the ordinary editing below. Modifiers are
        // not looked at, so Shift-Return ends the session too.
        if (owner_ && owner_->isEditing()) {
            switch (e->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter: owner_->endEditing(TextMovement::Return); return;
            case Qt::Key_Tab: owner_->endEditing(TextMovement::Tab); return;
            case Qt::Key_Backtab: owner_->endEditing(TextMovement::Backtab); return;
            case Qt::Key_Escape: owner_->endEditing(TextMovement::Cancel); return;
            default: break;
            }
        }
        if (owner_ && !owner_->allowsUndo() && (e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo))) {
            // Accepted although nothing is done, so the toolkit does not offer the key to the
            // parent widget.
            e->accept();
            return;
        }
        QTextEdit::keyPressEvent(e);
    }

private:
    FieldEditor* owner_;   // the field editor owns the widget this lives in
};

// Our key event as the toolkit's.
QKeyEvent toolkitKey(const Event& e) {
    // The reverse of the mapping described in Event.h: Command becomes the toolkit's Control, and
    // Control becomes Meta.
    Qt::KeyboardModifiers mods;
    unsigned m = e.modifierFlags();
    if (m & ShiftKeyMask) mods |= Qt::ShiftModifier;
    if (m & CommandKeyMask) mods |= Qt::ControlModifier;
    if (m & AlternateKeyMask) mods |= Qt::AltModifier;
    if (m & ControlKeyMask) mods |= Qt::MetaModifier;
    char32_t c = e.character();
    int key = 0;
    QString text;
    switch (c) {
    case keys::UpArrow: key = Qt::Key_Up; break;
    case keys::DownArrow: key = Qt::Key_Down; break;
    case keys::LeftArrow: key = Qt::Key_Left; break;
    case keys::RightArrow: key = Qt::Key_Right; break;
    case keys::Delete:
    // Both characters delete backwards; only ForwardDelete becomes the toolkit's Delete key.
    case keys::Backspace: key = Qt::Key_Backspace; break;
    case keys::ForwardDelete: key = Qt::Key_Delete; break;
    case keys::Home: key = Qt::Key_Home; break;
    case keys::End: key = Qt::Key_End; break;
    case keys::PageUp: key = Qt::Key_PageUp; break;
    case keys::PageDown: key = Qt::Key_PageDown; break;
    default: {
        // The character without modifiers names the key, because with Command held the plain one
        // may be a control character or missing.
        char32_t plain = firstCharacter(e.charactersIgnoringModifiers());
        if (!plain) plain = c;
        // The toolkit has one code for both cases of a letter: 'c' and 'C' both give Key_A + 2,
        // which is Key_C.
        if (plain >= 'a' && plain <= 'z')
            key = Qt::Key_A + int(plain - 'a');
        else if (plain >= 'A' && plain <= 'Z')
            key = Qt::Key_A + int(plain - 'A');
        else
            key = int(plain);
        // With Command or Control held the text stays empty, so the key can match a shortcut but
        // types nothing.
        if (!(m & (CommandKeyMask | ControlKeyMask))) text = detail::qs(e.characters());
        break;
    }
    }
    return QKeyEvent(QEvent::KeyPress, key, mods, text);
}

}   // namespace

// The toolkit side of the editor, and what userChanged needs to tell a real change and to take one
// back.
struct FieldEditor::Impl {
    TextEdit* edit = nullptr;    // a child of the editor's widget
    bool programmatic = false;   // the program sets the text: not a user's change
    std::string lastText;        // the text after the last accepted change
    int lastCursor = 0;
    Weak<View> control;   // where the session placed the editor
};

FieldEditor::FieldEditor() : impl_(std::make_unique<Impl>()) {
    // Makes the editing commands reachable by selector name, registered once for the class rather
    // than for each editor.
    Actions::registerOnce<FieldEditor>({
        Selector::method<FieldEditor>("copy:", &FieldEditor::copy),
        Selector::method<FieldEditor>("cut:", &FieldEditor::cut),
        Selector::method<FieldEditor>("paste:", &FieldEditor::paste),
        Selector::method<FieldEditor>("delete:", &FieldEditor::deleteSelection),
        Selector::method<FieldEditor>("selectAll:", &FieldEditor::selectAll),
        Selector::method<FieldEditor>("undo:", &FieldEditor::undo),
        Selector::method<FieldEditor>("redo:", &FieldEditor::redo),
    });
    font_ = Font::systemFont();
    textColor_ = Color::textColor();
    backgroundColor_ = Color::textBackgroundColor();
    auto* edit = new TextEdit(widget(), this);
    impl_->edit = edit;
    edit->setAcceptRichText(false);
    edit->setFrameStyle(QFrame::NoFrame);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->document()->setDocumentMargin(1);
    // Matches undo being off until setAllowsUndo turns it on.
    edit->setUndoRedoEnabled(false);
    edit->setGeometry(0, 0, 0, 0);
    edit->show();
    // The lambda holds a bare this, so the destructor has to cut the connection before the editor
    // goes.
    QObject::connect(edit, &QTextEdit::textChanged, [this] { userChanged(); });
    applyLook();
}

FieldEditor::~FieldEditor() {
    // The order matters: first no signal can call userChanged, then no key can reach the owner,
    // and only then is the widget deleted, while its parent widget still exists.
    if (impl_->edit) {
        QObject::disconnect(impl_->edit, nullptr, nullptr, nullptr);
        impl_->edit->detach();
        delete impl_->edit;
    }
}

// Carries every look setting over to the toolkit widget at once. Each setter stores its value and
// calls this, so the calls may come in any order.
void FieldEditor::applyLook() {
    QTextEdit* e = impl_->edit;
    e->document()->setDefaultFont(detail::qfont(font_));
    e->setFont(detail::qfont(font_));
    QTextOption opt = e->document()->defaultTextOption();
    Qt::Alignment a = Qt::AlignLeft;
    if (alignment_ == TextAlignment::Right)
        a = Qt::AlignRight;
    else if (alignment_ == TextAlignment::Center)
        a = Qt::AlignHCenter;
    opt.setAlignment(a);
    e->document()->setDefaultTextOption(opt);
    QPalette pal = e->palette();
    pal.setColor(QPalette::Text, detail::qcolor(textColor_));
    // Without a background the base colour is transparent and the viewport does not fill itself,
    // so what lies beneath shows through.
    QColor base = drawsBackground_ ? detail::qcolor(backgroundColor_) : QColor(Qt::transparent);
    pal.setColor(QPalette::Base, base);
    e->setPalette(pal);
    e->viewport()->setAutoFillBackground(drawsBackground_);
    // The wrapping width: the view's when the container tracks its width,
    // else the container's (none when it is unlimited).
    if (widthTracks_) {
        e->setLineWrapMode(QTextEdit::WidgetWidth);
    } else if (containerSize_.width >= 1e6) {
        // Widths from 1e6 up count as unlimited, the same limit textSize uses.
        e->setLineWrapMode(QTextEdit::NoWrap);
    } else {
        e->setLineWrapMode(QTextEdit::FixedPixelWidth);
        e->setLineWrapColumnOrWidth(int(std::lround(containerSize_.width)));
    }
    // A word wider than the line is broken inside. textSize measures with the same rule, so its
    // height fits the lines shown.
    e->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    e->viewport()->update();
}

// --- text ---------------------------------------------------------------

std::string FieldEditor::string() const { return detail::str(impl_->edit->toPlainText()); }

void FieldEditor::setString(const std::string& text) {
    // setPlainText emits textChanged before it returns; the flag makes userChanged ignore that
    // call.
    impl_->programmatic = true;
    impl_->edit->setPlainText(detail::qs(text));
    impl_->programmatic = false;
    // Becomes the new base for comparison, and the text a refused change goes back to.
    impl_->lastText = text;
    QTextCursor c = impl_->edit->textCursor();
    c.movePosition(QTextCursor::End);
    impl_->edit->setTextCursor(c);
    impl_->lastCursor = c.position();
}

void FieldEditor::setFont(const Font& font) {
    font_ = font;
    applyLook();
}

void FieldEditor::setAlignment(TextAlignment a) {
    alignment_ = a;
    applyLook();
}

void FieldEditor::setTextColor(const Color& c) {
    textColor_ = c;
    applyLook();
}

void FieldEditor::setDrawsBackground(bool flag) {
    drawsBackground_ = flag;
    applyLook();
}

void FieldEditor::setBackgroundColor(const Color& c) {
    backgroundColor_ = c;
    applyLook();
}

// --- selection ------------------------------------------------------------

void FieldEditor::setSelectedRange(int start, int length) {
    // The document counts a closing paragraph mark, which is no place to select. For "hello" the
    // count is 6 and n is 5, so start 3 with length 10 ends at 5. A negative length gives a bare
    // caret.
    int n = impl_->edit->document()->characterCount() - 1;
    start = std::clamp(start, 0, n);
    int end = std::clamp(start + std::max(0, length), start, n);
    QTextCursor c = impl_->edit->textCursor();
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    impl_->edit->setTextCursor(c);
}

// Answers the lower end as the start, whichever way the selection was dragged. Either pointer may
// be null.
void FieldEditor::selectedRange(int* start, int* length) const {
    QTextCursor c = impl_->edit->textCursor();
    if (start) *start = c.selectionStart();
    if (length) *length = c.selectionEnd() - c.selectionStart();
}

void FieldEditor::selectAll(const Ref<Object>&) { impl_->edit->selectAll(); }

// --- size -----------------------------------------------------------------

void FieldEditor::setHorizontallyResizable(bool flag) { hResizable_ = flag; }
void FieldEditor::setVerticallyResizable(bool flag) { vResizable_ = flag; }
// The limits resize nothing by themselves; they apply at the next setConstrainedFrameSize.
void FieldEditor::setMinSize(Size size) { minSize_ = size; }
void FieldEditor::setMaxSize(Size size) { maxSize_ = size; }

void FieldEditor::setConstrainedFrameSize(Size size) {
    // A maximum below the minimum is raised to it, since clamp needs ordered bounds: minimum 50
    // and maximum 20 give 50.
    Size s{std::clamp(size.width, minSize_.width, std::max(minSize_.width, maxSize_.width)),
           std::clamp(size.height, minSize_.height, std::max(minSize_.height, maxSize_.height))};
    if (s != frame().size) setFrameSize(s);
}

Size FieldEditor::textSize(double wrapWidth) const {
    // Measured on a copy, so the wrapping and layout of the text on screen stay untouched.
    std::unique_ptr<QTextDocument> doc(impl_->edit->document()->clone());
    QTextOption opt = doc->defaultTextOption();
    bool wraps = std::isfinite(wrapWidth) && wrapWidth < 1e6;
    opt.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    doc->setDefaultTextOption(opt);
    doc->setTextWidth(wraps ? wrapWidth : -1);
    // The widest line as laid out, within the wrapping width.
    double w = std::ceil(doc->idealWidth());
    // Rounding up must not pass the limit: an ideal width of 100.2 becomes 101, and a wrapping
    // width of 100.5 brings it back to 100.5.
    if (wraps) w = std::min(w, wrapWidth);
    return Size{w, std::ceil(doc->size().height())};
}

// Fits only the resizable sides to the text. A width that may grow is measured against the
// maximum, not the present width, which would hold it back: at 80 wide with a maximum of 300, a
// line of 140 gives a width of 140. With a fixed width the text wraps and only the height follows.
void FieldEditor::sizeToFit() {
    Size now = frame().size;
    double wrap;
    if (hResizable_)
        wrap = widthTracks_ ? maxSize_.width : containerSize_.width;
    else
        wrap = widthTracks_ ? now.width : containerSize_.width;
    Size need = textSize(wrap);
    Size want = now;
    if (hResizable_) want.width = need.width;
    if (vResizable_) want.height = need.height;
    if (want != now) setConstrainedFrameSize(want);
}

// --- text container ---------------------------------------------------------

Size FieldEditor::containerSize() const {
    // Tracked sides are read from the frame, as the stored size is not kept up to date for them.
    Size s = containerSize_;
    if (widthTracks_) s.width = frame().width();
    if (heightTracks_) s.height = frame().height();
    return s;
}

void FieldEditor::setContainerSize(Size size) {
    containerSize_ = size;
    applyLook();
}

void FieldEditor::setWidthTracksTextView(bool flag) {
    // A side that stops tracking keeps the size it had.
    if (widthTracks_ && !flag) containerSize_.width = frame().width();
    widthTracks_ = flag;
    applyLook();
}

void FieldEditor::setHeightTracksTextView(bool flag) {
    if (heightTracks_ && !flag) containerSize_.height = frame().height();
    heightTracks_ = flag;
}

void FieldEditor::frameDidChange(const Rect&) {
    // The toolkit widget fills the whole view, rounded to whole pixels: 80.5 becomes 81.
    impl_->edit->setGeometry(0, 0, int(std::lround(frame().width())), int(std::lround(frame().height())));
}

// --- undo -----------------------------------------------------------------

void FieldEditor::setAllowsUndo(bool flag) {
    allowsUndo_ = flag;
    // Turning undo off also clears the steps recorded so far.
    impl_->edit->setUndoRedoEnabled(flag);
}

bool FieldEditor::canUndo() const { return allowsUndo_ && impl_->edit->document()->isUndoAvailable(); }
bool FieldEditor::canRedo() const { return allowsUndo_ && impl_->edit->document()->isRedoAvailable(); }

void FieldEditor::undo(const Ref<Object>&) {
    if (canUndo()) impl_->edit->undo();
}

void FieldEditor::redo(const Ref<Object>&) {
    if (canRedo()) impl_->edit->redo();
}

void FieldEditor::copy(const Ref<Object>&) { impl_->edit->copy(); }
void FieldEditor::cut(const Ref<Object>&) { impl_->edit->cut(); }
void FieldEditor::paste(const Ref<Object>&) { impl_->edit->paste(); }
void FieldEditor::deleteSelection(const Ref<Object>&) {
    QTextCursor cursor = impl_->edit->textCursor();
    // Without a selection nothing is removed, not even the character beside the caret.
    if (!cursor.hasSelection()) return;
    // The removal emits textChanged, so it passes through userChanged as typing does.
    cursor.removeSelectedText();
    impl_->edit->setTextCursor(cursor);
}

// --- the session ------------------------------------------------------------

void FieldEditor::setDelegate(const Ref<Object>& delegate) { delegate_ = delegate; }

// Null when there is no delegate or it is no TextDelegate. The pointer does not keep the delegate
// alive, so callers that use it hold their own Ref.
TextDelegate* FieldEditor::textDelegate() const {
    Ref<Object> d = delegate_.lock();
    return dynamic_cast<TextDelegate*>(d.get());
}

void FieldEditor::userChanged() {
    if (impl_->programmatic) return;
    std::string now = string();
    // The toolkit also emits textChanged for changes of format; equal text means there is nothing
    // to report.
    if (now == impl_->lastText) return;
    // Delegate calls may drop the last outside references to the editor or the delegate; these two
    // hold both until the method returns.
    Ref<FieldEditor> keep = selfAs<FieldEditor>();
    Ref<Object> keepDelegate = delegate_.lock();
    if (editing_ && !begun_) {
        if (auto* d = textDelegate(); d && !d->textShouldBeginEditing(*this)) {
            // Refused: the text stays as it was.
            int cursor = impl_->lastCursor;
            // setString overwrites lastCursor, so the position was read before it. begun_ stays
            // false, and the next change asks the delegate again.
            setString(impl_->lastText);
            setSelectedRange(cursor, 0);
            return;
        }
        begun_ = true;
        if (auto* d = textDelegate()) d->textDidBeginEditing(*this);
    }
    impl_->lastText = now;
    impl_->lastCursor = impl_->edit->textCursor().position();
    // The size is settled before the delegate hears of the change, so it sees the new frame.
    sizeToFit();
    // Checked again because textDidBeginEditing may have ended the session.
    if (editing_)
        if (auto* d = textDelegate()) d->textDidChange(*this);
}

void FieldEditor::beginSession(const Ref<Object>& client, View& control, const Rect& frame, const std::string& text,
                               const Ref<Object>& delegate) {
    Ref<FieldEditor> keep = selfAs<FieldEditor>();
    // A session still running ends first, while client_ and delegate_ are still its own, so the
    // old delegate gets the end call. This also takes the editor out of the old control, and keep
    // holds it through that.
    if (editing_) finish(TextMovement::Other);
    if (superview() != &control) control.addSubview(keep);
    setFrame(frame);
    setString(text);
    client_ = client;
    delegate_ = delegate;
    impl_->control = control.selfAs<View>();
    // Kept for Cancel, which puts this text back.
    original_ = text;
    begun_ = false;
    movement_ = TextMovement::Other;
    editing_ = true;
    if (Window* w = window()) w->makeFirstResponder(this);
    impl_->edit->setFocus(Qt::OtherFocusReason);
}

void FieldEditor::placeCaretAt(const Event& mouse) {
    // A null view stands for window coordinates. The point is then moved into the viewport, which
    // is what cursorForPosition expects.
    Point p = convertPointFromView(mouse.locationInWindow(), nullptr);
    QPoint q = impl_->edit->viewport()->mapFrom(impl_->edit, QPoint(int(p.x), int(p.y)));
    impl_->edit->setTextCursor(impl_->edit->cursorForPosition(q));
}

void FieldEditor::endEditing(TextMovement movement) { finish(movement); }

void FieldEditor::finish(TextMovement movement) {
    // One end per session: ending_ stops a second call while this one is still at work, for
    // instance from resignFirstResponder when the keys move on below.
    if (!editing_ || ending_) return;
    Ref<FieldEditor> keep = selfAs<FieldEditor>();
    Ref<Object> keepDelegate = delegate_.lock();
    ending_ = true;
    movement_ = movement;
    // Done before the delegate is told, so that it reads the restored text: "abc" typed on to
    // "abcd" and cancelled reads "abc".
    if (movement == TextMovement::Cancel) setString(original_);
    editing_ = false;
    // Sent even when nothing was typed, so it can come without a textDidBeginEditing before it.
    // client_ and the delegate are cleared only afterwards.
    if (auto* d = textDelegate()) d->textDidEndEditing(*this);
    // The editor leaves its control; the keys go back to the control.
    Ref<View> control = impl_->control.lock();
    Window* w = window();
    // Only if the editor still holds the keys. The control gets them if it is alive, in the same
    // window and willing; otherwise no view does.
    if (w && w->firstResponder() == this)
        w->makeFirstResponder(control && control->window() == w && control->acceptsFirstResponder() ? control.get()
                                                                                                    : nullptr);
    // The superview's reference goes here; keep carries the editor through the lines below.
    removeFromSuperview();
    client_.reset();
    delegate_.reset();
    impl_->control.reset();
    begun_ = false;
    ending_ = false;
}

// --- responder ----------------------------------------------------------------

bool FieldEditor::becomeFirstResponder() {
    impl_->edit->setFocus(Qt::OtherFocusReason);
    return true;
}

bool FieldEditor::resignFirstResponder() {
    // Another view takes the keys: the session ends as by a click elsewhere.
    if (editing_ && !ending_) finish(TextMovement::Other);
    // The editor never refuses to give up the keys.
    return true;
}

// Serves key events handed over by the window, with the same ending keys as
// TextEdit::keyPressEvent.
void FieldEditor::keyDown(const Event& e) {
    if (editing_) {
        switch (e.character()) {
        case keys::Return:
        case keys::Enter:
        case keys::Newline: finish(TextMovement::Return); return;
        case keys::Tab: finish(TextMovement::Tab); return;
        case keys::BackTab: finish(TextMovement::Backtab); return;
        case keys::Escape: finish(TextMovement::Cancel); return;
        default: break;
        }
    }
    QKeyEvent k = toolkitKey(e);
    // Delivered before sendEvent returns, so the event can live on the stack.
    QCoreApplication::sendEvent(impl_->edit, &k);
}

void FieldEditor::mouseDown(const Event& e) { placeCaretAt(e); }

// Empty because the toolkit widget paints the text and the background.
void FieldEditor::drawRect(GraphicsContext&, const Rect&) {}

}   // namespace platform::ui
