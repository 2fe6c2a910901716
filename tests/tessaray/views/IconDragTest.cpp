// The icon matrix as a drag source, driven by events queued before the
// press: the drag starts at the fourth drag event, a double press starts
// nothing, a plain click's release is put back, a band needs more than a
// point; and the end of a drag: the Trash table and the download of a
// remote item into a folder outside the program.
#include "tessaray/views/IconFixture.h"

#include "tessaray/model/TYFSInfo.h"
#include "platform/core/ValueObject.h"
#include "platform/ui/Drag.h"

#include <cstdlib>
#include <filesystem>

namespace viewertest {
namespace {

class BandMatrix : public TYIconMatrix {
public:
    using TYIconMatrix::TYIconMatrix;
    bool canDragEmptyRect() const override { return true; }
};

using platform::ui::Event;
using platform::ui::EventType;
using platform::ui::Point;

class IconDragTest : public IconFixture {
protected:
    struct Drag {
        Point at;
        std::vector<std::string> paths;
        bool local = false;
        Ref<platform::Object> sourceDuring;
    };
    std::vector<Drag> drags;
    unsigned endOperation = TYDragOperationNone;
    Ref<TYFileRep> item;

    void SetUp() override {
        IconFixture::SetUp();
        item = file("item.txt");
        TYIconMatrix::setDragRunner([this](TYIconMatrix& source, const Ref<platform::ui::Image>& image, Point at,
                                           const Event&, const std::vector<std::string>& paths, bool local) {
            EXPECT_NE(image, nullptr);
            drags.push_back({at, paths, local, viewerApp->globalDragSource()});
            source.draggedImageBeganAt(at);
            source.draggedImageEndedAt(at, endOperation);
        });
    }
    void TearDown() override {
        TYIconMatrix::setDragRunner(nullptr);
        TYIconMatrix::setDropLocation(nullptr);
        IconFixture::TearDown();
    }
    // Queues the events of a gesture for the window (matrix coordinates).
    void queue(const Ref<TYIconMatrix>& matrix, EventType type, Point p) {
        window->postEvent(Event::mouse(type, matrix->convertPointToView(p, nullptr), 0, 1, window.get()));
    }
    Event press(const Ref<TYIconMatrix>& matrix, Point p, int clicks = 1) {
        return Event::mouse(EventType::LeftMouseDown, matrix->convertPointToView(p, nullptr), 0, clicks, window.get());
    }
    std::optional<Event> nextQueued() {
        return window->nextEventMatchingMask(platform::ui::eventMask(EventType::LeftMouseUp) |
                                             platform::ui::eventMask(EventType::LeftMouseDragged));
    }
};

TEST_F(IconDragTest, TheFourthDragEventStartsTheDrag) {
    auto matrix = iconMatrix(1, 2);
    iconAt(matrix, 0, 0).fileRep(item);
    manager->currentFileRep(item);
    const Point at = iconCentre(iconAt(matrix, 0, 0));
    auto cell = matrix->cellAtRow(0, 0);

    // Three drag events and the release: a click, put back for the caller.
    for (int i = 1; i <= 3; ++i) queue(matrix, EventType::LeftMouseDragged, Point{at.x + i * 5, at.y});
    queue(matrix, EventType::LeftMouseUp, Point{at.x + 15, at.y});
    EXPECT_FALSE(matrix->doDrag(press(matrix, at), cell));
    EXPECT_TRUE(drags.empty());
    EXPECT_EQ(platform::ui::Application::shared().queuedEventCount(), 1u);
    auto back = nextQueued();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type(), EventType::LeftMouseUp);

    // The fourth starts it, with the rep's path, from the icon's origin.
    for (int i = 1; i <= 4; ++i) queue(matrix, EventType::LeftMouseDragged, Point{at.x + i * 5, at.y});
    queue(matrix, EventType::LeftMouseUp, Point{at.x + 20, at.y});
    EXPECT_TRUE(matrix->doDrag(press(matrix, at), cell));
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].paths, std::vector<std::string>{item->fullPath()});
    EXPECT_EQ(drags[0].sourceDuring, item);
    EXPECT_EQ(drags[0].at.x, iconAt(matrix, 0, 0).iconOrigin().x);
    EXPECT_EQ(viewerApp->globalDragSource(), nullptr);   // cleared at the end
    while (nextQueued()) {}

    // A double press starts nothing and leaves the queue alone.
    queue(matrix, EventType::LeftMouseDragged, at);
    EXPECT_FALSE(matrix->doDrag(press(matrix, at, 2), cell));
    EXPECT_TRUE(nextQueued());

    // A site that is closing starts nothing either.
    matrix->hasTerminated(1);
    EXPECT_FALSE(matrix->doDrag(press(matrix, at), cell));
}

