// The data browser: columns, items in one call, sorting by the owner's
// comparator in both orders, the selection options, in-place editing,
// drags between lists, and numbered menus.
#include "platform/ui/DataBrowser.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

#include "UiTesting.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTest>
#include <QTreeView>
#include <QImage>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using platform::make;

// Tests that drive lists of numbered items through the program's own calls and through Qt mouse
// and key events, checking order, selection, drags, focus and colours. This fixture puts one list
// in a window, with callbacks that take text and order from the names vector, indexed by item ID.
// A derived fixture adds a second list as drop target, shows the window and logs the drag
// callbacks in events, so that tests can compare whole sequences. Its mouse positions are worked
// out from the Qt views in window coordinates, which needs the window to be shown first.
class DataBrowserTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = make<Window>(Rect(0, 0, 300, 200));
        list = make<DataBrowser>(Rect(0, 0, 300, 200));
        // The code given here is the property ID the callbacks receive, and the one used for
        // sorting and editing.
        list->addColumn(commandCode("name"), "Name", 200);
        list->addColumn(commandCode("numb"), "Number", 80);
        window->contentView()->addSubview(list);
        DataBrowser::Callbacks cb;
        // IDs index names directly, so the items added to this list must stay within 1 to 3. The
        // number column shows the ID itself.
        cb.text = [this](DataBrowserItemID id, DataBrowserPropertyID p) {
            return p == commandCode("name") ? names[id] : std::to_string(id);
        };
        // The column is ignored: whichever one sorts, the order is by name.
        cb.compare = [this](DataBrowserItemID a, DataBrowserItemID b, DataBrowserPropertyID) {
            return names[a] < names[b];
        };
        cb.selectionChanged = [this] { ++selectionChanges; };
        // Stores the edited text where the text callback, the comparator and order() read it.
        cb.editEnded = [this](DataBrowserItemID id, DataBrowserPropertyID, const std::string& text) {
            names[id] = text;
            return true;
        };
        list->setCallbacks(cb);
    }
    void TearDown() override {
        // The fixture's members are released only after TearDown, so the window is closed here,
        // while the base set-up still stands.
        window->close();
        UiTest::TearDown();
    }
    // Follows the list's display order, so it shows the effect of sorting.
    std::vector<std::string> order() {
        std::vector<std::string> out;
        for (auto id : list->items()) out.push_back(names[id]);
        return out;
    }
    // Slot 0 is a filler, because real items start at 1 and the list uses 0 for no item, as in
    // dropTargetItem().
    std::vector<std::string> names{"", "cherry", "apple", "banana"};
    int selectionChanges = 0;
    platform::Ref<Window> window;
    platform::Ref<DataBrowser> list;
};

TEST_F(DataBrowserTest, ItemsSortedBothWays) {
    list->addItems({1, 2, 3});
    EXPECT_EQ(order(), (std::vector<std::string>{"cherry", "apple", "banana"})) << "unsorted without a sort column";
    // The items are already in the list, so setting the property must sort them at once, with no
    // further call.
    list->setSortProperty(commandCode("name"));
    EXPECT_EQ(order(), (std::vector<std::string>{"apple", "banana", "cherry"}));
    list->setSortOrder(DataBrowser::SortOrder::Decreasing);
    EXPECT_EQ(order(), (std::vector<std::string>{"cherry", "banana", "apple"}));
    list->removeItems({3});
    EXPECT_EQ(list->itemCount(), 2);
    // Without IDs the call empties the list.
    list->removeItems();
    EXPECT_EQ(list->itemCount(), 0);
}

TEST_F(DataBrowserTest, SelectionOptions) {
    list->addItems({1, 2, 3});
    list->setSelectedItems({1}, DataBrowser::SelectionOption::Assign);
    list->setSelectedItems({2}, DataBrowser::SelectionOption::Add);
    EXPECT_EQ(list->items(DataBrowser::ItemState::Selected), (std::vector<DataBrowserItemID>{1, 2}));
    // Toggle treats the items one by one: 2 was selected and drops out, 3 was not and comes in,
    // which turns {1, 2} into {1, 3}.
    list->setSelectedItems({2, 3}, DataBrowser::SelectionOption::Toggle);
    EXPECT_EQ(list->items(DataBrowser::ItemState::Selected), (std::vector<DataBrowserItemID>{1, 3}));
    list->setSelectedItems({1}, DataBrowser::SelectionOption::Remove);
    EXPECT_EQ(list->items(DataBrowser::ItemState::Selected), std::vector<DataBrowserItemID>{3});
    list->setSelectedItems({2}, DataBrowser::SelectionOption::Assign);
    EXPECT_EQ(list->items(DataBrowser::ItemState::Selected), std::vector<DataBrowserItemID>{2});
    // Only checks that the callback ran; the number of calls per change is left open.
    EXPECT_GT(selectionChanges, 0);
    // By name, item 2 (apple) moves from the second row to the first. A selection kept by row
    // would now point at another item.
    list->setSortProperty(commandCode("name"));
    EXPECT_TRUE(list->isItemSelected(2)) << "the selection follows its items through a sort";
}

