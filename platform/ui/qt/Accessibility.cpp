// The accessibility of the views: every view's widget answers assistive
// technologies (screen readers, and scripts that find controls by name)
// with the role, name and value of its view: a button's title, a field's
// text, a pop-up's choice. The parts a view draws itself (the cells of a
// matrix, the rows shown of a table, the titles of a table's header) are
// its children after its widgets.
#include "platform/ui/qt/Accessibility.h"

#include "platform/ui/Button.h"
#include "platform/ui/ButtonCell.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TableHeaderView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/MenuAccessibility.h"
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace platform::ui::detail {

namespace {

// What is read of a view or of a part it draws; frame in the view's own
// coordinates.
struct AccessibleElement {
    // Client means that nothing more specific was found: a view with no case of its own in
    // describe() keeps it.
    QAccessible::Role role = QAccessible::Client;
    std::string name;
    std::string value;
    Rect frame;
    // For a checkable element this means checked, otherwise selected; PartAccessible::state()
    // picks the flag by looking at checkable.
    bool selected = false;
    bool enabled = true;
    bool checkable = false;
    bool secret = false;   // a secure field: its value is masked
};

// What a secure field's value reads as: one bullet per character, as the
// field shows it on screen.
std::string masked(const std::string& text) {
    std::string out;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so bytes are not mistaken
    // for characters: "né" is 6E C3 A9, and A9 & C0 is 80, which gives two bullets for three
    // bytes.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) out += "\u2022";
    return out;
}

// The table's values as its data source (or an outline's items) give them:
// the hook is the table's own, reached through a class of ours.
struct TableValues : TableView {
    static ObjectValue at(TableView& table, TableColumn& column, int row) {
        // A protected member may be named only through the derived class, but the pointer formed
        // has the base class's type. It can therefore be applied to a table that is no
        // TableValues, without a cast.
        ObjectValue (TableView::*hook)(TableColumn&, int) = &TableValues::objectValueAt;
        return (table.*hook)(column, row);
    }
};

// The role in plain holds only for a cell that is no ButtonCell; a ButtonCell's type replaces it.
// The frame is left unset, because only the caller knows where the cell lies.
AccessibleElement describeButtonCell(const Cell& cell, QAccessible::Role plain) {
    AccessibleElement e;
    e.role = plain;
    e.name = cell.title();
    e.enabled = cell.isEnabled();
    if (auto* b = dynamic_cast<const ButtonCell*>(&cell)) {
        if (b->buttonType() == ButtonType::Switch)
            e.role = QAccessible::CheckBox;
        else if (b->buttonType() == ButtonType::Radio)
            e.role = QAccessible::RadioButton;
        else
            e.role = QAccessible::PushButton;
        if (e.role != QAccessible::PushButton) {
            e.checkable = true;
            e.selected = cell.state() == OnState;
        }
    }
    return e;
}

// Nothing is cached: role(), text() and state() each call this again and so read the view as it is
// at that moment. The first matching case wins, so a class derived from another one tested here
// has to come before it.
AccessibleElement describe(View& view) {
    AccessibleElement e;
    e.frame = view.bounds();
    if (auto* b = dynamic_cast<Button*>(&view)) {
        if (auto cell = b->buttonCell()) e = describeButtonCell(*cell, QAccessible::PushButton);
        // Without a cell the role is still Client, and the button then reads as a plain push
        // button.
        e.role = e.role == QAccessible::Client ? QAccessible::PushButton : e.role;
        e.name = b->title();
        // A button of a picture alone is named by its tool tip.
        if (e.name.empty()) e.name = b->toolTip();
        e.enabled = b->isEnabled();
    } else if (auto* t = dynamic_cast<TextField*>(&view)) {
        e.enabled = t->isEnabled();
        // A secure field takes this branch even when it cannot be edited; in the other one its
        // text would be given out unmasked as the name.
        if (t->isEditable() || t->isSecure()) {
            e.role = QAccessible::EditableText;
            e.name = t->placeholderString();
            // A password is never handed to other programs in the clear.
            e.secret = t->isSecure();
            e.value = e.secret ? masked(t->stringValue()) : t->stringValue();
        } else {
            // A label's text is its name and its value stays empty, so a request for the value
            // falls through to the tool tip in ViewAccessible::text().
            e.role = QAccessible::StaticText;
            e.name = t->stringValue();
        }
    } else if (auto* p = dynamic_cast<PopUpButton*>(&view)) {
        e.role = QAccessible::ComboBox;
        e.name = p->titleOfSelectedItem();
        e.enabled = p->isEnabled();
    } else if (auto* m = dynamic_cast<Matrix*>(&view)) {
        e.role = QAccessible::List;
        e.enabled = m->isEnabled();
    } else if (dynamic_cast<TableView*>(&view)) {
        e.role = QAccessible::Table;
    } else if (auto* pi = dynamic_cast<ProgressIndicator*>(&view)) {
        e.role = QAccessible::ProgressBar;
        // An indeterminate bar has no meaningful number and leaves the value empty. Otherwise
        // std::to_string writes six decimals, so 42.5 reads "42.500000".
        if (!pi->isIndeterminate()) e.value = std::to_string(pi->doubleValue());
    }
    // Set again because the button case assigns the whole element from its cell, which wipes out
    // the frame set at the top.
    e.frame = view.bounds();
    return e;
}

// The order of the result matters, since a part is known afterwards only by its index here.
// Missing matrix cells take no index: in a 2 by 2 matrix without a cell at row 0, column 1, the
// cell at row 1, column 0 is part 1. Views of other classes give an empty list.
std::vector<AccessibleElement> describeParts(View& view) {
    std::vector<AccessibleElement> parts;
    if (auto* m = dynamic_cast<Matrix*>(&view)) {
        for (int r = 0; r < m->numberOfRows(); ++r) {
            for (int c = 0; c < m->numberOfColumns(); ++c) {
                Ref<Cell> cell = m->cellAtRow(r, c);
                if (!cell) continue;
                AccessibleElement e = describeButtonCell(*cell, QAccessible::ListItem);
                e.frame = m->cellFrameAtRow(r, c);
                // A checkable cell keeps its on state in selected; overwriting it with the
                // highlight would make it read as checked while merely highlighted.
                if (!e.checkable) e.selected = cell->isHighlighted() || m->isCellSelected(*cell);
                parts.push_back(std::move(e));
            }
        }
    } else if (auto* t = dynamic_cast<TableView*>(&view)) {
        // The rows shown: a long table would otherwise describe every row.
        const IndexRange rows = t->rowsInRect(t->visibleRect());
        // Indexes count from the first row shown. With three columns and rows shown from 10, the
        // cell at row 11, column 2 is part 5; once scrolling makes row 11 the first, the same cell
        // is part 2.
        for (int row = rows.location; row < rows.end(); ++row) {
            for (int column = 0; column < t->numberOfColumns(); ++column) {
                AccessibleElement e;
                e.role = QAccessible::Cell;
                e.frame = t->frameOfCellAtColumn(column, row);
                e.name = TableValues::at(*t, *t->tableColumnAt(column), row).stringValue();
                e.selected = t->isRowSelected(row);
                parts.push_back(std::move(e));
            }
        }
    } else if (auto* h = dynamic_cast<TableHeaderView*>(&view)) {
        if (auto table = h->tableView()) {
            for (int column = 0; column < table->numberOfColumns(); ++column) {
                AccessibleElement e;
                e.role = QAccessible::ColumnHeader;
                e.frame = h->headerRectOfColumn(column);
                e.name = table->tableColumnAt(column)->title();
                parts.push_back(std::move(e));
            }
        }
    }
    return parts;
}

// A rectangle of the view's own coordinates on the screen.
QRect screenRect(const ViewWidget* widget, const Rect& r) {
    const View* view = widget->view();
    if (!view) return QRect();
    // Two opposite corners are converted and then sorted by min and max, because the conversion
    // may turn the vertical axis over and swap top and bottom.
    Point a = ViewAccess::pointToQt(*view, r.origin);
    Point b = ViewAccess::pointToQt(*view, Point{r.maxX(), r.maxY()});
    // A QRect built from two points includes both, hence the - 1: edges at 10 and 30 give pixels
    // 10 to 29, a width of 20.
    QRect local = QRect(QPoint(int(std::min(a.x, b.x)), int(std::min(a.y, b.y))),
                        QPoint(int(std::max(a.x, b.x)) - 1, int(std::max(a.y, b.y)) - 1));
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

class ViewAccessible;

// One part a view draws itself; it reads what its view last described.
class PartAccessible : public QAccessibleInterface {
public:
    // The index counts the owner's parts only; as a child of the view, the part comes after all
    // the child widgets.
    PartAccessible(ViewAccessible* owner, int index) : owner_(owner), index_(index) {}
    bool isValid() const override;
    // Parts have no QObject behind them. ViewAccessible::indexOfChild() relies on this null to
    // tell a part from a child widget.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    int index() const { return index_; }

private:
    // Points into the owner's list, so it must not be kept past the next refreshParts(); null once
    // the list has become too short for this index.
    const AccessibleElement* element() const;
    ViewAccessible* owner_;   // the owner deletes its parts before it goes
    int index_;
};

// Joins two kinds of children in one numbering: the widgets Qt knows, then the drawn parts.
// Answers about the view itself are read live, while those about parts come from the list the last
// refreshParts() stored.
class ViewAccessible : public QAccessibleWidget {
public:
    explicit ViewAccessible(ViewWidget* widget) : QAccessibleWidget(widget), widget_(widget) {}
    // The parts hold a plain pointer to this object, so they have to be deleted while it still
    // exists.
    ~ViewAccessible() override { dropParts(0); }

    ViewWidget* viewWidget() const { return widget_.data(); }

    QAccessible::Role role() const override {
        View* view = widget_ ? widget_->view() : nullptr;
        return view ? describe(*view).role : QAccessible::Client;
    }
    QString text(QAccessible::Text t) const override {
        View* view = widget_ ? widget_->view() : nullptr;
        if (!view) return QString();
        if (t == QAccessible::Name) {
            const std::string name = describe(*view).name;
            return name.empty() ? QAccessibleWidget::text(t) : qs(name);
        }
        if (t == QAccessible::Description || t == QAccessible::Value) {
            // A control's value, else its tool tip.
            const std::string value = describe(*view).value;
            return qs(value.empty() ? view->toolTip() : value);
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        // Starts from the widget's own state; a widget Qt reports as disabled stays so even if its
        // view is enabled.
        QAccessible::State s = QAccessibleWidget::state();
        View* view = widget_ ? widget_->view() : nullptr;
        if (!view) return s;
        AccessibleElement e = describe(*view);
        if (!e.enabled) s.disabled = true;
        if (e.secret) s.passwordEdit = true;
        // The keyboard's place in the window: its first responder.
        if (view->acceptsFirstResponder() || dynamic_cast<Button*>(view)) s.focusable = true;
        // Every window can have a first responder, so the window must also be the key window for
        // the view to count as focused.
        if (Window* w = view->window(); w && w->firstResponder() == view && w->isKeyWindow()) s.focused = true;
        if (e.checkable) {
            s.checkable = true;
            s.checked = e.selected;
        }
        return s;
    }
    int childCount() const override {
        // Asking for the count is what brings the parts up to date; child() refreshes only when
        // there are none yet, and indexOfChild() never does.
        refreshParts();
        return QAccessibleWidget::childCount() + int(ids_.size());
    }
    QAccessibleInterface* child(int index) const override {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets) return QAccessibleWidget::child(index);
        if (ids_.empty()) refreshParts();
        // With two child widgets, index 5 is part 3. An index past the last part gives null.
        const std::size_t part = std::size_t(index - widgets);
        return part < ids_.size() ? QAccessible::accessibleInterface(ids_[part]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && !child->object()) {
            for (std::size_t i = 0; i < ids_.size(); ++i)
                if (QAccessible::accessibleInterface(ids_[i]) == child) return QAccessibleWidget::childCount() + int(i);
            return -1;
        }
        return QAccessibleWidget::indexOfChild(child);
    }

    const AccessibleElement* part(int index) const {
        return index >= 0 && std::size_t(index) < parts_.size() ? &parts_[std::size_t(index)] : nullptr;
    }
    // A part counts as shown when even a corner of it lies in the widget's visible region. The
    // frame goes to the screen and back, so that screenRect() alone does the conversion to widget
    // coordinates.
    bool partShown(const AccessibleElement& e) const {
        if (!widget_ || !widget_->isVisible()) return false;
        const QRect r = screenRect(widget_, e.frame);
        const QRect local(widget_->mapFromGlobal(r.topLeft()), r.size());
        return widget_->visibleRegion().intersects(local);
    }

private:
    // Describes the view's parts anew; an interface per part is kept while
    // the number of parts stays.
    void refreshParts() const {
        View* view = widget_ ? widget_->view() : nullptr;
        // Replaces the whole list, so pointers obtained from part() before this are no longer
        // valid.
        parts_ = view ? describeParts(*view) : std::vector<AccessibleElement>();
        if (ids_.size() > parts_.size()) dropParts(parts_.size());
        while (ids_.size() < parts_.size()) {
            // The new part's index is the number of ids so far, which keeps ids_[i] matched to
            // parts_[i]. The const_cast is needed because Qt's queries are const while parent()
            // must return a non-const owner.
            auto* p = new PartAccessible(const_cast<ViewAccessible*>(this), int(ids_.size()));
            ids_.push_back(QAccessible::registerAccessibleInterface(p));
        }
    }
    void dropParts(std::size_t keep) const {
        while (ids_.size() > keep) {
            // Qt's registry owns the registered interface, so it is deleted through its id and not
            // with delete. Removing from the back leaves the indexes of the remaining parts
            // unchanged.
            QAccessible::deleteAccessibleInterface(ids_.back());
            ids_.pop_back();
        }
    }

    QPointer<ViewWidget> widget_;
    // Mutable because the parts are refreshed inside const queries such as childCount().
    mutable std::vector<AccessibleElement> parts_;
    mutable std::vector<QAccessible::Id> ids_;
};

const AccessibleElement* PartAccessible::element() const { return owner_->part(index_); }

// A client may still hold a part after the widget has gone or the list has shrunk; either makes it
// invalid.
bool PartAccessible::isValid() const { return owner_->viewWidget() && element(); }

QWindow* PartAccessible::window() const {
    ViewWidget* w = owner_->viewWidget();
    return w ? w->window()->windowHandle() : nullptr;
}

QAccessibleInterface* PartAccessible::parent() const { return owner_; }

QString PartAccessible::text(QAccessible::Text t) const {
    const AccessibleElement* e = element();
    if (!e) return QString();
    if (t == QAccessible::Name) return qs(e->name);
    if (t == QAccessible::Description || t == QAccessible::Value) return qs(e->value);
    return QString();
}

QRect PartAccessible::rect() const {
    const AccessibleElement* e = element();
    ViewWidget* w = owner_->viewWidget();
    return e && w ? screenRect(w, e->frame) : QRect();
}

QAccessible::Role PartAccessible::role() const {
    const AccessibleElement* e = element();
    return e ? e->role : QAccessible::NoRole;
}

QAccessible::State PartAccessible::state() const {
    QAccessible::State s;
    const AccessibleElement* e = element();
    // The index no longer has a part, for example after fewer rows are shown.
    if (!e) {
        s.invalid = true;
        return s;
    }
    if (e->checkable) {
        s.checkable = true;
        s.checked = e->selected;
    } else {
        s.selectable = true;
        s.selected = e->selected;
    }
    s.disabled = !e->enabled;
    if (!owner_->partShown(*e)) {
        s.invisible = true;
        s.offscreen = true;
    }
    return s;
}

// Null for any other object lets Qt go on to its other factories, among them the one for menus.
QAccessibleInterface* viewFactory(const QString&, QObject* object) {
    if (auto* w = dynamic_cast<ViewWidget*>(object)) return new ViewAccessible(w);
    return nullptr;
}

}   // namespace

void installAccessibility() {
    QAccessible::installFactory(viewFactory);
    QAccessible::installFactory(menuAccessible);
}

}   // namespace platform::ui::detail
