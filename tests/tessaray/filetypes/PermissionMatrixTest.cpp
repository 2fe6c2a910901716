// The inspector's permission matrix, clicked through its window: what an
// item shows, the two- and three-state cycles, the recursive box turned on
// and off, and the bits a change then gives each selected item.
#include "tessaray/filetypes/TYPermissionMatrix.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/RunLoop.h"
#include "platform/core/VirtualClock.h"
#include "platform/ui/Actions.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Window.h"
#include "platform/core/Bundle.h"
#include "tessaray/views/TYImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

namespace {

using namespace tessaray;
using platform::Ref;
using platform::ui::Rect;

// Every bit set in noChange means that no cell has a say, so kAll as the expected noChange stands
// for a matrix whose cells are all unchanged.
constexpr int kAll = TYPermissionMatrix::kAllBits;

// The inspector as far as the matrix sees it: told of every change.
class Inspector : public platform::Object {
public:
    // Counts the notices only and ignores the sender, so a test can tell that the matrix reported
    // a change but not which object it passed.
    void dataChanged(const Ref<platform::Object>&) { ++changes; }
    int changes = 0;
};

// The item has just a type and a mode, with no path behind it, so the tests never touch a real
// file. Modes are written in octal.
Ref<TYFileRep> item(int mode, TYFileType type = TYFileType::PlainFile) {
    auto rep = platform::make<TYFileRep>();
    rep->fileType(type);
    rep->permissions(mode);
    return rep;
}

// What applying gives an item: the matrix's bits where they are changed,
// the item's own elsewhere.
int applied(const TYPermissionMatrix& m, int mode) {
    // A bit in noChange comes from the item, the others from currentState. With noChange kAll &
    // ~020 and currentState 0775, an item of 0644 keeps 0644 and gains 020, which gives 0664. The
    // other bits of 0775 are masked out.
    return (mode & m.noChange()) | (m.currentState() & ~m.noChange() & kAll);
}

// Puts a real matrix in an offscreen window with the counting inspector as its controller. The
// main run loop is swapped for one on a virtual clock while a test runs and put back afterwards.
class PermissionMatrix : public ::testing::Test {
protected:
    std::shared_ptr<platform::RunLoop> previous;
    Ref<platform::ui::Window> window;
    Ref<TYPermissionMatrix> matrix;
    Ref<Inspector> inspector;

