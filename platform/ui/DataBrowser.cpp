/*
 * Shows a list of item numbers in a Qt tree view, asking the owner's callbacks for texts, icons,
 * row order and drag decisions. rows_ and columns_ hold the state and the model reads them by
 * reference, so a change to either is followed by a model reset, after which rebuild() puts the
 * selection back by item. An event filter offers keys and wheel steps to the owner before the
 * view. Drags run either through the drag layer (dragItemsOut() and the dragging methods) or by
 * following the mouse (beginMouseDrag(), moveMouseDrag(), endMouseDrag()); on both ways acceptDrag
 * is asked before receiveDrag.
 */
#include "platform/ui/DataBrowser.h"

#include "platform/ui/Drag.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QWheelEvent>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <set>

namespace platform::ui {

namespace {

// Qt's Control counts as Command here and Qt's Meta as Control: Ctrl with Shift held gives
// CommandKeyMask | ShiftKeyMask.
unsigned modifiersNow() {
    Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
    unsigned flags = 0;
    if (m & Qt::ShiftModifier) flags |= ShiftKeyMask;
    if (m & Qt::ControlModifier) flags |= CommandKeyMask;
    if (m & Qt::AltModifier) flags |= AlternateKeyMask;
    if (m & Qt::MetaModifier) flags |= ControlKeyMask;
    return flags;
}

// The rows and columns of the list, asking the owner for every value.
class Model final : public QAbstractTableModel {
public:
    explicit Model(DataBrowser& browser, const std::vector<DataBrowserItemID>& rows,
                   const std::vector<DataBrowserPropertyID>& columns)
        : browser_(browser), rows_(rows), columns_(columns) {}

    // The table is flat: a valid parent is a cell, and cells have no children. The tree view
    // relies on that answer to end its descent.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(columns_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        // rows_ can be shorter than what the view last saw, because removeItems() changes it
        // before the reset; an index past the end answers nothing.
        if (!index.isValid() || index.row() >= int(rows_.size()) || index.column() >= int(columns_.size())) return {};
        const auto& cb = browser_.callbacks();
        DataBrowserItemID item = rows_[index.row()];
        DataBrowserPropertyID property = columns_[index.column()];
        // The edit role gets the same text, so a cell editor opens with what the cell shows.
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && cb.text) return detail::qs(cb.text(item, property));
        if (role == Qt::BackgroundRole && item == browser_.dropTargetItem())
            return QApplication::palette().color(QPalette::Highlight).lighter(150);
        if (role == Qt::DecorationRole && cb.icon) {
            if (Ref<Image> image = cb.icon(item, property)) return QIcon(QPixmap::fromImage(detail::qimage(*image)));
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section < int(titles.size()))
            return detail::qs(titles[section]);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        // The flag merely permits editing. The view has no edit triggers, so an edit starts
        // through openEditSession().
        if (index.isValid() && index.column() < int(columns_.size()) && editable.count(columns_[index.column()]))
            f |= Qt::ItemIsEditable;
        if (index.isValid() && browser_.callbacks().addDragItem) f |= Qt::ItemIsDragEnabled;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole || !index.isValid()) return false;
        const auto& cb = browser_.callbacks();
        if (!cb.editEnded) return false;
        // The model stores no text itself. The owner takes or refuses the new one, and after a
        // true answer dataChanged makes the view ask for the text again.
        bool ok = cb.editEnded(rows_[index.row()], columns_[index.column()], detail::str(value.toString()));
        if (ok) emit dataChanged(index, index);
        return ok;
    }
    void reset() {
        // rows_ and columns_ have changed by the time this runs; the pair just tells the view to
        // forget what it knew. That includes the selection, which is why rebuild() sets it again.
        beginResetModel();
        endResetModel();
    }
    void changed() {
        // An empty table has no first and last cell to name in the signal.
        if (!rows_.empty() && !columns_.empty())
            emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, int(columns_.size()) - 1));
    }

    // Runs parallel to columns_: addColumn() appends to both, and a section number indexes either
    // one.
    std::vector<std::string> titles;
    std::set<DataBrowserPropertyID> editable;

private:
    DataBrowser& browser_;
    // References into the browser: the model sees changes at once, but the view learns of them
    // through reset() or changed(). The browser's destructor deletes the view, and the model with
    // it, while these vectors still exist.
    const std::vector<DataBrowserItemID>& rows_;
    const std::vector<DataBrowserPropertyID>& columns_;
};

// The pasteboard type that marks a drag of rows of a list (the program's
// own: without a slash, other programs never see it).
constexpr const char* kRowsType = "DataBrowserRows";

// The lists alive, where a drag may end.
std::set<DataBrowser*>& liveBrowsers() {
    static std::set<DataBrowser*> browsers;
    return browsers;
}

}   // namespace

void DataBrowserDrag::addFlavor(const std::string& kind, std::vector<std::uint8_t> data) {
    // The data goes to the item added last, so an item has to be there first; without one it is
    // dropped. A second flavor of the same kind replaces the first.
    if (!items_.empty()) items_.back().flavors[kind] = std::move(data);
}