TEST_F(IconDragTest, WithoutADraggedRepThereIsNoDrag) {
    auto matrix = iconMatrix(1, 1);
    iconAt(matrix, 0, 0).fileRep(item);
    manager->currentFileRep(nullptr);
    const Point at = iconCentre(iconAt(matrix, 0, 0));
    for (int i = 1; i <= 4; ++i) queue(matrix, EventType::LeftMouseDragged, Point{at.x + i * 5, at.y});
    EXPECT_FALSE(matrix->doDrag(press(matrix, at), matrix->cellAtRow(0, 0)));
    EXPECT_TRUE(drags.empty());
    while (nextQueued()) {}
}

TEST_F(IconDragTest, RubberBandNeedsMoreThanAPoint) {
    auto plain = iconMatrix(1, 2);
    const Point start{150, 5};
    queue(plain, EventType::LeftMouseDragged, Point{160, 5});
    EXPECT_FALSE(plain->doDrag(press(plain, start), nullptr));   // no band on this kind of matrix
    while (nextQueued()) {}

    auto matrix = iconMatrix<BandMatrix>(1, 3);
    struct Case {
        Point to;
        platform::ui::Rect band;
    };
    for (const Case& c : {Case{Point{151, 6}, platform::ui::Rect()},                   // a point: nothing
                          Case{Point{170, 5}, platform::ui::Rect(150, 5, 20, 1)},      // horizontal: 1 high
                          Case{Point{120, 30}, platform::ui::Rect(120, 5, 30, 25)},    // left and down
                          Case{Point{160, 1}, platform::ui::Rect(150, 1, 10, 4)}}) {   // up
        SCOPED_TRACE(c.to.x);
        queue(matrix, EventType::LeftMouseDragged, c.to);
        window->postEvent(Event::key(EventType::KeyDown, "x", 0, "", false, window.get()));
        queue(matrix, EventType::LeftMouseUp, c.to);
        EXPECT_TRUE(matrix->doDrag(press(matrix, start), nullptr));
        // What was queued before the release went with it.
        EXPECT_EQ(platform::ui::Application::shared().queuedEventCount(), 0u);
        EXPECT_FALSE(window->hasCachedImage());
        const auto band = matrix->draggingRect();
        EXPECT_DOUBLE_EQ(band.origin.x, c.band.origin.x);
        EXPECT_DOUBLE_EQ(band.origin.y, c.band.origin.y);
        EXPECT_DOUBLE_EQ(band.size.width, c.band.size.width);
        EXPECT_DOUBLE_EQ(band.size.height, c.band.size.height);
        EXPECT_FALSE(nextQueued());   // the release ended the band
    }
}

TEST_F(IconDragTest, DroppedOnTheTrash) {
    auto matrix = iconMatrix(1, 1);
    auto trashAnswer = [&](const Ref<TYFileRep>& source) {
        viewerApp->globalDragSource(source);
        matrix->draggedImageEndedAt(Point{}, TYDragOperationDelete);
        EXPECT_EQ(viewerApp->globalDragSource(), nullptr);
    };
    // A site without a Trash: the first alert, naming the host.
    viewerApp->answers = {1};
    trashAnswer(item);
    ASSERT_EQ(viewerApp->alerts.size(), 1u);
    EXPECT_EQ(viewerApp->alerts[0].title, "Move To Trash Error");
    EXPECT_EQ(viewerApp->alerts[0].message,
              "Cannot move item.txt to Trash: This operation is not available for ftp.example.org");
    EXPECT_TRUE(panel->rows.empty());

    site->trash = 1;
    // A read-only volume: the second alert.
    auto info = TYFSInfo::newWithSourceRep(folder);
    folder->fsInfo(info);
    info->isReadOnly(true);
    viewerApp->answers = {1};
    trashAnswer(item);
    ASSERT_EQ(viewerApp->alerts.size(), 2u);
    EXPECT_EQ(viewerApp->alerts[1].message, "Cannot move item.txt to Trash: Read Only File System");
    info->isReadOnly(false);

    // A removable volume is ejected instead: no alert, no operation.
    auto volume = dir("volume");
    auto removable = TYFSInfo::newWithSourceRep(volume);
    removable->isRemovable(true);
    volume->fsInfo(removable);
    trashAnswer(volume);
    EXPECT_EQ(viewerApp->alerts.size(), 2u);
    EXPECT_TRUE(panel->rows.empty());

    // Otherwise the item moves to the Trash.
    trashAnswer(item);
    ASSERT_EQ(panel->rows.size(), 1u);
    EXPECT_EQ(panel->rows[0]->op(), TYOpCode::MoveToTrash);
    EXPECT_EQ(panel->rows[0]->srcRep(), item);

    // A drag whose source was cleared before it ended does nothing.
    matrix->draggedImageEndedAt(Point{}, TYDragOperationDelete);
    EXPECT_EQ(panel->rows.size(), 1u);
}

