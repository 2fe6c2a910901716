/*
 * Runs real drags between this process and a second one, the peer, and checks what each side saw.
 * One window holds a destination view in its left half and a source view in its right half. Peer
 * commands either work the pointer, so that a press starts a drag in the source view, or make the
 * peer itself the source. The toolkit's events are run on the test's thread while a helper thread
 * gives the pointer commands. The views' callbacks store what they are told in fields, which the
 * tests compare once the drag is over.
 */
#include "XdndSession.h"

#include "platform/ui/Drag.h"
#include "platform/ui/Event.h"
#include "platform/ui/Pasteboard.h"

#include <atomic>

using namespace platform;
using namespace platform::ui;
using xdndtest::Peer;
using xdndtest::pumpUntil;

namespace {

// A destination answering `answer` that records the drop.
class DropView : public View {
public:
    using View::View;
    int answer = DragOperationGeneric;
    int mask = 0;
    bool fromProgram = true;
    // Stays null when the drag comes from another program.
    View* source = nullptr;
    std::atomic<int> updates{0};   // read by the thread moving the pointer
    int exited = 0;
    std::vector<std::string> dropped;

    // Entering counts as an update, so `updates` is above zero after the first callback of either
    // kind.
    int draggingEntered(DraggingInfo& info) override { return draggingUpdated(info); }
    // Each call overwrites the mask and the source, so a test sees those of the latest call.
    int draggingUpdated(DraggingInfo& info) override {
        mask = info.draggingSourceOperationMask();
        fromProgram = info.draggingSource() != nullptr;
        source = info.draggingSource();
        ++updates;
        return answer;
    }
    void draggingExited(DraggingInfo&) override { ++exited; }
    // Paths are appended, so a test with several drops must clear `dropped` between them.
    bool performDragOperation(DraggingInfo& info) override {
        Value files = info.draggingPasteboard().propertyListForType(FilenamesPboardType);
        for (const Value& v : files.asArray()) dropped.push_back(v.stringValue());
        return true;
    }
};

// A source dragging what the test put in `paths` (and `saveName`) when pressed.
class SourceView : public View {
public:
    using View::View;
    std::vector<std::string> paths;
    bool local = true;
    std::string saveName;
    std::atomic<bool> began{false}, ended{false};
    // -1 means that no end of a drag has been reported yet.
    int operation = -1;
    // The folder a direct save went to; no value when the drop was taken another way.
    std::optional<std::string> folder;

    void mouseDown(const Event& e) override {
        Pasteboard& pb = Pasteboard::withName(DragPboard);
        std::vector<std::string> types{FilenamesPboardType};
        // These conditions match the ones around the setters below, so each declared type is also
        // given its data.
        if (local) types.push_back(FileURLPboardType);
        if (!saveName.empty()) types.push_back(DirectSavePboardType);
        pb.declareTypes(types);
        Array a;
        for (const auto& p : paths) a.push_back(Value(p));
        pb.setPropertyList(Value(a), FilenamesPboardType);
        if (local) pb.setPropertyList(Value(a), FileURLPboardType);
        if (!saveName.empty()) pb.setString(saveName, DirectSavePboardType);
        dragImage(nullptr, Point{0, 0}, Size{}, e, pb);
    }
    void draggedImage_beganAt(const Ref<Image>&, Point) override { began = true; }
    void draggedImage_endedAt_operation(const Ref<Image>&, Point, int op) override {
        operation = op;
        folder = dragDropFolder(currentDragToken());
        // Set last: dragTo waits on this flag, and `operation` and `folder` must be filled in
        // before a test reads them.
        ended = true;
    }
};

class XdndTest : public ::testing::Test {
protected:
    // The window is 400 wide and split at x = 200, so {100, 150} is the middle of the target and
    // {300, 150} the middle of the source. The tests put the peer at x 600 to 800 and y 100 to
    // 300, to the right of the window, with its middle at 700, 200.
    void SetUp() override {
        window = make<Window>(Rect(0, 300, 400, 300));
        target = make<DropView>(Rect(0, 0, 200, 300));
        source = make<SourceView>(Rect(200, 0, 200, 300));
        window->contentView()->addSubview(target);
        window->contentView()->addSubview(source);
        target->registerForDraggedTypes({FilenamesPboardType});
        ASSERT_TRUE(xdndtest::show(*window));
    }
    void TearDown() override {
        window->close();
        // Runs the events the close left behind while the fixture still holds the window and its
        // views.
        Application::shared().processEvents();
    }