TEST_F(DataBrowserTest, EditingOneCell) {
    list->addItems({1, 2});
    window->makeKeyAndOrderFront();
    Application::shared().processEvents();
    EXPECT_FALSE(list->openEditSession(1, commandCode("name"))) << "not an editable column";
    list->setEditable(commandCode("name"), true);
    EXPECT_TRUE(list->openEditSession(1, commandCode("name")));
    EXPECT_TRUE(list->isEditing());
    // Item 99 was not added, so the session is refused although the column is editable by now.
    EXPECT_FALSE(list->openEditSession(99, commandCode("name")));
}

TEST_F(DataBrowserTest, RowsInTheListsFont) {
    list->addItems({1, 2, 3});
    // The title is how the Qt window is found among the application's top-level widgets below.
    window->setTitle("FontTest");
    window->makeKeyAndOrderFront();
    Application::shared().processEvents();
    // Set after the window is shown, so the change has to reach a view already on screen.
    list->setFont(Font::named("DejaVu Sans", 17));
    EXPECT_EQ(list->font().pointSize(), 17);
    QTreeView* view = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle().startsWith(QStringLiteral("FontTest")))
            for (QTreeView* v : w->findChildren<QTreeView*>()) view = v;
    ASSERT_NE(view, nullptr);
    // A Qt font reports a pixel size of -1 when it was set in points, so the check reads whichever
    // unit is in use.
    EXPECT_EQ(view->font().pixelSize() > 0 ? view->font().pixelSize() : qRound(view->font().pointSizeF()), 17);
}

TEST_F(DataBrowserTest, DragsBetweenLists) {
    // This list is in no window; dragItemsTo() runs the drag callbacks without a mouse.
    auto target = make<DataBrowser>(Rect(0, 0, 100, 100));
    target->addColumn(commandCode("name"), "Name", 100);
    std::vector<std::string> events;
    // Starts from a copy of the present callbacks, so the text and compare ones from SetUp are
    // handed back along with the two new ones.
    DataBrowser::Callbacks source = list->callbacks();
    // Returning false leaves the item out of the drag while the others still go.
    source.addDragItem = [&](DataBrowserDrag& d, DataBrowserItemID id) {
        if (id == 3) return false;
        d.addFlavor("test", {std::uint8_t(id)});
        return true;
    };
    source.dragEnded = [&](DataBrowserDrag& d, bool dropped) {
        events.push_back(std::string(dropped ? "dropped " : "cancelled ") + std::to_string(d.items().size()));
    };
    list->setCallbacks(source);
    list->addItems({1, 2, 3});
    DataBrowser::Callbacks t;
    // Looks at the first item only, which relies on a drag holding at least one.
    t.acceptDrag = [&](const DataBrowserDrag& d, DataBrowserItemID over) {
        return d.source() == list.get() && d.items().front().flavors.count("test") && over != 7;
    };
    t.receiveDrag = [&](const DataBrowserDrag&, DataBrowserItemID) { return true; };
    target->setCallbacks(t);
    // Item 3 is left out by the source, so this drop is logged with 2 items, not 3.
    EXPECT_TRUE(list->dragItemsTo({1, 2, 3}, target.get(), 0));
    EXPECT_FALSE(list->dragItemsTo({1}, target.get(), 7)) << "refused by the target";
    // The same drag that would be accepted, but ended without a drop: the source is told it was
    // cancelled.
    EXPECT_FALSE(list->dragItemsTo({1}, target.get(), 0, false));
    EXPECT_FALSE(list->dragItemsTo({3}, target.get(), 0)) << "nothing to drag";
    // Four calls but three entries after the first succeeds with two refusals: the drag of item 3
    // alone had nothing in it, so dragEnded was not called for it.
    EXPECT_EQ(events, (std::vector<std::string>{"dropped 2", "cancelled 1", "cancelled 1"}));
}