struct DataBrowser::Impl {
    QTreeView* view = nullptr;   // a child of the browser's widget
    Model* model = nullptr;      // owned by the view
    // Off while rebuild() empties and restores the selection, so that the owner's selectionChanged
    // does not hear of the steps in between.
    bool notifying = true;
    // The drag started with the mouse on this list, and where it is: the
    // list under the mouse (checked against liveBrowsers() before use),
    // the row under it and whether that list accepts the drag there.
    std::unique_ptr<DataBrowserDrag> mouseDrag;
    DataBrowser* overList = nullptr;
    // 0 stands for no row, here, in markedItem and in the drag callbacks, so item numbers have to
    // be nonzero.
    DataBrowserItemID overItem = 0;
    bool overAccepted = false;
    // The row of this list marked as the place of a drop.
    DataBrowserItemID markedItem = 0;
    // The viewport's mouse tracking before the drag: while one is under
    // way every move is seen, so that one without the button ends it.
    bool tracking = false;
    // The drag of rows of this list running through the drag layer.
    std::unique_ptr<DataBrowserDrag> outgoing;
    // The files of another program's drag over this list, made into a
    // drag once per drag (its sequence number).
    std::unique_ptr<DataBrowserDrag> incoming;
    int incomingSequence = 0;

    // Mouse drags run through the drag layer where a pointer exists (or a
    // script plays them).
    static bool layerDrags() {
        if (DragScript::active()) return true;
        QString platform = QGuiApplication::platformName();
        return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    }

    // A key typed into the list: false when its filter keeps it out.
    static bool typeKey(DataBrowser& b, const Event& key) {
        // The filter is asked first, and a key it refuses never reaches keyDown. True does not
        // mean the key is used up: the view or the window may still get it.
        if (b.keyFilter_ && !b.keyFilter_(key)) return false;
        if (b.callbacks_.keyDown) b.callbacks_.keyDown(key);
        return true;
    }
    // Keys the list does not use itself: they go on to the window (the
    // item view would take them for its type-to-select search).
    static bool passesOn(const Event& key) {
        const char32_t c = key.character();
        if (key.modifierFlags() & AlternateKeyMask) return true;
        // The upper bound is exclusive: with twelve function keys in a row, F12 is F1 + 11 and
        // passes, while F1 + 12 does not.
        return (c >= keys::F1 && c < keys::F1 + 12) || c == keys::ForwardDelete || c == keys::Delete ||
               c == keys::Escape;
    }
    // The view draws its selection in the list's selection colour, in front
    // or not (with dark text on the paler colour).
    static void showSelection(DataBrowser& b) {
        QTreeView* v = b.impl_->view;
        QPalette p = v->palette();
        // The text colours are read from the application's palette, since the view's own already
        // holds what an earlier call put there.
        const QPalette standard = QApplication::palette(v);
        const QColor fill = detail::qcolor(b.selectionColor());
        const QColor text = b.firstResponder_ ? standard.color(QPalette::Active, QPalette::HighlightedText)
                                              : standard.color(QPalette::Active, QPalette::Text);
        // Both groups get the same colours, so the look follows firstResponder_ and not whether Qt
        // takes the window for the active one.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(g, QPalette::Highlight, fill);
            p.setColor(g, QPalette::HighlightedText, text);
        }
        v->setPalette(p);
    }
    static void begin(DataBrowser& b) { b.beginMouseDrag(); }
    static void move(DataBrowser& b, QPointF global) { b.moveMouseDrag(global.x(), global.y()); }
    static void end(DataBrowser& b, bool drop, QPointF global) { b.endMouseDrag(drop, global.x(), global.y()); }
    // The list and row (0 outside the rows) under a global point.
    static DataBrowser* listAt(QPointF global, DataBrowserItemID* item) {
        *item = 0;
        QPoint g = global.toPoint();
        DataBrowser* found = nullptr;
        // When Qt names a widget at the point, the list that holds it counts, so a window in front
        // hides a list behind it. When it names none, the visible viewports are tested by their
        // geometry instead.
        QWidget* w = QApplication::widgetAt(g);
        for (DataBrowser* b : liveBrowsers()) {
            QWidget* viewport = b->impl_->view->viewport();
            if (w ? (w == viewport || viewport->isAncestorOf(w))
                  : (viewport->isVisible() && viewport->rect().contains(viewport->mapFromGlobal(g)))) {
                found = b;
                break;
            }
        }
        if (!found) return nullptr;
        QModelIndex index = found->impl_->view->indexAt(found->impl_->view->viewport()->mapFromGlobal(g));
        if (index.isValid() && index.row() < int(found->rows_.size())) *item = found->rows_[index.row()];
        return found;
    }
};