    void SetUp() override {
        // The last argument 0 keeps a platform already chosen in the environment, so the tests can
        // be watched on a real screen.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // A failure reported by the alert script becomes a failure of the running test instead of
        // passing unseen.
        platform::ui::AlertScript::setFailureHandler([](const std::string& p) { ADD_FAILURE() << p; });
        auto clock = std::make_shared<platform::VirtualClock>();
        previous = platform::RunLoop::setMain(std::make_shared<platform::RunLoop>(clock, clock));
        // The matrix reaches its inspector through the selector name "dataChanged:", so the name
        // has to be bound to the method before the first click.
        platform::ui::Actions::registerOnce<Inspector>(
            {platform::Selector::method<Inspector>("dataChanged:", &Inspector::dataChanged)});
        window = platform::make<platform::ui::Window>(Rect(100, 100, 200, 120));
        matrix = platform::make<TYPermissionMatrix>();
        inspector = platform::make<Inspector>();
        matrix->inspectorController(inspector);
        window->contentView()->addSubview(matrix);
        window->makeKeyAndOrderFront();
        // Lets the window finish coming up before a test asks for cell frames or sends it mouse
        // events.
        platform::ui::Application::shared().processEvents();
    }
    // The window goes away and its last events are handled while the test's run loop is still the
    // main one. Restoring the old loop first would leave those events to the wrong loop.
    void TearDown() override {
        window->orderOut();
        platform::ui::Application::shared().processEvents();
        platform::RunLoop::setMain(previous);
    }
    // A click on the cell of the bit, as the user makes it.
    void click(int bit) {
        // Goes from bit to cell to row and column to the middle of the cell's frame, so the click
        // passes through the window's own event handling. An ASSERT that fails here leaves only
        // this method, and the calling test goes on.
        auto cell = matrix->cellForBit(bit);
        ASSERT_TRUE(cell) << bit;
        int row = -1, column = -1;
        ASSERT_TRUE(matrix->getRowColumnOfCell(cell.get(), &row, &column));
        const Rect frame = matrix->cellFrameAtRow(row, column);
        // A null view asks for window coordinates, which is what the mouse events below carry.
        const auto p = matrix->convertPointToView(platform::ui::Point{frame.midX(), frame.midY()}, nullptr);
        using platform::ui::Event;
        using platform::ui::EventType;
        window->sendEvent(Event::mouse(EventType::LeftMouseDown, p, 0, 1, window.get()));
        window->sendEvent(Event::mouse(EventType::LeftMouseUp, p, 0, 1, window.get()));
    }
    // The cells' states by bit: 0 cleared, 1 set, 2 unchanged.
    std::map<int, int> states() const {
        std::map<int, int> out;
        // Cells of another class are skipped, so only permission cells enter the map, keyed by
        // their tag, which is the bit.
        for (const auto& cell : matrix->cells())
            if (auto p = std::dynamic_pointer_cast<TYPermissionCell>(cell)) out[p->tag()] = p->state();
        return out;
    }
    // The expected map for a two-state display, covering the twelve bits from 01 to 04000. It
    // never holds 2, so comparing with it also proves that no cell is left unchanged.
    std::map<int, int> statesOf(int mode) const {
        std::map<int, int> out;
        for (int bit = 1; bit <= 04000; bit <<= 1) out[bit] = mode & bit ? 1 : 0;
        return out;
    }
};

TEST_F(PermissionMatrix, ClicksConversionsAndWhatApplyingGives) {
    const auto folder = item(0750, TYFileType::Folder);
    // The two modes differ, and the cases below show this selection with its cells unchanged
    // instead of picking one item's bits.
    const auto multiple = TYMultipleRep::newWithReps({item(0644), item(0700)}, nullptr);
    ASSERT_TRUE(multiple);
    // One row of the table: steps act on the shared matrix, the other fields are what must hold
    // afterwards. Only the bits named in cells are compared. When told is false the notices are
    // not checked at all, which is not a claim that none came.
    struct Case {
        std::string name;
        std::function<void()> steps;
        int matrixMode, noChange, currentState;
        bool dirty;
        std::map<int, int> cells;       // by bit
        std::map<int, int> appliedTo;   // item mode -> result
        bool told = true;               // the inspector hears of a change
    } cases[] = {
        {"0755 shown",
         [&] { matrix->displayPerms(item(0755), false); },
         0755,
         0,
         0755,
         false,
         statesOf(0755),
         {{0700, 0755}},
         false},
        {"two clicks restore",
         [&] {
             // 0644 with 020 added is 0664, and the second click takes it back to 0644. Dirty
             // follows the difference from the shown mode, not the number of clicks, so it ends
             // false.
             matrix->displayPerms(item(0644), false);
             click(020);
             EXPECT_TRUE(matrix->isDirty());
             EXPECT_EQ(matrix->currentState(), 0664);
             click(020);
         },
         0644,
         0,
         0644,
         false,
         statesOf(0644),
         {}},
        {"a folder shown with its contents starts unchanged",
         [&] { matrix->displayPerms(folder, true); },
         0,
         kAll,
         0,
         false,
         {{0400, 2}, {04000, 2}, {01, 2}},
         {{0640, 0640}},
         false},
        {"three states: unchanged, cleared, set, unchanged",
         [&] {
             // The first click takes 0400 out of noChange and the third puts it back. The second
             // click's 0400 stays behind in currentState, but noChange masks it, so an item of
             // 0644 still gets 0644 and the matrix is clean again.
             matrix->displayPerms(multiple, false);
             click(0400);
             EXPECT_EQ(matrix->cellForBit(0400)->state(), 0) << "after unchanged comes cleared";
             EXPECT_TRUE(matrix->isDirty());
             click(0400);
             EXPECT_EQ(matrix->cellForBit(0400)->state(), 1);
             click(0400);
         },
         0,
         kAll,
         0400,
         false,
         {{0400, 2}, {040, 2}},
         {{0644, 0644}}},
        {"a multiple selection with one cell set",
         [&] {
             // Showing the multiple selection does not wipe currentState, so the old 0755 is still
             // there when 020 is added and makes 0775. Only 020 has left noChange, so the stale
             // bits must not reach the items: 0700 becomes 0720, not 0775.
             matrix->displayPerms(item(0755), false);   // leaves bits in currentState
             matrix->displayPerms(multiple, false);
             click(020);
             click(020);
         },
         0775,
         kAll & ~020,
         0775,
         true,
         {{020, 1}, {040, 2}, {0200, 2}},
         {{0644, 0664}, {0700, 0720}, {04755, 04775}}},
        {"recursive on keeps the changed bits",
         [&] {
             // The folder's 0750 becomes 0752 and then 0652. Going to three states leaves just the
             // two clicked bits out of noChange, and matrixMode is then 0652 & 0102, which is 02.
             // An item of 0700 loses 0100 and gains 02, giving 0602.
             matrix->displayPerms(folder, false);
             click(02);     // others may write
             click(0100);   // owner may not run
             matrix->convertStates(3);
         },
         02,
         kAll & ~0102,
         0652,
         true,
         {{02, 1}, {0100, 0}, {0400, 2}, {01, 2}},
         {{0700, 0602}, {0644, 0646}}},
        {"recursive on and off shows the folder's own bits again",
         [&] {
             // As before, currentState is 0652 when the box goes on. The two clicks on 04 go from
             // unchanged to cleared to set, which makes 0656. Going back to two states fills the
             // unchanged cells from currentState and empties noChange, so every item would then
             // get exactly 0656.
             matrix->displayPerms(folder, false);
             click(02);
             click(0100);
             matrix->convertStates(3);
             click(04);   // a change made while recursive
             click(04);
             matrix->convertStates(2);
         },
         0656,
         0,
         0656,
         true,
         statesOf(0656),
         {{0750, 0656}}},
        {"a folder shown with its contents, then the box off, shows its own bits",
         [&] {
             // The 0755 shown first is a decoy: turning the box off must bring up the folder's
             // 0750 and not bits left from the item before. Nothing was clicked, so the matrix
             // stays clean.
             matrix->displayPerms(item(0755), false);
             matrix->displayPerms(folder, true);
             matrix->convertStates(2);
         },
         0750,
         0,
         0750,
         false,
         statesOf(0750),
         {{0700, 0750}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one matrix, so each starts from a plain item of mode 0 with nothing
        // unchanged. Without this the bits left in currentState by one case would change the
        // numbers of the next.
        matrix->clearPerms();
        matrix->setNoChange(0);
        matrix->displayPerms(item(0), false);
        // Taken after the reset, so that notices sent by the reset itself do not count for the
        // case.
        const int before = inspector->changes;
        c.steps();
        EXPECT_EQ(matrix->matrixMode(), c.matrixMode);
        EXPECT_EQ(matrix->noChange(), c.noChange);
        EXPECT_EQ(matrix->currentState(), c.currentState);
        EXPECT_EQ(matrix->isDirty(), c.dirty);
        const auto shown = states();
        // at() throws when the matrix has no cell for the bit, so a missing cell cannot pass as a
        // cleared one.
        for (const auto& [bit, state] : c.cells) EXPECT_EQ(shown.at(bit), state) << "bit " << std::oct << bit;
        for (const auto& [mode, result] : c.appliedTo)
            EXPECT_EQ(applied(*matrix, mode), result) << "item " << std::oct << mode;
        if (c.told) {
            EXPECT_GT(inspector->changes, before) << "the inspector hears of the changes";
        }
    }
}

// Here the matrix is built by the interface loader, which must give it its cells and find its
// neighbours by name. The class is registered before loading because the description names it only
// as text.
TEST_F(PermissionMatrix, ShowingAnItemSettlesTheButtonsAndTheFileDropsTheOtherBox) {
    // The matrix and its neighbours as an interface file has them.
    TYPermissionMatrix::registerClass();
    using platform::Value;
    platform::Dictionary permBox{
        {"class", Value("Box")},
        {"name", Value("unixPermBox")},
        {"frame", Value("{{0, 0}, {200, 120}}")},
        {"subviews", Value(platform::Array{Value(platform::Dictionary{{"class", Value("Matrix")},
                                                                      {"customClass", Value("TYPermissionMatrix")},
                                                                      {"name", Value("permissionMatrix")},
                                                                      {"frame", Value("{{10, 10}, {125, 71}}")}}),
                                           Value(platform::Dictionary{{"class", Value("Button")},
                                                                      {"name", Value("winPermButton")},
                                                                      {"buttonType", Value("switch")},
                                                                      {"frame", Value("{{10, 90}, {150, 18}}")}}),
                                           Value(platform::Dictionary{{"class", Value("Button")},
                                                                      {"name", Value("setButton")},
                                                                      {"frame", Value("{{140, 10}, {50, 24}}")}}),
                                           Value(platform::Dictionary{{"class", Value("Button")},
                                                                      {"name", Value("revertButton")},
                                                                      {"frame", Value("{{140, 40}, {50, 24}}")}})})}};
    platform::Dictionary description{{"objects", Value(platform::Array{Value(permBox)})}};
    std::string error;
    auto file = platform::ui::InterfaceFile::loadDescription(Value(description), nullptr, &error);
    ASSERT_TRUE(file) << error;
    auto loaded = file->object<TYPermissionMatrix>("permissionMatrix");
    ASSERT_TRUE(loaded);
    // The description puts this button inside the box, so a null superview shows that loading the
    // matrix removed it. The file can still hand it out by name.
    EXPECT_FALSE(file->object<platform::ui::View>("winPermButton")->superview()) << "taken out of the window";
    EXPECT_EQ(loaded->unixPermBox(), file->object<platform::ui::Box>("unixPermBox"));
    EXPECT_EQ(loaded->numberOfRows(), 4);
    EXPECT_EQ(loaded->numberOfColumns(), 3);
    // The last row starts with 04000, while the third row ends with 01, so the special bits come
    // below the nine ordinary ones.
    EXPECT_EQ(loaded->cellAtRow(3, 0)->tag(), 04000);
    EXPECT_EQ(loaded->cellAtRow(2, 2)->tag(), 01);

    auto set = file->object<platform::ui::Button>("setButton");
    auto revert = file->object<platform::ui::Button>("revertButton");
    // Both buttons are switched on first, so finding them off afterwards proves that displayPerms
    // did it.
    set->setEnabled(true);
    revert->setEnabled(true);
    loaded->displayPerms(item(0600), false);
    EXPECT_FALSE(set->isEnabled());
    EXPECT_FALSE(revert->isEnabled());
    EXPECT_EQ(loaded->fileMode(), 0600);
}

// Each state shows its named image of the resources, never a text mark.
TEST_F(PermissionMatrix, CellsShowTheNamedImageOfTheirState) {
    struct Case {
        int state;
        const char* image;
    } cases[] = {{0, "X"}, {1, "check"}, {2, "Dash"}};
    // Images are looked up in the main bundle, so it must be the tessaray one. Flushing the cache
    // makes the lookups below start afresh.
    if (platform::mainBundle().name() != "tessaray") platform::Bundle::setUpMain("tessaray");
    TYImage::flushCache();
    auto cell = matrix->cellForBit(0400);
    ASSERT_TRUE(cell);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        cell->setState(c.state, 3);
        auto named = TYImage::named(c.image);
        ASSERT_TRUE(named && named->image()) << "the resources hold " << c.image;
        // Compares the image objects themselves, so the cell must show the very image that the
        // lookup by name hands out.
        EXPECT_EQ(cell->image(), named->image());
        EXPECT_EQ(cell->title(), "");
    }
    cell->setBState(7);   // not a state: the image stays
    // The loop ended with state 2, so Dash is the image that must survive the invalid state.
    EXPECT_EQ(cell->image(), TYImage::named("Dash")->image());
}

}   // namespace