// A drag started with the mouse: two lists side by side in a shown window,
// driven by the toolkit's own mouse and key events.
class MouseDragTest : public DataBrowserTest {
protected:
    // The window is shown last, with both lists in place and filled, because the row positions and
    // the native window handle are needed from a shown window.
    void SetUp() override {
        DataBrowserTest::SetUp();
        window->setTitle("MouseDragTest");
        list->setFrame(Rect(0, 0, 150, 150));
        target = make<DataBrowser>(Rect(150, 0, 150, 150));
        target->addColumn(commandCode("name"), "Name", 150);
        window->contentView()->addSubview(target);
        DataBrowser::Callbacks source = list->callbacks();
        source.addDragItem = [this](DataBrowserDrag& d, DataBrowserItemID id) {
            if (id == 3) return false;   // "banana" is never dragged
            d.addFlavor("test");
            return true;
        };
        // Joins the IDs in the order the drag holds them, without a separator: apple (2) and
        // cherry (1) give "dropped 21".
        source.dragEnded = [this](DataBrowserDrag& d, bool dropped) {
            std::string ids;
            for (const auto& i : d.items()) ids += std::to_string(i.id);
            events.push_back(std::string(dropped ? "dropped " : "cancelled ") + ids);
        };
        list->setCallbacks(source);
        list->addItems({1, 2, 3});
        // No compare callback is set, and ColumnTitlesSortAndReverse relies on that to show a list
        // that cannot be sorted.
        DataBrowser::Callbacks t;
        t.text = [](DataBrowserItemID id, DataBrowserPropertyID) { return "row " + std::to_string(id); };
        // Logs every question, refused ones too, so tests can tell how often the list asks. Only
        // item 20 refuses; 0, the space below the rows, is accepted.
        t.acceptDrag = [this](const DataBrowserDrag& d, DataBrowserItemID over) {
            events.push_back("accept? " + std::to_string(over));
            return d.source() == list.get() && over != 20;
        };
        t.receiveDrag = [this](const DataBrowserDrag&, DataBrowserItemID over) {
            events.push_back("received on " + std::to_string(over));
            return true;
        };
        target->setCallbacks(t);
        // These IDs differ from the left list's 1 to 3, so a log entry shows at once which list it
        // speaks of.
        target->addItems({10, 20});
        window->makeKeyAndOrderFront();
        Application::shared().processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith(QStringLiteral("MouseDragTest")))
                qwindow = w->windowHandle();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use qwindow
        // without checking it.
        ASSERT_NE(qwindow, nullptr) << "the window has no shown toolkit window";
    }
    // The toolkit's view of a list: the left or the right one.
    QTreeView* viewOf(bool left) const {
        // Tells the lists apart by where their views start: 0 for the left and 150 for the right,
        // with 100 between them. Returns null if no view matches.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowHandle() != qwindow) continue;
            for (QTreeView* v : w->findChildren<QTreeView*>())
                if ((v->mapTo(w, QPoint(0, 0)).x() < 100) == left) return v;
        }
        return nullptr;
    }
    // The middle of a row (or a point below the rows) in the window's coordinates.
    QPoint rowPoint(bool left, int row) const {
        // Row rectangles are relative to the viewport, which lies below the header, so mapping
        // starts from the viewport and not from the view. A negative row picks a point 5 pixels
        // above the viewport's bottom edge, clear of the rows only while the list is short.
        QTreeView* v = viewOf(left);
        QRect r = row >= 0 ? v->visualRect(v->model()->index(row, 0)) : QRect(5, v->viewport()->height() - 5, 1, 1);
        return v->viewport()->mapTo(v->window(), r.center());
    }
    // Press on a row of the left list and move out far enough to start a drag.
    void pressAndStart(int row, QPoint to) {
        // The pointer first moves 2 and then 40 pixels away from the press, before it goes to the
        // given point. Only that last move reaches the other list, which is why the logs begin
        // with a single "accept? 10".
        QPoint from = rowPoint(true, row);
        QTest::mousePress(qwindow, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(qwindow, from + QPoint(0, 2));
        QTest::mouseMove(qwindow, from + QPoint(40, 2));
        QTest::mouseMove(qwindow, to);
        Application::shared().processEvents();
    }
    platform::Ref<DataBrowser> target;
    // The native window that the mouse events are sent to, found by title in SetUp.
    QWindow* qwindow = nullptr;
    // What the drag callbacks did, in order. A test that runs several drags has to clear it
    // between them.
    std::vector<std::string> events;
};