namespace {

// The toolkit's list view, whose drags stay inside the program.
class ListView final : public QTreeView {
public:
    ListView(DataBrowser& browser, QWidget* parent) : QTreeView(parent), browser_(browser) {}

protected:
    // Takes the place of Qt's own drag. Without the drag layer the event filter follows the mouse
    // from here on; with it, dragItemsOut() runs the whole drag, starting from a press event built
    // for the purpose.
    void startDrag(Qt::DropActions) override {
        if (!DataBrowser::Impl::layerDrags()) {
            DataBrowser::Impl::begin(browser_);
            return;
        }
        // The press: where the pointer is now, in the window's coordinates.
        QPoint q = detail::ViewAccess::widgetOf(browser_)->mapFromGlobal(QCursor::pos());
        // The point goes from the screen to the browser's widget, then to the view's own
        // coordinates (which may count y upwards) and last to the window's, which is what a mouse
        // event carries.
        Point inView = detail::ViewAccess::pointFromQt(browser_, Point{double(q.x()), double(q.y())});
        Point inWindow = browser_.convertPointToView(inView, nullptr);
        browser_.dragItemsOut(browser_.items(DataBrowser::ItemState::Selected),
                              Event::mouse(EventType::LeftMouseDown, inWindow, modifiersNow(), 1, browser_.window()));
    }

private:
    DataBrowser& browser_;
};

// Shows the list's keys and wheel steps to its owner first, and follows a
// drag started with the mouse.
class InputFilter final : public QObject {
public:
    explicit InputFilter(DataBrowser& browser) : browser_(browser) {}

protected:
    // True keeps an event from the view. During a mouse drag the first part takes the mouse, key
    // and wheel events, so the view neither selects nor scrolls; otherwise the second part shows
    // keys and wheel steps to the owner.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (browser_.isDragging()) {
            switch (e->type()) {
            case QEvent::MouseMove: {
                // A move without the button: the release went elsewhere.
                auto* m = static_cast<QMouseEvent*>(e);
                if (m->buttons() & Qt::LeftButton)
                    DataBrowser::Impl::move(browser_, m->globalPosition());
                else
                    DataBrowser::Impl::end(browser_, false, {});
                return true;
            }
            // Losing the focus cancels the drag, but the event goes on, because the view has to
            // notice the change too.
            case QEvent::FocusOut: DataBrowser::Impl::end(browser_, false, {}); break;
            case QEvent::MouseButtonRelease:
                DataBrowser::Impl::end(browser_, true, static_cast<QMouseEvent*>(e)->globalPosition());
                return true;
            case QEvent::KeyPress:
                // Escape cancels the drag; other keys are swallowed until it ends.
                if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) DataBrowser::Impl::end(browser_, false, {});
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyRelease: return true;
            default: break;
            }
        }
        if (e->type() == QEvent::FocusIn) {
            // A click (or Tab) into the list makes it the window's first
            // responder, so commands act on the list the user chose.
            if (Window* w = browser_.window(); w && w->firstResponder() != &browser_) w->makeFirstResponder(&browser_);
        } else if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            Event key;
            if (detail::keyEventFromQt(k, &key)) {
                // The keypad's Enter is turned into Return, so the owner sees one character for
                // both keys; the modifiers stay.
                if (k->key() == Qt::Key_Enter) key = Event::key(EventType::KeyDown, "\r", key.modifierFlags());
                if (!DataBrowser::Impl::typeKey(browser_, key)) return true;
                // During an edit these keys stay with the toolkit, as Delete and Escape mean
                // something to a cell editor.
                if (!browser_.isEditing() && DataBrowser::Impl::passesOn(key)) {
                    // Unaccepted, the key goes on to the widgets around
                    // the list and so to the window.
                    k->ignore();
                    return true;
                }
            }
        } else if (e->type() == QEvent::Wheel) {
            auto* w = static_cast<QWheelEvent*>(e);
            // Qt counts 120 units to a wheel step: 120 gives 1.0 and -60 gives -0.5. A true answer
            // from the owner keeps the view from scrolling.
            if (browser_.callbacks().wheel && browser_.callbacks().wheel(w->angleDelta().y() / 120.0)) return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    DataBrowser& browser_;
};

}   // namespace

DataBrowser::DataBrowser() : DataBrowser(Rect()) {}

// Builds the view and the model and wires their signals to the callbacks. The callbacks are looked
// up when a signal arrives, so they may be set or replaced later.
DataBrowser::DataBrowser(const Rect& frame) : View(frame), impl_(std::make_unique<Impl>()) {
    liveBrowsers().insert(this);
    impl_->view = new ListView(*this, widget());
    // Hands over the vectors themselves, not copies.
    impl_->model = new Model(*this, rows_, columns_);
    QTreeView* v = impl_->view;
    v->setModel(impl_->model);
    // setModel() does not take ownership; as a child of the view the model is deleted with it.
    impl_->model->setParent(v);
    v->setRootIsDecorated(false);
    // Lets Qt measure one row and use its height for the others, which keeps long lists fast but
    // requires rows of equal height.
    v->setUniformRowHeights(true);
    v->setItemsExpandable(false);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Neither a double click nor a key opens a cell editor; the double click is left to the
    // owner's callback.
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setDragEnabled(true);   // rows drag only when the owner adds drag items
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    v->header()->setStretchLastSection(true);
    // A click on a column's title sorts by that column, a second click on
    // the same column reverses the order; the arrow shows which.
    v->header()->setSectionsClickable(true);
    v->header()->setSortIndicatorShown(false);
    QObject::connect(v->header(), &QHeaderView::sectionClicked, [this](int section) {
        // The section is the logical index, which remains the place in columns_ even where the
        // header shows the columns in another order.
        if (section >= 0 && section < int(columns_.size())) clickColumnTitle(columns_[section]);
    });
    v->setGeometry(0, 0, int(frame.size.width), int(frame.size.height));
    auto* filter = new InputFilter(*this);
    filter->setParent(v);
    // Both objects need the filter: keys and focus changes arrive at the view, mouse and wheel
    // events at its viewport.
    v->installEventFilter(filter);
    v->viewport()->installEventFilter(filter);
    QObject::connect(v, &QTreeView::doubleClicked, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < int(rows_.size())) doubleClickItem(rows_[index.row()], modifiersNow());
    });
    // setModel() created the selection model, so this connection has to come after it.
    QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, [this] {
        if (impl_->notifying && callbacks_.selectionChanged) callbacks_.selectionChanged();
    });
    QObject::connect(v, &QTreeView::customContextMenuRequested, [this](const QPoint& p) {
        // The point arrives in the viewport's coordinates, which start below the header, and the
        // menu wants the browser's.
        QPoint inView = impl_->view->viewport()->mapTo(widget(), p);
        openContextMenu(Point{double(inView.x()), frameHeightFlip(double(inView.y()))});
    });
    Impl::showSelection(*this);
    v->show();
    // A destination of drags of rows and of other programs' files; only a
    // list whose owner accepts drags takes them.
    registerForDraggedTypes({kRowsType, FilenamesPboardType});
}