TEST_F(IconDragTest, RemoteItemDroppedInAnOutsideFolderIsDownloadedThere) {
    auto local = makeViewerSite(1);
    auto downloads = local->directoryForPath("/home/me/Desktop");
    viewerApp->localSite = local;
    std::vector<std::string> asked;
    TYIconMatrix::setDropLocation([&](const Ref<platform::Object>& token) {
        asked.push_back(platform::unbox(token).asString());
        return std::string("/home/me/Desktop");
    });
    auto matrix = iconMatrix(1, 1);
    iconAt(matrix, 0, 0).fileRep(item);
    manager->currentFileRep(item);
    // The drag passes over this remote viewer (which keeps the drag's token)
    // and ends outside the program.
    drags.clear();
    TYIconMatrix::setDragRunner([&](TYIconMatrix& source, const Ref<platform::ui::Image>&, Point at, const Event&,
                                    const std::vector<std::string>&, bool local) {
        EXPECT_FALSE(local);   // a remote path never passes for a local file
        TYDragFacts facts;
        facts.locationInWindow = source.convertPointToView(Point{1, 1}, nullptr);
        facts.dragToken = platform::box(std::string("drag-1"));
        source.draggedImageBeganAt(at);
        source.draggingEntered(facts);
        source.draggingExited(&facts);
        source.draggedImageEndedAt(at, TYDragOperationCopy);
    });
    const Point at = iconCentre(iconAt(matrix, 0, 0));
    for (int i = 1; i <= 4; ++i) queue(matrix, EventType::LeftMouseDragged, Point{at.x + i * 5, at.y});
    ASSERT_TRUE(matrix->doDrag(press(matrix, at), matrix->cellAtRow(0, 0)));
    EXPECT_EQ(asked, std::vector<std::string>{"drag-1"});
    ASSERT_EQ(panel->rows.size(), 1u);
    EXPECT_EQ(panel->rows[0]->srcRep(), item);
    EXPECT_EQ(panel->rows[0]->targetRep(), downloads);
    EXPECT_EQ(viewerGlobals().tyDragRef, nullptr);

    // A drop handled by one of our matrices clears the token: no download.
    asked.clear();
    viewerGlobals().tyDragRef = platform::box(std::string("drag-2"));
    viewerApp->globalDragSource(item);
    TYDragFacts facts;
    matrix->performDragOperation(facts);
    viewerApp->globalDragSource(item);
    matrix->draggedImageEndedAt(Point{}, TYDragOperationCopy);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(panel->rows.size(), 1u);
    local->hasTerminated(1);
    local->unload();
}

TEST_F(IconDragTest, RemoteItemSavedIntoTheDesktopsTrashIsADropOnTheTrashNotADownload) {
    auto local = makeViewerSite(1);
    viewerApp->localSite = local;
    // A data folder of the test's own, holding the desktop's Trash.
    std::string data = std::filesystem::temp_directory_path() / "ty-trash-XXXXXX";
    ASSERT_NE(mkdtemp(data.data()), nullptr);
    std::filesystem::create_directories(data + "/Trash/files");
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string saved = before ? before : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);

    std::string folder;
    TYIconMatrix::setDropLocation([&](const Ref<platform::Object>&) { return folder; });
    auto matrix = iconMatrix(1, 1);
    auto endIn = [&](const std::string& where) {
        folder = where;
        viewerGlobals().tyDragRef = platform::box(std::string("drag"));
        viewerApp->globalDragSource(item);
        matrix->draggedImageEndedAt(Point{}, TYDragOperationCopy);
        EXPECT_EQ(viewerGlobals().tyDragRef, nullptr);
    };
    // A file manager's Trash by its address, on a site without a Trash: the
    // Trash is refused, and nothing is downloaded.
    viewerApp->answers = {1};
    endIn(platform::ui::DesktopTrashDropFolder);
    ASSERT_EQ(viewerApp->alerts.size(), 1u);
    EXPECT_EQ(viewerApp->alerts[0].message,
              "Cannot move item.txt to Trash: This operation is not available for ftp.example.org");
    EXPECT_TRUE(panel->rows.empty());

    // The Trash's own folder, on a site with a Trash: the site's Trash, no download.
    site->trash = 1;
    endIn(data + "/Trash/../Trash/files");
    ASSERT_EQ(panel->rows.size(), 1u);
    EXPECT_EQ(panel->rows[0]->op(), TYOpCode::MoveToTrash);
    EXPECT_EQ(viewerApp->alerts.size(), 1u);

    if (before)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(data);
    local->hasTerminated(1);
    local->unload();
}

}   // namespace
}   // namespace viewertest