    // Drags from the source view onto the peer's window with the pointer,
    // until the peer has taken the drop.
    void dragToPeer(Peer& peer) { dragTo(peer, QPoint(700, 200), true); }

    // The same to a point of the screen; the peer only moves the pointer.
    void dragTo(Peer& peer, QPoint to, bool toPeer) {
        // Worked out before the thread starts, since it reads widgets, which belong to the test's
        // thread.
        QPoint from = xdndtest::rootPoint(*window, {300, 150});
        // Peer commands block until the peer says "ok". On the test's thread they would stop the
        // event loop that has to carry the drag, so they run here while pumpUntil below handles
        // the events.
        std::thread hand([&] {
            peer.command("move " + std::to_string(from.x()) + " " + std::to_string(from.y()));
            peer.command("press");
            // One deadline for both polling loops of this thread: if the drag never starts, they
            // give up and the thread still ends, so the join below returns.
            const auto deadline = std::chrono::steady_clock::now() + xdndtest::kLimit;
            // Moves sent before the drag has begun might not count as part of it, so the thread
            // waits for the source's callback first.
            while (!source->began && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            peer.command("move " + std::to_string(to.x()) + " " + std::to_string(to.y()));
            peer.command("move " + std::to_string(to.x() + 5) + " " + std::to_string(to.y() + 5));
            // The release must not come before the destination has seen the drag. For the peer its
            // "position" line shows that, for our own view the update counter.
            if (toPeer)
                peer.waitLine("position");
            else
                while (target->updates == 0 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // One more move: the answer to the last one has gone out.
            peer.command("move " + std::to_string(to.x() + 6) + " " + std::to_string(to.y() + 6));
            peer.command("release");
        });
        // An EXPECT and not an ASSERT: returning here would destroy a thread that is still
        // joinable, which ends the whole process. The thread also uses this function's locals by
        // reference.
        EXPECT_TRUE(pumpUntil([&] { return source->ended.load(); }, "the drag to end"));
        hand.join();
        if (!toPeer) return;
        // The other program fetches the data after the release: the
        // program answers it from its event loop.
        EXPECT_TRUE(pumpUntil([&] { return !peer.firstLine("dropped").empty(); }, "the peer to take the drop"));
    }

    Ref<Window> window;
    Ref<DropView> target;
    Ref<SourceView> source;
};

}   // namespace

TEST_F(XdndTest, FilesDraggedFromAnotherProgramArriveAsPathsAndAreNeverAnsweredMove) {
    Peer peer(600, 100, 200, 200);
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    QPoint over = xdndtest::rootPoint(*window, {100, 150});
    const std::string at =
        std::to_string(xdndtest::windowId(*window)) + " " + std::to_string(over.x()) + " " + std::to_string(over.y());
    // The answer the view gives, and how the peer's lines about the status and the finish must
    // begin. Generic has no action of its own here and goes out as a copy; None refuses the drop.
    struct Case {
        int answer;
        std::string status, finished;
    } cases[] = {
        {DragOperationGeneric, "status 1 XdndActionCopy", "finished 1 XdndActionCopy"},
        {DragOperationLink, "status 1 XdndActionLink", "finished 1 XdndActionLink"},
        {DragOperationCopy, "status 1 XdndActionCopy", "finished 1 XdndActionCopy"},
        {DragOperationNone, "status 0", "finished 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        target->answer = c.answer;
        target->dropped.clear();
        target->exited = 0;
        peer.send("drag " + at + " copy,move,link file:///tmp/a%20b http://example.org/x file:///tmp/c");
        std::optional<std::string> status;
        // takeLine does not block, so the toolkit keeps running between tries. waitLine would hold
        // up this thread, the one that has to produce the answer.
        ASSERT_TRUE(pumpUntil([&] { return (status = peer.takeLine("status")).has_value(); }, "the answer"));
        // Only the beginning is compared, so the peer may print more after it.
        EXPECT_EQ(status->substr(0, c.status.size()), c.status);
        peer.send("drop");
        std::optional<std::string> finished;
        ASSERT_TRUE(pumpUntil([&] { return (finished = peer.takeLine("finished")).has_value(); }, "the drop"));
        EXPECT_EQ(finished->substr(0, c.finished.size()), c.finished);
        EXPECT_FALSE(target->fromProgram);
        // The peer offers a move as well, but the view sees just copy, link and generic.
        EXPECT_EQ(target->mask, DragOperationCopy | DragOperationLink | DragOperationGeneric);
        // The peer sends its drop even after a refusal; the view must then not be asked to perform
        // it.
        if (c.answer != DragOperationNone)
            EXPECT_EQ(target->dropped, (std::vector<std::string>{"/tmp/a b", "/tmp/c"}));
        else
            EXPECT_TRUE(target->dropped.empty());
    }
}

TEST_F(XdndTest, ALocalFileDraggedToAnotherProgramArrivesAsItsFileURL) {
    Peer peer(600, 100, 200, 200);
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    source->paths = {"/tmp/x y.txt"};
    dragToPeer(peer);
    // firstLine searches all lines printed so far, so it still finds "enter" after the waits
    // during the drag have passed over that line.
    std::string enter = peer.firstLine("enter");
    EXPECT_NE(enter.find("text/uri-list"), std::string::npos) << enter;
    EXPECT_EQ(enter.find(FilenamesPboardType), std::string::npos) << enter;   // the program's names stay inside
    EXPECT_EQ(peer.firstLine("uri"), "uri file:///tmp/x%20y.txt");
    EXPECT_EQ(source->operation, DragOperationCopy);
    // The peer took the address and saved nothing itself, so there is no folder to report.
    EXPECT_FALSE(source->folder);
}

TEST_F(XdndTest, ARemoteItemOffersNoFileURLButSavesWhereTheOtherProgramSays) {
    Peer peer(600, 100, 200, 200);
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    // Tells the peer which folder to name when it takes the drop by direct save.
    peer.command("directsave /tmp/desk folder");
    source->paths = {"/pub/remote.txt"};
    source->local = false;
    source->saveName = "remote.txt";
    dragToPeer(peer);
    std::string enter = peer.firstLine("enter");
    // With `local` false the source declares no file URL type, so no address may be offered for a
    // path that is not on this machine.
    EXPECT_EQ(enter.find("text/uri-list"), std::string::npos) << enter;
    EXPECT_NE(enter.find("XdndDirectSave0"), std::string::npos) << enter;
    // The peer got the suggested name, and "S" is the direct save protocol's code for success.
    EXPECT_EQ(peer.firstLine("direct-save"), "direct-save remote.txt S");
    // The folder alone, without the file name, and with its space intact.
    EXPECT_EQ(source->folder, std::optional<std::string>("/tmp/desk folder"));
}

TEST_F(XdndTest, ARemoteItemSavedIntoTheDesktopsTrashEndsAsADropOnTheTrash) {
    // File managers name their Trash as a "trash:" address: the program
    // takes the drop on the Trash itself and saves nothing there.
    Peer peer(600, 100, 200, 200);
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    peer.command("directsave trash:///");
    source->paths = {"/pub/remote.txt"};
    source->local = false;
    source->saveName = "remote.txt";
    dragToPeer(peer);
    EXPECT_EQ(peer.firstLine("direct-save"), "direct-save remote.txt S");
    // The source gets a fixed marker in place of a folder, so it can tell the Trash from a real
    // path.
    EXPECT_EQ(source->folder, std::optional<std::string>(DesktopTrashDropFolder));
    EXPECT_EQ(source->operation, DragOperationDelete);
}

TEST_F(XdndTest, ADragInsideTheProgramCarriesItsOwnPathsAndEndsWithTheDestinationsOperation) {
    Peer peer(600, 100, 200, 200);   // moves the pointer only
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    // A path of a remote site: it is no local file, yet the program's own
    // views get it.
    source->paths = {"/pub/remote.txt"};
    source->local = false;
    target->answer = DragOperationGeneric;
    // The point is the middle of the target view, so dragTo waits for that view's updates and not
    // for a line of the peer.
    dragTo(peer, xdndtest::rootPoint(*window, {100, 150}), false);
    EXPECT_EQ(target->dropped, (std::vector<std::string>{"/pub/remote.txt"}));
    EXPECT_EQ(target->source, source.get());
    // Between views of one program the whole mask is passed on, unlike the reduced one for a drag
    // from the peer.
    EXPECT_EQ(target->mask, DragOperationEvery);
    // Generic reaches the source unchanged here, while an answer to another program turns it into
    // a copy.
    EXPECT_EQ(source->operation, DragOperationGeneric);
    EXPECT_TRUE(peer.firstLine("enter").empty());   // the peer saw nothing of it
}