DataBrowser::~DataBrowser() {
    // Taken out before anything else: if the drag is over this very list, the check below then
    // fails and the dying list is not marked again.
    liveBrowsers().erase(this);
    // A drag of this list ends with it; a row marked for another's drag is
    // forgotten by that drag (the list is no longer alive).
    if (impl_->mouseDrag) {
        // Undoes the override cursor of beginMouseDrag(), which would otherwise stay for the whole
        // application.
        QGuiApplication::restoreOverrideCursor();
        if (liveBrowsers().count(impl_->overList)) impl_->overList->markDropTarget(0);
    }
    // The toolkit's view goes first: what it sends while it goes (its
    // focus leaving, its selection emptied) still finds this list whole.
    delete impl_->view;
}

// Qt counts y downwards from the top. In an unflipped view 100 high, a y of 30 becomes 70; a
// flipped view keeps 30.
double DataBrowser::frameHeightFlip(double y) const { return isFlipped() ? y : frame().size.height - y; }

void DataBrowser::frameDidChange(const Rect&) {
    impl_->view->setGeometry(0, 0, int(frame().size.width), int(frame().size.height));
}

void DataBrowser::setFont(const Font& font) {
    font_ = font;
    impl_->view->setFont(detail::qfont(font));
    impl_->view->viewport()->update();
}

void DataBrowser::setCallbacks(Callbacks callbacks) {
    callbacks_ = std::move(callbacks);
    // Texts, icons and the drag flag depend on the callbacks, so the view must ask for all of them
    // again. The reset also drops the selection, and it is not restored here.
    impl_->model->reset();
    showSortIndicator();
}

void DataBrowser::addColumn(DataBrowserPropertyID property, const std::string& title, double width) {
    columns_.push_back(property);
    impl_->model->titles.push_back(title);
    impl_->model->reset();
    // The width is set after the reset, because the header has no such section before it.
    impl_->view->setColumnWidth(int(columns_.size()) - 1, int(std::lround(width)));
    showSortIndicator();
}

double DataBrowser::columnWidth(DataBrowserPropertyID property) const {
    auto it = std::find(columns_.begin(), columns_.end(), property);
    if (it == columns_.end()) return 0;
    int column = int(it - columns_.begin());
    return impl_->view->isColumnHidden(column) ? 0 : impl_->view->columnWidth(column);
}

void DataBrowser::setColumnWidth(DataBrowserPropertyID property, double width) {
    auto it = std::find(columns_.begin(), columns_.end(), property);
    if (it == columns_.end()) return;
    // A width of 0 hides the column; another width shows it again.
    int column = int(it - columns_.begin());
    // A negative width hides the column as well, and columnWidth() answers 0 for a hidden one. An
    // unknown property is ignored.
    impl_->view->setColumnHidden(column, width <= 0);
    if (width > 0) impl_->view->setColumnWidth(column, int(std::lround(width)));
}

// Expects rows_ in its new state and the selected items noted before the change. Items no longer
// in the list are skipped, so the selection can shrink here without a selectionChanged call.
void DataBrowser::rebuild(const std::vector<DataBrowserItemID>& selected) {
    // The selection is kept by item across the rebuild.
    impl_->notifying = false;
    impl_->model->reset();
    setSelectedItems(selected, SelectionOption::Assign);
    impl_->notifying = true;
}

void DataBrowser::addItems(const std::vector<DataBrowserItemID>& items) {
    // Read before rows_ changes: the view knows the selection by row number, and those numbers
    // would then point at other items.
    std::vector<DataBrowserItemID> selected = this->items(ItemState::Selected);
    rows_.insert(rows_.end(), items.begin(), items.end());
    // sortRows() rather than sort(), since the reset in rebuild() is needed in either case and
    // should happen once.
    sortRows();
    rebuild(selected);
}

void DataBrowser::removeItems(const std::vector<DataBrowserItemID>& items) {
    std::vector<DataBrowserItemID> selected = this->items(ItemState::Selected);
    // An empty argument means every row, not none, so a caller with a computed list has to check
    // it first.
    if (items.empty()) {
        rows_.clear();
    } else {
        std::set<DataBrowserItemID> gone(items.begin(), items.end());
        rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [&](DataBrowserItemID i) { return gone.count(i); }),
                    rows_.end());
    }
    rebuild(selected);
}

