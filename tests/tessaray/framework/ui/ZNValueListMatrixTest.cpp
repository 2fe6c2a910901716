/*
 * Checks a one-column list of values inside a scroll view: its set-up, the rows made from content,
 * selection and double clicks. The fixture builds window, scroll view and list, and wakes the list
 * last, when it already sits in its scroll view. Column width comes from the scroll view's content
 * and row height from the cell class. The last test sends mouse events through the window, so they
 * take the real route to the list.
 */
#include "FrameworkTesting.h"

#include "tessaray/framework/ui/ZNValueListCell.h"
#include "tessaray/framework/ui/ZNValueListMatrix.h"
#include "platform/core/ValueObject.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

using namespace tessaray;

using namespace platform;
using namespace platform::ui;

namespace {

// A cell whose sample is 12 points high.
class ShortCell : public ZNValueListCell {
public:
    Size cellSizeForBounds(const Rect&) const override { return Size{50, 12}; }
    // The copy must be a ShortCell too, or copied cells would go back to the base class's size.
    Ref<Cell> copy() const override { return std::make_shared<ShortCell>(*this); }
};

class CountingList : public ZNValueListMatrix {
public:
    void doubleClicked(const Ref<Object>&) override { ++doubles; }
    int doubles = 0;
};

class ZNValueListMatrixTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        window = make<Window>(Rect(0, 0, 300, 300));
        scroll = make<ScrollView>(Rect(10, 10, 200, 150));
        scroll->setHasVerticalScroller(true);
        scroll->setBorderType(BorderType::BezelBorder);
        list = make<CountingList>();
        scroll->setDocumentView(list);
        window->contentView()->addSubview(scroll);
        // Called by hand because no interface file is loaded here. The list must already be the
        // document view, as its width is taken from the scroll view.
        list->awakeFromNib();
    }
    Ref<Window> window;
    Ref<ScrollView> scroll;
    Ref<CountingList> list;
};

}   // namespace

TEST_F(ZNValueListMatrixTest, SetUpInAScrollView) {
    EXPECT_EQ(list->mode(), MatrixMode::List);
    EXPECT_TRUE(list->allowsEmptySelection());
    EXPECT_EQ(list->scrollView(), scroll);
    EXPECT_GE(list->cellSize().height, 16);
    EXPECT_EQ(list->intercellSpacing(), (Size{0, 0}));
    // The expected width is worked out from the 200-point frame less the scroller and the bezel,
    // so it does not depend on their exact sizes.
    double content = ScrollView::contentSizeForFrameSize(Size{200, 150}, false, true, BorderType::BezelBorder).width;
    EXPECT_EQ(list->getWidth(), content);

    list->setCellSizeForClass(Matrix::cellClassOf<ShortCell>());
    // Height has a floor of 16, so the sample's 12 becomes 16 while its width of 50 is kept.
    EXPECT_EQ(list->cellSize(), (Size{50, 16}));
}

TEST_F(ZNValueListMatrixTest, ContentMakesOneTaggedRowPerElement) {
    list->setContent({box("alpha"), box("beta"), box("gamma")});
    ASSERT_EQ(list->numberOfRows(), 3);
    for (int i = 0; i < 3; ++i) {
        auto cell = std::dynamic_pointer_cast<ZNValueListCell>(list->cellAtRow(i, 0));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->tag(), i);
        EXPECT_EQ(cell->parentMatrix(), list);
        EXPECT_TRUE(cell->isLeaf());
        EXPECT_FALSE(cell->isEditable());
    }
    EXPECT_EQ(list->cellAtRow(1, 0)->stringValue(), "beta");
    // Without spacing between cells the height is exactly rows times cell height.
    EXPECT_EQ(list->frame().height(), 3 * list->cellSize().height);
    EXPECT_EQ(list->frame().width(), list->getWidth());
    EXPECT_EQ(list->cellSize().width, list->getWidth());

    list->selectCellAtRow(2, 0);
    EXPECT_EQ(list->selectedObject(), list->cellAtRow(2, 0));
    list->selectCell(nullptr);   // ignored
    EXPECT_EQ(list->selectedRow(), 2);

    // Empty content also drops the selection, which still pointed at row 2.
    list->setContent({});
    EXPECT_EQ(list->numberOfRows(), 0);
    EXPECT_EQ(list->frame().height(), 0);
    EXPECT_FALSE(list->selectedObject());
}

TEST_F(ZNValueListMatrixTest, RenewedCellsKnowTheirMatrixAndDoubleClicksReachTheHook) {
    // Rows can be made without setContent, and their cells must know their matrix all the same.
    list->renewRows(4, 1);
    for (const auto& c : list->cells()) EXPECT_EQ(std::dynamic_pointer_cast<ZNValueListCell>(c)->parentMatrix(), list);
    ZNValueListCell fresh("x");
    // Outside a list a cell has tag -1, which no row uses, as rows count from 0.
    EXPECT_EQ(fresh.tag(), -1);

    list->sizeToFit();
    window->orderFront();
    Rect f = list->cellFrameAtRow(1, 0);
    // A null view means window coordinates, which mouse events carry.
    Point p = list->convertPointToView(Point{f.midX(), f.midY()}, nullptr);
    // A double click arrives as two press and release pairs with click counts 1 and 2; only the
    // second pair may reach the hook.
    for (int clicks : {1, 2}) {
        window->sendEvent(Event::mouse(EventType::LeftMouseDown, p, 0, clicks, window.get()));
        window->sendEvent(Event::mouse(EventType::LeftMouseUp, p, 0, clicks, window.get()));
    }
    EXPECT_EQ(list->doubles, 1);
    window->close();
}