TEST_F(MouseDragTest, DroppedOnARowOfAnotherList) {
    // Sorted by name the left rows are apple (2), banana (3), cherry (1).
    list->setSortProperty(commandCode("name"));
    pressAndStart(0, rowPoint(false, 0));
    ASSERT_TRUE(list->isDragging()) << "the mouse did not start a drag";
    EXPECT_EQ(target->dropTargetItem(), 10u) << "the accepted row is marked";
    // Item 20 refuses, so the mark on item 10 must go and not just stay where it was.
    QTest::mouseMove(qwindow, rowPoint(false, 1));
    EXPECT_EQ(target->dropTargetItem(), 0u) << "a refused row is not marked";
    // The release itself asks acceptDrag once more before receiveDrag runs, which accounts for the
    // last "accept? 10" in the log.
    QTest::mouseRelease(qwindow, Qt::LeftButton, Qt::NoModifier, rowPoint(false, 0));
    Application::shared().processEvents();
    EXPECT_FALSE(list->isDragging());
    EXPECT_EQ(target->dropTargetItem(), 0u);
    // (The release comes after a move back onto the first row.)
    EXPECT_EQ(events, (std::vector<std::string>{"accept? 10", "accept? 20", "accept? 10", "accept? 10",
                                                "received on 10", "dropped 2"}));
    // The press selected apple (2). The moves across other rows must not stretch that selection.
    EXPECT_EQ(list->items(DataBrowser::ItemState::Selected), std::vector<DataBrowserItemID>{2})
        << "dragging left the selection alone";
}

TEST_F(MouseDragTest, TakesEverySelectedRowItMay) {
    list->setSortProperty(commandCode("name"));
    // In display order the selected rows are 2, 3, 1. Dropping banana (3) leaves 2 and 1, hence
    // "21" below.
    list->setSelectedItems({1, 2, 3}, DataBrowser::SelectionOption::Assign);
    // The press must keep the whole selection. If it shrank to the row under the pointer, cherry
    // would travel alone and the log would end in "dropped 1".
    pressAndStart(2, rowPoint(false, 0));   // on cherry, one of the selected rows
    ASSERT_TRUE(list->isDragging());
    QTest::mouseRelease(qwindow, Qt::LeftButton, Qt::NoModifier, rowPoint(false, 0));
    Application::shared().processEvents();
    // Guards the call to back(), which must not be made on an empty vector.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "dropped 21") << "apple and cherry in display order, banana left out";
    // Selected items come back in display order, not in the order they were given to
    // setSelectedItems().
    EXPECT_EQ(list->items(DataBrowser::ItemState::Selected), (std::vector<DataBrowserItemID>{2, 3, 1}));
}