std::vector<DataBrowserItemID> DataBrowser::items(ItemState state) const {
    if (state == ItemState::All) return rows_;
    std::vector<DataBrowserItemID> out;
    // The answer comes in the order of the rows, not in the order in which they were selected.
    for (int r = 0; r < int(rows_.size()); ++r)
        if (rowSelected(r)) out.push_back(rows_[r]);
    return out;
}

void DataBrowser::updateItems() {
    // sort() resets the model only when the order no longer holds, so changed values in rows that
    // stay in place need the changed() call that follows.
    sort();
    impl_->model->changed();
    impl_->view->viewport()->update();
}

void DataBrowser::setSortProperty(DataBrowserPropertyID property) {
    sortProperty_ = property;
    showSortIndicator();
    sort();
}

void DataBrowser::setSortOrder(SortOrder order) {
    sortOrder_ = order;
    showSortIndicator();
    sort();
}

void DataBrowser::clickColumnTitle(DataBrowserPropertyID property) {
    // Only a list whose owner orders its rows sorts by a column.
    if (!callbacks_.compare || std::find(columns_.begin(), columns_.end(), property) == columns_.end()) {
        // Sets the arrow again from the list's own state, in case the click on the header moved
        // it.
        showSortIndicator();
        return;
    }
    // Clicking column 7 twice sorts it up, then down; a click on column 9 starts up again, and so
    // does a return to 7.
    if (property == sortProperty_) {
        sortOrder_ = sortOrder_ == SortOrder::Increasing ? SortOrder::Decreasing : SortOrder::Increasing;
    } else {
        sortProperty_ = property;
        sortOrder_ = SortOrder::Increasing;
    }
    showSortIndicator();
    sort();
    // Reported for clicks alone: setSortProperty() and setSortOrder() sort without this call.
    if (callbacks_.sortChanged) callbacks_.sortChanged();
}

void DataBrowser::showSortIndicator() {
    QHeaderView* header = impl_->view->header();
    auto it = std::find(columns_.begin(), columns_.end(), sortProperty_);
    // Property 0 means unsorted. A list without a comparator shows no arrow either, as its rows
    // keep the order they were added in.
    if (!sortProperty_ || !callbacks_.compare || it == columns_.end()) {
        header->setSortIndicatorShown(false);
        return;
    }
    header->setSortIndicator(int(it - columns_.begin()),
                             sortOrder_ == SortOrder::Increasing ? Qt::AscendingOrder : Qt::DescendingOrder);
    header->setSortIndicatorShown(true);
}

void DataBrowser::sort() {
    // Rows in order already (a list sorted as its rows were added) keep
    // their place and their selection as they are.
    if (!sortProperty_ || !callbacks_.compare || isSorted()) return;
    std::vector<DataBrowserItemID> selected = items(ItemState::Selected);
    sortRows();
    rebuild(selected);
}

// Needs a comparator, which the callers check. For the decreasing order its arguments are swapped,
// so ranks 3, 2, 2, 1 pass: no row is less than the one after it in a way that counts, and equal
// neighbours are fine.
bool DataBrowser::isSorted() const {
    const auto& less = callbacks_.compare;
    const DataBrowserPropertyID p = sortProperty_;
    if (sortOrder_ == SortOrder::Increasing)
        return std::is_sorted(rows_.begin(), rows_.end(), [&](auto a, auto b) { return less(a, b, p); });
    return std::is_sorted(rows_.begin(), rows_.end(), [&](auto a, auto b) { return less(b, a, p); });
}

// Reorders rows_ alone; the caller has to follow with rebuild(). The sort is stable both ways:
// with A and B of rank 1 and C of rank 0, increasing gives C, A, B and decreasing gives A, B, C,
// so ties never flip.
void DataBrowser::sortRows() {
    if (sortProperty_ && callbacks_.compare && !isSorted()) {
        const auto& less = callbacks_.compare;
        DataBrowserPropertyID p = sortProperty_;
        if (sortOrder_ == SortOrder::Increasing)
            std::stable_sort(rows_.begin(), rows_.end(), [&](auto a, auto b) { return less(a, b, p); });
        else   // every answer of the comparator reversed
            std::stable_sort(rows_.begin(), rows_.end(), [&](auto a, auto b) { return less(b, a, p); });
    }
}

// Either pointer may be null. The values are the scroll bars' own units, fit to be handed back to
// setScrollPosition().
void DataBrowser::scrollPosition(std::int32_t* top, std::int32_t* left) const {
    if (top) *top = impl_->view->verticalScrollBar()->value();
    if (left) *left = impl_->view->horizontalScrollBar()->value();
}

void DataBrowser::setScrollPosition(std::int32_t top, std::int32_t left) {
    // The scroll bar limits the value to its range, so a position past the end lands on
    // maxScrollTop().
    impl_->view->verticalScrollBar()->setValue(top);
    impl_->view->horizontalScrollBar()->setValue(left);
}

void DataBrowser::revealItem(DataBrowserItemID item) {
    auto it = std::find(rows_.begin(), rows_.end(), item);
    if (it != rows_.end()) impl_->view->scrollTo(impl_->model->index(int(it - rows_.begin()), 0));
}

void DataBrowser::setSelectedItems(const std::vector<DataBrowserItemID>& items, SelectionOption option) {
    QItemSelectionModel* sel = impl_->view->selectionModel();
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Rows;
    switch (option) {
    // The same flag as for Add, because Assign clears the old selection separately below.
    case SelectionOption::Assign: flags |= QItemSelectionModel::Select; break;
    case SelectionOption::Add: flags |= QItemSelectionModel::Select; break;
    case SelectionOption::Toggle: flags |= QItemSelectionModel::Toggle; break;
    case SelectionOption::Remove: flags |= QItemSelectionModel::Deselect; break;
    }
    QItemSelection selection;
    for (DataBrowserItemID item : items) {
        auto it = std::find(rows_.begin(), rows_.end(), item);
        if (it == rows_.end()) continue;
        int row = int(it - rows_.begin());
        // With three columns the range runs from 0 to 2. Without columns the maximum keeps it at 0
        // instead of -1.
        int last = std::max(0, int(columns_.size()) - 1);
        selection.select(impl_->model->index(row, 0), impl_->model->index(row, last));
    }
    // Clearing and selecting are two steps, and outside rebuild() each can reach selectionChanged,
    // the first with the selection empty. Assigning no items simply clears it.
    if (option == SelectionOption::Assign) sel->clearSelection();
    sel->select(selection, flags);
}

bool DataBrowser::rowSelected(int row) const {
    // Selections cover whole rows, so the first column speaks for all of them.
    return impl_->view->selectionModel()->isSelected(impl_->model->index(row, 0));
}

bool DataBrowser::isItemSelected(DataBrowserItemID item) const {
    auto it = std::find(rows_.begin(), rows_.end(), item);
    return it != rows_.end() && rowSelected(int(it - rows_.begin()));
}

void DataBrowser::setEditable(DataBrowserPropertyID property, bool editable) {
    if (editable)
        impl_->model->editable.insert(property);
    else
        impl_->model->editable.erase(property);
}

bool DataBrowser::openEditSession(DataBrowserItemID item, DataBrowserPropertyID property) {
    auto row = std::find(rows_.begin(), rows_.end(), item);
    auto column = std::find(columns_.begin(), columns_.end(), property);
    if (row == rows_.end() || column == columns_.end()) return false;
    QModelIndex index = impl_->model->index(int(row - rows_.begin()), int(column - columns_.begin()));
    // Only columns released by setEditable() may be edited; for others the view is left untouched,
    // current cell included.
    if (!(impl_->model->flags(index) & Qt::ItemIsEditable)) return false;
    impl_->view->setCurrentIndex(index);
    // A call from the program opens the editor in spite of the missing edit triggers. The text
    // comes back through the model's setData() and the owner's editEnded.
    impl_->view->edit(index);
    return isEditing();
}

bool DataBrowser::isEditing() const {
    // The toolkit's cell editor is a child of the viewport while it edits.
    for (QWidget* w : impl_->view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden()) return true;
    return false;
}

void DataBrowser::doubleClickItem(DataBrowserItemID item, unsigned modifiers) {
    if (callbacks_.doubleClicked) callbacks_.doubleClicked(item, modifiers);
}

// Plays a key through the same filter and callback as a typed one, but the view itself does not
// see it, so it moves no selection.
void DataBrowser::pressKey(const Event& key) { Impl::typeKey(*this, key); }

void DataBrowser::turnWheel(double delta) {
    if (callbacks_.wheel && callbacks_.wheel(delta)) return;
    QScrollBar* bar = impl_->view->verticalScrollBar();
    // A positive delta scrolls up, three single steps for each wheel step: with a single step of
    // 1, a delta of 1 moves the bar from 10 to 7.
    bar->setValue(bar->value() - int(std::lround(delta * bar->singleStep() * 3)));
}

std::int32_t DataBrowser::maxScrollTop() const { return impl_->view->verticalScrollBar()->maximum(); }

void DataBrowser::openContextMenu(Point at) {
    if (!callbacks_.contextMenu) return;
    // The owner is asked at each opening, so the menu can suit the current selection. No menu
    // means nothing opens, and no choice means no menuSelected call.
    Ref<Menu> menu = callbacks_.contextMenu();
    if (!menu) return;
    Ref<MenuItem> chosen = menu->popUp(this, at, nullptr);
    if (chosen && callbacks_.menuSelected) callbacks_.menuSelected(*menu, menu->indexOfItem(chosen.get()));
}

std::unique_ptr<DataBrowserDrag> DataBrowser::makeDrag(const std::vector<DataBrowserItemID>& items) {
    auto drag = std::make_unique<DataBrowserDrag>();
    drag->source_ = this;
    for (DataBrowserItemID id : items) {
        // The item goes in first because addFlavor() writes to the last one; it comes out again
        // when the owner refuses it. Of 4, 5 and 6 with 5 refused, 4 and 6 are dragged. If none
        // remain the answer is null and no drag starts.
        drag->items_.push_back(DataBrowserDrag::Item{id, {}});
        if (!callbacks_.addDragItem || !callbacks_.addDragItem(*drag, id)) drag->items_.pop_back();
    }
    if (drag->items_.empty()) return nullptr;
    return drag;
}

// Runs on the source list: the target's callbacks decide about the drop, then the source's
// dragEnded hears the outcome, also when nothing was dropped.
bool DataBrowser::finishDrag(DataBrowserDrag& drag, DataBrowser* target, DataBrowserItemID over, bool drop) {
    bool received = false;
    if (drop && target && target->enabled_) {
        const Callbacks& t = target->callbacks_;
        bool accepted = t.acceptDrag && t.acceptDrag(drag, over);
        received = accepted && t.receiveDrag && t.receiveDrag(drag, over);
    }
    if (callbacks_.dragEnded) callbacks_.dragEnded(drag, received);
    return received;
}