TEST_F(MouseDragTest, EndsWithoutADrop) {
    struct Case {
        const char* name;
        // 0 Escape, 1 release outside every list, 2 release on a refused row,
        // 3 below the rows, 4 a move without the button (released elsewhere)
        int how;
        // The whole log of one drag. The first entry comes from pressAndStart(), and the last must
        // be the one report that the drag ended.
        std::vector<std::string> expected;
    } cases[] = {
        {"Escape", 0, {"accept? 10", "cancelled 2"}},
        {"released outside the lists", 1, {"accept? 10", "cancelled 2"}},
        {"released on a refused row", 2, {"accept? 10", "accept? 20", "accept? 20", "cancelled 2"}},
        {"released below the rows", 3, {"accept? 10", "accept? 0", "accept? 0", "received on 0", "dropped 2"}},
        {"the release went elsewhere", 4, {"accept? 10", "cancelled 2"}},
    };
    // Sorting once is enough: no case changes the order, so row 0 is apple each time.
    list->setSortProperty(commandCode("name"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        pressAndStart(0, rowPoint(false, 0));
        ASSERT_TRUE(list->isDragging());
        switch (c.how) {
        case 0:
            // The button is still held when Escape ends the drag. The release that follows must
            // add nothing to the log, and it leaves the button up for the next case.
            QTest::keyClick(qwindow, Qt::Key_Escape);
            EXPECT_FALSE(list->isDragging()) << "Escape ends the drag";
            QTest::mouseRelease(qwindow, Qt::LeftButton, Qt::NoModifier, rowPoint(false, 0));
            break;
        case 1: {
            // The strip of the window that no list covers.
            QTreeView* v = viewOf(true);
            // The lists are 150 high in a window of 200, so a strip stays free above or below
            // them. A view starting at y = 50 gives a point at y = 5; one covering 0 to 149 gives
            // y = 159.
            QRect r(v->mapTo(v->window(), QPoint(0, 0)), v->size());
            QPoint outside(75, r.top() > 10 ? 5 : r.bottom() + 10);
            QTest::mouseMove(qwindow, outside);
            QTest::mouseRelease(qwindow, Qt::LeftButton, Qt::NoModifier, outside);
            break;
        }
        // Both the move and the release ask about item 20, so the refusal appears twice before the
        // cancel.
        case 2:
            QTest::mouseMove(qwindow, rowPoint(false, 1));
            QTest::mouseRelease(qwindow, Qt::LeftButton, Qt::NoModifier, rowPoint(false, 1));
            break;
        case 3:
            // Below the rows the list asks with item 0, which the target accepts, so this case
            // ends in a drop and not in a cancel.
            QTest::mouseMove(qwindow, rowPoint(false, -1));
            QTest::mouseRelease(qwindow, Qt::LeftButton, Qt::NoModifier, rowPoint(false, -1));
            break;
        case 4: {
            // The event goes to the left list's viewport, where the press began, so the point over
            // the right list has to be mapped into that viewport's coordinates.
            QWidget* viewport = viewOf(true)->viewport();
            QPoint p = viewport->mapFrom(viewport->window(), rowPoint(false, 0));
            // Built by hand so that it can carry no pressed button. That is how the list learns
            // that the release went elsewhere, and it must cancel the drag at once.
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(viewport->mapToGlobal(p)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            EXPECT_FALSE(list->isDragging());
            // This late release must not report the end of the drag a second time.
            QTest::mouseRelease(qwindow, Qt::LeftButton, Qt::NoModifier, rowPoint(false, 0));
            break;
        }
        }
        Application::shared().processEvents();
        EXPECT_FALSE(list->isDragging());
        EXPECT_EQ(events, c.expected);
    }
}

TEST_F(MouseDragTest, RowsTheOwnerDoesNotDragStartNothing) {
    list->setSortProperty(commandCode("name"));
    // Sorted by name, row 1 is item 3, which the source refuses to add. With no items the drag
    // does not start, so neither acceptDrag nor dragEnded is called.
    pressAndStart(1, rowPoint(false, 0));   // banana
    EXPECT_FALSE(list->isDragging());
    QTest::mouseRelease(qwindow, Qt::LeftButton, Qt::NoModifier, rowPoint(false, 0));
    Application::shared().processEvents();
    EXPECT_TRUE(events.empty());
}

TEST_F(MouseDragTest, AClickMakesTheListTheWindowsFirstResponder) {
    // Starts with the other list in front, so that only the click can bring about the change
    // checked below.
    window->makeFirstResponder(target.get());
    QTest::mouseClick(qwindow, Qt::LeftButton, Qt::NoModifier, rowPoint(true, 0));
    Application::shared().processEvents();
    EXPECT_EQ(window->firstResponder(), list.get());
    EXPECT_EQ(list->items(DataBrowser::ItemState::Selected).size(), 1u);
    // A click below the rows counts as well.
    QTest::mouseClick(qwindow, Qt::LeftButton, Qt::NoModifier, rowPoint(false, -1));
    Application::shared().processEvents();
    EXPECT_EQ(window->firstResponder(), target.get());
}

// The colour a row of a list is drawn in, a little in from its left end.
QColor drawnRowColour(QTreeView* v, int row) {
    // Row coordinates are used as image pixels below, which needs a device pixel ratio of 1.
    QImage shot = v->viewport()->grab().toImage();
    QRect r = v->visualRect(v->model()->index(row, 0));
    // Close to the left end the row's background is read, not its text.
    return shot.pixelColor(r.left() + 2, r.center().y());
}

// Converts the wanted components from 0 to 1 into 8-bit channels and allows a difference of 2 in
// each for rounding: a wanted 128 matches 126 to 130.
bool sameColour(const QColor& drawn, const Color& wanted) {
    QColor w =
        QColor::fromRgbF(float(wanted.redComponent()), float(wanted.greenComponent()), float(wanted.blueComponent()));
    return std::abs(drawn.red() - w.red()) <= 2 && std::abs(drawn.green() - w.green()) <= 2 &&
           std::abs(drawn.blue() - w.blue()) <= 2;
}

TEST_F(MouseDragTest, SelectionColourFollowsTheFirstResponder) {
    const Color strong = Color::alternateSelectedControlColor();
    const Color pale = Color::secondarySelectedControlColor();
    // If the two colours were equal, the checks below would pass whichever list was in front.
    ASSERT_NE(strong, pale);
    // Each list needs a selected row, since the selection colour shows only there. The clicks
    // below land on these same rows, so they move the focus but leave the selections as they are.
    list->setSelectedItems({1}, DataBrowser::SelectionOption::Assign);
    target->setSelectedItems({10}, DataBrowser::SelectionOption::Assign);
    // Checks both the colour the list reports and the pixels on screen, after pending events have
    // run so that the rows are repainted.
    auto expectDrawn = [&](bool leftFocused) {
        Application::shared().processEvents();
        EXPECT_EQ(list->selectionColor(), leftFocused ? strong : pale);
        EXPECT_EQ(target->selectionColor(), leftFocused ? pale : strong);
        // Item 1 is the left list's first row (the lists are not sorted).
        EXPECT_TRUE(sameColour(drawnRowColour(viewOf(true), 0), list->selectionColor()))
            << "left list drawn in " << drawnRowColour(viewOf(true), 0).name().toStdString();
        EXPECT_TRUE(sameColour(drawnRowColour(viewOf(false), 0), target->selectionColor()))
            << "right list drawn in " << drawnRowColour(viewOf(false), 0).name().toStdString();
    };
    // A click on a row of the right list, then of the left one: the colours change sides.
    QTest::mouseClick(qwindow, Qt::LeftButton, Qt::NoModifier, rowPoint(false, 0));
    ASSERT_EQ(window->firstResponder(), target.get());
    expectDrawn(false);
    QTest::mouseClick(qwindow, Qt::LeftButton, Qt::NoModifier, rowPoint(true, 0));
    ASSERT_EQ(window->firstResponder(), list.get());
    expectDrawn(true);
    // Made first responder by the program, not by a click, the same.
    window->makeFirstResponder(target.get());
    expectDrawn(false);
    // Neither list in front: both pale.
    window->makeFirstResponder(nullptr);
    // The helper above expects one strong list, so this state is checked directly.
    Application::shared().processEvents();
    EXPECT_EQ(list->selectionColor(), pale);
    EXPECT_EQ(target->selectionColor(), pale);
}

// Takes the keys that reach the window past the lists.
class KeyRecorder final : public Responder {
public:
    // Does not call the base method, so a recorded key goes no further along the responder chain.
    void keyDown(const Event& e) override { keys.push_back(e.character()); }
    std::vector<char32_t> keys;
};

TEST_F(MouseDragTest, FunctionAndEditingKeysReachTheFilterThenTheWindow) {
    std::vector<char32_t> filtered;
    // The filter sees a key before the list does; returning false stops it there. Function keys
    // are numbered in a row, so F1 + 2 is F3.
    list->setKeyFilter([&](const Event& e) {
        filtered.push_back(e.character());
        return e.character() != keys::F1 + 2;   // F3 is kept out
    });
    KeyRecorder window_keys;
    // Puts the recorder next after the list, so it receives just the keys the list passes on.
    list->setNextResponder(&window_keys);
    // The click gives the view the keyboard focus and selects the first row, cherry, as the list
    // is not sorted here.
    QTest::mouseClick(qwindow, Qt::LeftButton, Qt::NoModifier, rowPoint(true, 0));
    ASSERT_EQ(window->firstResponder(), list.get());
    QTreeView* v = viewOf(true);
    ASSERT_TRUE(v->hasFocus());
    QTest::keyClick(v, Qt::Key_F2);
    QTest::keyClick(v, Qt::Key_F3);
    QTest::keyClick(v, Qt::Key_Delete);
    QTest::keyClick(v, Qt::Key_Backspace);
    // With Alt held, Up goes on to the window, unlike the plain Down below, which moves the
    // selection.
    QTest::keyClick(v, Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(v, Qt::Key_Escape);
    QTest::keyClick(v, Qt::Key_Down);   // the list's own keys stay in the list
    QTest::keyClick(v, Qt::Key_B);
    Application::shared().processEvents();
    // The filter sees eight keys and the recorder five: F3 is stopped by the filter, while Down
    // and B are used by the list.
    EXPECT_EQ(filtered, (std::vector<char32_t>{keys::F1 + 1, keys::F1 + 2, keys::ForwardDelete, keys::Delete,
                                               keys::UpArrow, keys::Escape, keys::DownArrow, U'b'}));
    EXPECT_EQ(window_keys.keys,
              (std::vector<char32_t>{keys::F1 + 1, keys::ForwardDelete, keys::Delete, keys::UpArrow, keys::Escape}));
    EXPECT_EQ(list->items(DataBrowser::ItemState::Selected), std::vector<DataBrowserItemID>{3})
        << "typing selects by name (banana), Down moved on first";
    // The recorder lives on this test's stack and the list outlives it, so the link must be cut
    // before the test returns.
    list->setNextResponder(nullptr);
}

TEST_F(MouseDragTest, ColumnTitlesSortAndReverse) {
    int changes = 0;
    DataBrowser::Callbacks cb = list->callbacks();
    cb.sortChanged = [&] { ++changes; };
    list->setCallbacks(cb);
    QTreeView* view = viewOf(true);
    QHeaderView* header = view->header();
    EXPECT_FALSE(header->isSortIndicatorShown()) << "no sort column yet";
    // A point 10 pixels into the first title and halfway down, away from the edge between columns,
    // mapped to the window because the click is sent there.
    QPoint title = header->mapTo(view->window(), QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    QTest::mouseClick(qwindow, Qt::LeftButton, Qt::NoModifier, title);
    Application::shared().processEvents();
    EXPECT_EQ(list->sortProperty(), commandCode("name"));
    EXPECT_EQ(list->sortOrder(), DataBrowser::SortOrder::Increasing);
    EXPECT_EQ(order(), (std::vector<std::string>{"apple", "banana", "cherry"}));
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // A second click on the sorting column keeps the column and turns the order round.
    QTest::mouseClick(qwindow, Qt::LeftButton, Qt::NoModifier, title);
    Application::shared().processEvents();
    EXPECT_EQ(list->sortOrder(), DataBrowser::SortOrder::Decreasing);
    EXPECT_EQ(order(), (std::vector<std::string>{"cherry", "banana", "apple"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // One sortChanged call for each of the two clicks.
    EXPECT_EQ(changes, 2);
    // Another column starts increasing; a list without a comparator does not sort.
    list->clickColumnTitle(commandCode("numb"));
    EXPECT_EQ(list->sortProperty(), commandCode("numb"));
    EXPECT_EQ(list->sortOrder(), DataBrowser::SortOrder::Increasing);
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    // The right list has no compare callback, so its sort property stays 0 and no indicator
    // appears.
    target->clickColumnTitle(commandCode("name"));
    EXPECT_EQ(target->sortProperty(), 0u);
    EXPECT_FALSE(viewOf(false)->header()->isSortIndicatorShown());
}

TEST_F(DataBrowserTest, KeyFilterKeepsKeysOut) {
    std::string seen;
    DataBrowser::Callbacks cb = list->callbacks();
    // Collects what gets past the filter, so a key that was kept out leaves a gap in the string.
    cb.keyDown = [&](const Event& e) { seen += e.characters(); };
    list->setCallbacks(cb);
    list->setKeyFilter([](const Event& e) { return e.characters() != "x"; });
    for (const char* k : {"a", "x", "b"}) list->pressKey(Event::key(EventType::KeyDown, k));
    EXPECT_EQ(seen, "ab");
    // A null filter lets keys through again: the same "x" that was dropped before is now added.
    list->setKeyFilter(nullptr);
    list->pressKey(Event::key(EventType::KeyDown, "x"));
    EXPECT_EQ(seen, "abx");
}

TEST(NumberedMenus, FoundByNumberWhileAlive) {
    // This test uses no fixture, so it has to ask for the offscreen set-up itself before it makes
    // a menu.
    uitest::useOffscreen();
    {
        auto menu = make<Menu>("m");
        menu->setNumber(4711);
        EXPECT_EQ(Menu::menuWithNumber(4711), menu);
    }
    // The block held the only reference to the menu. Finding it by number must not keep it alive,
    // so the lookup now gives null.
    EXPECT_EQ(Menu::menuWithNumber(4711), nullptr);
}

}   // namespace