bool DataBrowser::dragItemsTo(const std::vector<DataBrowserItemID>& items, DataBrowser* target, DataBrowserItemID over,
                              bool drop) {
    // Plays a whole drag without the mouse. When no item may be dragged it answers false and
    // dragEnded is not called.
    std::unique_ptr<DataBrowserDrag> drag = makeDrag(items);
    return drag && finishDrag(*drag, target, over, drop);
}

int DataBrowser::dragItemsOut(const std::vector<DataBrowserItemID>& items, const Event& mouseDown) {
    // One drag at a time: a second would replace the data that targets are still reading.
    if (impl_->outgoing || impl_->mouseDrag || !enabled_) return DragOperationNone;
    std::unique_ptr<DataBrowserDrag> drag = makeDrag(items);
    if (!drag) return DragOperationNone;
    Pasteboard& pb = Pasteboard::withName(DragPboard);
    // The pasteboard gets just a marker. A list that receives the drag takes the items from the
    // source's outgoing drag, which layerDrag() finds.
    pb.declareTypes({kRowsType});
    pb.setString("rows", kRowsType);
    if (callbacks_.writeDrag) callbacks_.writeDrag(*drag, pb);
    // Has to be in place before dragImage(), since the lists under the pointer ask for it while
    // the drag runs.
    impl_->outgoing = std::move(drag);
    Ref<View> keep = selfAs<View>();   // a window closed during the drag takes the list with it
    Point at = convertPointFromView(mouseDown.locationInWindow(), nullptr);
    int op = dragImage(nullptr, at, Size{}, mouseDown, pb);
    // Taken out before the callback, so the owner may start another drag from dragEnded.
    std::unique_ptr<DataBrowserDrag> done = std::move(impl_->outgoing);
    if (callbacks_.dragEnded) callbacks_.dragEnded(*done, op != DragOperationNone);
    return op;
}

void DataBrowser::draggedImage_endedAt_operation(const Ref<Image>&, Point, int) {
    // Reaches the drag while outgoing still holds it, before dragItemsOut() takes it back, so
    // dragEnded can read the folder.
    if (impl_->outgoing) impl_->outgoing->savedToFolder_ = dragDropFolder(currentDragToken());
}

DataBrowserItemID DataBrowser::itemAtWindowPoint(Point p) const {
    Point q = detail::ViewAccess::pointToQt(*this, convertPointFromView(p, nullptr));
    QWidget* viewport = impl_->view->viewport();
    // Rounding down matters at the edges: -0.5 becomes -1 and lies outside, where cutting off the
    // fraction would give 0, inside. The header is not part of the viewport, so a point on it
    // answers 0.
    QPoint inViewport = viewport->mapFrom(widget(), QPoint(int(std::floor(q.x)), int(std::floor(q.y))));
    if (!viewport->rect().contains(inViewport)) return 0;
    QModelIndex index = impl_->view->indexAt(inViewport);
    return index.isValid() && index.row() < int(rows_.size()) ? rows_[index.row()] : 0;
}

// Finds the drag behind the pasteboard: the source list's own for rows, or one built from file
// paths for another program. Null means this list cannot take it.
DataBrowserDrag* DataBrowser::layerDrag(DraggingInfo& info) {
    Pasteboard& pb = info.draggingPasteboard();
    if (!pb.availableTypeFromArray({kRowsType}).empty()) {
        auto* source = dynamic_cast<DataBrowser*>(info.draggingSource());
        // The source must still be alive, and it has no outgoing drag once its own has ended.
        return source && liveBrowsers().count(source) ? source->impl_->outgoing.get() : nullptr;
    }
    // Files only from another program: a view of the program dragging
    // paths may name what is no local file.
    if (info.draggingSource() || !callbacks_.addFileItem) return nullptr;
    // The drag is updated again and again as the pointer moves. A known sequence number answers
    // what was made before, even null, so the owner is not asked about the files a second time.
    if (impl_->incomingSequence == info.draggingSequenceNumber()) return impl_->incoming.get();
    impl_->incomingSequence = info.draggingSequenceNumber();
    auto drag = std::make_unique<DataBrowserDrag>();
    Value files = pb.propertyListForType(FilenamesPboardType);
    // The paths may come as one string or as an array; anything else counts as no files.
    Array paths = files.isString() ? Array{files} : files.isArray() ? files.asArray() : Array{};
    for (const Value& v : paths) {
        if (!v.isString() || v.asString().empty()) continue;
        drag->addItem();
        if (!callbacks_.addFileItem(*drag, v.asString())) drag->items_.pop_back();
    }
    impl_->incoming = drag->items_.empty() ? nullptr : std::move(drag);
    return impl_->incoming.get();
}

int DataBrowser::draggingEntered(DraggingInfo& info) { return draggingUpdated(info); }

int DataBrowser::draggingUpdated(DraggingInfo& info) {
    DataBrowserDrag* drag = enabled_ ? layerDrag(info) : nullptr;
    DataBrowserItemID item = itemAtWindowPoint(info.draggingLocation());
    bool accepted = drag && callbacks_.acceptDrag && callbacks_.acceptDrag(*drag, item);
    // The owner is asked about item 0 too, so a list can accept a drop outside its rows; no row is
    // marked then.
    markDropTarget(accepted ? item : 0);
    return accepted ? DragOperationCopy : DragOperationNone;
}

void DataBrowser::draggingExited(DraggingInfo& info) {
    markDropTarget(0);
    // Drops the drag made from files and its number, so files that come back are read afresh. A
    // drag of rows belongs to its source and is left alone.
    if (!info.draggingSource()) {
        impl_->incoming.reset();
        impl_->incomingSequence = 0;
    }
}

bool DataBrowser::performDragOperation(DraggingInfo& info) {
    markDropTarget(0);
    DataBrowserDrag* drag = enabled_ ? layerDrag(info) : nullptr;
    DataBrowserItemID item = itemAtWindowPoint(info.draggingLocation());
    // The owner is asked once more at the drop itself, since its answer may have changed since the
    // last move.
    bool received = drag && callbacks_.acceptDrag && callbacks_.acceptDrag(*drag, item) && callbacks_.receiveDrag &&
                    callbacks_.receiveDrag(*drag, item);
    // Cleared after receiveDrag, which still reads the drag.
    if (!info.draggingSource()) {
        impl_->incoming.reset();
        impl_->incomingSequence = 0;
    }
    return received;
}

bool DataBrowser::isDragging() const { return impl_->mouseDrag != nullptr; }

DataBrowserItemID DataBrowser::dropTargetItem() const { return impl_->markedItem; }

void DataBrowser::markDropTarget(DataBrowserItemID item) {
    // Spares a repaint for each move within one row.
    if (impl_->markedItem == item) return;
    impl_->markedItem = item;
    impl_->model->changed();
    impl_->view->viewport()->update();
}

void DataBrowser::beginMouseDrag() {
    if (impl_->mouseDrag || !enabled_) return;
    impl_->mouseDrag = makeDrag(items(ItemState::Selected));
    if (!impl_->mouseDrag) return;
    impl_->overList = nullptr;
    impl_->overItem = 0;
    impl_->overAccepted = false;
    // Saved so that endMouseDrag() can put it back.
    impl_->tracking = impl_->view->viewport()->hasMouseTracking();
    impl_->view->viewport()->setMouseTracking(true);
    // Pushes one cursor. moveMouseDrag() changes that one in place, and a single restore at the
    // end removes it, so the calls have to stay paired.
    QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
}

void DataBrowser::moveMouseDrag(double x, double y) {
    if (!impl_->mouseDrag) return;
    DataBrowserItemID item = 0;
    DataBrowser* list = Impl::listAt(QPointF(x, y), &item);
    // acceptDrag is asked when the list or the row changes, not at every move. Before the first
    // list is reached both sides are null and 0, and the forbidden cursor stays.
    if (list == impl_->overList && item == impl_->overItem) return;
    // The former list may have been destroyed during the drag, hence the lookup; a null pointer is
    // never in the set. Within one list the call below moves the mark.
    if (impl_->overList != list && liveBrowsers().count(impl_->overList)) impl_->overList->markDropTarget(0);
    impl_->overList = list;
    impl_->overItem = item;
    // A disabled list is remembered as the one under the mouse but refuses every drag.
    const Callbacks* t = list && list->enabled_ ? &list->callbacks_ : nullptr;
    impl_->overAccepted = t && t->acceptDrag && t->acceptDrag(*impl_->mouseDrag, item);
    if (list) list->markDropTarget(impl_->overAccepted ? item : 0);
    QGuiApplication::changeOverrideCursor(impl_->overAccepted ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
}

void DataBrowser::endMouseDrag(bool drop, double x, double y) {
    // Moved out first: isDragging() is false from here on, so events that arrive during the
    // callbacks are no longer taken for the drag, and a second call does nothing.
    std::unique_ptr<DataBrowserDrag> drag = std::move(impl_->mouseDrag);
    if (!drag) return;
    impl_->view->viewport()->setMouseTracking(impl_->tracking);
    QGuiApplication::restoreOverrideCursor();
    if (liveBrowsers().count(impl_->overList)) impl_->overList->markDropTarget(0);
    impl_->overList = nullptr;
    DataBrowserItemID item = 0;
    // The place is looked up again from the release point, which may differ from the last move
    // seen. A cancelled drag has no target, and its point is not used.
    DataBrowser* target = drop ? Impl::listAt(QPointF(x, y), &item) : nullptr;
    finishDrag(*drag, target, item, drop && target);
}

void DataBrowser::setEnabled(bool flag) {
    // Stops drags in both directions as well: a disabled list neither starts one nor accepts a
    // drop.
    enabled_ = flag;
    impl_->view->setEnabled(flag);
}

Color DataBrowser::selectionColor() const {
    return firstResponder_ ? Color::alternateSelectedControlColor() : Color::secondarySelectedControlColor();
}

bool DataBrowser::becomeFirstResponder() {
    // Set before the colours are refreshed, because showSelection() and selectionColor() both read
    // it; resignFirstResponder() keeps the same order.
    firstResponder_ = true;
    Impl::showSelection(*this);
    return true;
}

bool DataBrowser::resignFirstResponder() {
    firstResponder_ = false;
    Impl::showSelection(*this);
    return true;
}

}   // namespace platform::ui
