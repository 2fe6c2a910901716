/*
 * Plays scripted drags against a window that holds two recording destinations and a recording
 * source, and checks both the operation a drag answers and the calls each side received. A
 * DragScript is filled with moves, keys and an ending first; dragPaths() or fromOutside() then
 * runs it and returns the resulting operation. Source and destinations append to one shared log,
 * so its order is the order of calls across all of them. The last two tests leave drags aside and
 * check pasteboards by name and what the Qt clipboard shows to other programs.
 */
#include "UiTesting.h"

#include "platform/ui/Drag.h"
#include "platform/ui/Event.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::ui;

namespace {

// A destination that records the calls it gets and answers `answer`.
class DropView : public View {
public:
    // The log is borrowed: the caller's vector has to outlive the view. Several views can share
    // it, so every entry begins with the view's name.
    DropView(const Rect& frame, std::string name, std::vector<std::string>* log)
        : View(frame), name_(std::move(name)), log_(log) {}
    int answer = DragOperationCopy;
    // False makes a drop fail after it was accepted: perform is called, conclude is not, and the
    // drag answers none.
    bool performs = true;
    // The four fields from here on hold what the latest call saw. Each call overwrites them, so
    // after a completed drop they show the state at conclude, not at entry.
    int lastMask = 0;
    View* lastSource = nullptr;
    Point lastLocation;
    std::vector<std::string> lastFiles;

    // Entering and updating give the same answer, so a test steers a whole drag by setting
    // `answer` before it starts.
    int draggingEntered(DraggingInfo& info) override {
        note("entered", info);
        return answer;
    }
    int draggingUpdated(DraggingInfo& info) override {
        note("updated", info);
        return answer;
    }
    void draggingExited(DraggingInfo& info) override { note("exited", info); }
    bool prepareForDragOperation(DraggingInfo& info) override {
        note("prepare", info);
        return true;
    }
    bool performDragOperation(DraggingInfo& info) override {
        note("perform", info);
        return performs;
    }
    void concludeDragOperation(DraggingInfo& info) override { note("conclude", info); }

private:
    // Reads the info during the call itself, because the log entry alone would not show which
    // mask, source or files the destination was offered.
    void note(const char* what, DraggingInfo& info) {
        log_->push_back(name_ + " " + what);
        lastMask = info.draggingSourceOperationMask();
        lastSource = info.draggingSource();
        lastLocation = info.draggingLocation();
        // The whole list is read again at each call. Without the clearing, two paths seen in three
        // calls would pile up to six.
        lastFiles.clear();
        Value files = info.draggingPasteboard().propertyListForType(FilenamesPboardType);
        for (const Value& v : files.asArray()) lastFiles.push_back(v.stringValue());
    }
    std::string name_;
    std::vector<std::string>* log_;
};

// A source that records its beginning and end.
class SourceView : public View {
public:
    SourceView(const Rect& frame, std::vector<std::string>* log) : View(frame), log_(log) {}
    int localMask = DragOperationEvery;
    bool tokenWhileRunning = false;
    std::optional<std::string> folderAtEnd;
    Point endedAt;

    // Destinations inside this program are offered localMask, other programs a copy only. Changing
    // localMask therefore affects drags that stay in the program.
    int draggingSourceOperationMaskForLocal(bool local) override { return local ? localMask : DragOperationCopy; }
    void draggedImage_beganAt(const Ref<Image>&, Point) override {
        log_->push_back("began");
        // The token is read here because it is gone once dragImage() has returned; the tests look
        // at both moments.
        tokenWhileRunning = bool(currentDragToken());
    }
    void draggedImage_endedAt_operation(const Ref<Image>&, Point at, int operation) override {
        endedAt = at;
        log_->push_back("ended " + std::to_string(operation));
        // The folder has to be asked for inside this call, while the token is still the current
        // one. It stays empty when the drag ended in a place that named no folder.
        folderAtEnd = dragDropFolder(currentDragToken());
    }

private:
    std::vector<std::string>* log_;
};

class DragTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = make<Window>(Rect(0, 0, 400, 300));
        // The three views share the width of 400 without overlapping: folders from 0 to 200, texts
        // from 200 to 300, the source from 300 to 400. The points in the scripts depend on these
        // borders.
        folders = make<DropView>(Rect(0, 0, 200, 300), "folders", &log);
        texts = make<DropView>(Rect(200, 0, 100, 300), "texts", &log);
        inner = make<View>(Rect(10, 10, 50, 50));   // registers nothing: its superview takes the drag
        source = make<SourceView>(Rect(300, 0, 100, 300), &log);
        window->contentView()->addSubview(folders);
        window->contentView()->addSubview(texts);
        window->contentView()->addSubview(source);
        folders->addSubview(inner);
        // Each destination takes one type only, so a drag that carries nothing but file names
        // passes over texts as if no destination were there.
        folders->registerForDraggedTypes({FilenamesPboardType});
        texts->registerForDraggedTypes({StringPboardType});
    }

    // Starts a drag of the paths from the source view; answers its operation.
    int dragPaths(const std::vector<std::string>& paths) {
        // The pasteboard is filled before the drag starts, since the destinations read the names
        // from it during their calls.
        Pasteboard& pb = Pasteboard::withName(DragPboard);
        pb.declareTypes({FilenamesPboardType});
        Array a;
        for (const auto& p : paths) a.push_back(Value(p));
        pb.setPropertyList(Value(a), FilenamesPboardType);
        Event press = Event::mouse(EventType::LeftMouseDown, {350, 150}, 0, 1, window.get());
        // The drag is over when this returns, so the DragScript has to be set up before
        // dragPaths() is called.
        return source->dragImage(nullptr, Point{10, 10}, Size{0, 0}, press, pb);
    }

    // Declared before the views that point to it: members are destroyed in reverse order, so the
    // log is still there when the views go.
    std::vector<std::string> log;
    Ref<Window> window;
    Ref<DropView> folders, texts;
    Ref<View> inner;
    Ref<SourceView> source;
};

}   // namespace

// Command leaves the copy, Shift the generic operation and both together the link; without keys,
// or with Alternate alone, the mask passes unchanged. A key can only take away from what was
// offered. With copy and generic offered and both keys held, the link asked for is not in the
// mask, so nothing is left.
TEST_F(DragTest, KeysNarrowTheOfferedOperationsTheDesktopsWay) {
    const int all = DragOperationCopy | DragOperationLink | DragOperationGeneric;
    struct Case {
        int mask;
        unsigned modifiers;
        int narrowed;
    } cases[] = {
        {DragOperationEvery, 0, DragOperationEvery},
        {DragOperationEvery, CommandKeyMask, DragOperationCopy},
        {DragOperationEvery, ShiftKeyMask, DragOperationGeneric},
        {DragOperationEvery, CommandKeyMask | ShiftKeyMask, DragOperationLink},
        {DragOperationEvery, AlternateKeyMask, DragOperationEvery},
        {all, 0, all},
        {all, ShiftKeyMask, DragOperationGeneric},
        {DragOperationCopy, ShiftKeyMask, DragOperationNone},   // the other program does not allow a move
        {DragOperationCopy | DragOperationGeneric, CommandKeyMask | ShiftKeyMask, DragOperationNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(narrowDragOperationMask(c.mask, c.modifiers), c.narrowed) << c.mask << " with " << c.modifiers;
}

TEST_F(DragTest, AProgramDragCallsTheSourceAndTheDestinationsInOrder) {
    DragScript script;
    script
        .moveTo(*window, {30, 30})   // over the unregistered inner view: its superview takes it
        .moveTo(*window, {100, 200})
        .moveTo(*window, {250, 100})   // carries no text: no destination there
        .moveTo(*window, {100, 100})
        .modifiers(CommandKeyMask)
        .moveTo(*window, {101, 100})
        .drop();
    // The first two points give entered and updated, the third exited, the fourth entered again.
    // The key change makes no call by itself, and the small move after it gives updated. The drop
    // gives prepare, perform and conclude, and only then does the source hear the end.
    int op = dragPaths({"/srv/site/a", "/srv/site/b"});
    EXPECT_EQ(op, DragOperationCopy);
    // The 1 in the last entry is DragOperationCopy written as a number, the same value that
    // dragPaths() returned.
    EXPECT_EQ(log, (std::vector<std::string>{"began", "folders entered", "folders updated", "folders exited",
                                             "folders entered", "folders updated", "folders prepare", "folders perform",
                                             "folders conclude", "ended 1"}));
    EXPECT_EQ(folders->lastSource, source.get());
    EXPECT_EQ(folders->lastMask, DragOperationCopy);   // every operation, narrowed by Command
    EXPECT_EQ(folders->lastLocation, (Point{101, 100}));
    EXPECT_EQ(folders->lastFiles, (std::vector<std::string>{"/srv/site/a", "/srv/site/b"}));
    EXPECT_TRUE(source->tokenWhileRunning);
    EXPECT_FALSE(currentDragToken());
    // The source is told a screen point while the destination saw a window point, so the pointer's
    // last position is converted before it is compared.
    EXPECT_EQ(source->endedAt, window->convertBaseToScreen({101, 100}));
    EXPECT_EQ(script.played(), 1);
}

TEST_F(DragTest, NothingIsDroppedWhereTheAnswerOrThePerformingIsNo) {
    {
        DragScript script;
        // When the destination answers none, letting go counts as leaving: exited is called, and
        // neither prepare nor perform.
        folders->answer = DragOperationNone;
        script.moveTo(*window, {100, 100}).drop();
        EXPECT_EQ(dragPaths({"/a"}), DragOperationNone);
        EXPECT_EQ(log, (std::vector<std::string>{"began", "folders entered", "folders exited", "ended 0"}));
    }
    // The log keeps growing over the drags of one test, so it is emptied before the next exact
    // comparison.
    log.clear();
    {
        DragScript script;
        folders->answer = DragOperationGeneric;
        // A drop that was accepted and then fails gets neither conclude nor exited. The drag
        // answers none, although the destination had answered generic.
        folders->performs = false;
        script.moveTo(*window, {100, 100}).drop();
        EXPECT_EQ(dragPaths({"/a"}), DragOperationNone);
        EXPECT_EQ(log, (std::vector<std::string>{"began", "folders entered", "folders prepare", "folders perform",
                                                 "ended 0"}));
    }
    log.clear();
    {
        DragScript script;   // given up over a destination
        // The refusal to perform set above is still in force but plays no part: a cancelled drag
        // does not get as far as prepare.
        script.moveTo(*window, {100, 100}).cancel();
        EXPECT_EQ(dragPaths({"/a"}), DragOperationNone);
        EXPECT_EQ(log, (std::vector<std::string>{"began", "folders entered", "folders exited", "ended 0"}));
    }
}

TEST_F(DragTest, ADestinationThatGoesAwayDuringTheDragHearsNothingMore) {
    // The destination takes itself out of the window (and its last owner
    // lets go) while the pointer is over it.
    class Leaving : public DropView {
    public:
        using DropView::DropView;
        Ref<View>* owner = nullptr;
        int draggingUpdated(DraggingInfo& info) override {
            // The base call comes first because it writes to the log through this object, and its
            // result is kept in a local. Once the owner is reset the object may no longer exist,
            // so nothing after that touches a member.
            int answer = DropView::draggingUpdated(info);
            removeFromSuperview();
            owner->reset();
            return answer;
        }
    };
    auto leaving = make<Leaving>(Rect(0, 0, 200, 300), "leaving", &log);
    // Once `leaving` is reset below, the superview and this reference are what hold the view, and
    // draggingUpdated() lets go of both.
    Ref<View> owner = leaving;
    leaving->owner = &owner;
    std::weak_ptr<View> gone = leaving;
    // The folders view covers the same rectangle and takes the same type. Left in place, it could
    // receive the later moves and add its own calls to the log.
    folders->removeFromSuperview();
    window->contentView()->addSubview(leaving);
    leaving->registerForDraggedTypes({FilenamesPboardType});
    leaving.reset();

    DragScript script;
    // The first move enters, the second updates and takes the view away. The third move and the
    // drop find no destination, so they add nothing to the log, not even exited.
    script.moveTo(*window, {100, 100}).moveTo(*window, {100, 110}).moveTo(*window, {100, 120}).drop();
    EXPECT_EQ(dragPaths({"/a"}), DragOperationNone);
    // This also shows that the drag keeps no lasting reference to a destination it has called.
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(log, (std::vector<std::string>{"began", "leaving entered", "leaving updated", "ended 0"}));
}

TEST_F(DragTest, ADragFromAnotherProgramCarriesOnlyItsLocalFilesAndIsAnsweredCopyOrLink) {
    const int all = DragOperationCopy | DragOperationLink | DragOperationGeneric;
    // Three entries, one of them a web address. That one is left out, and the %20 in the first is
    // read as a space, which gives /home/u/a b.txt and /tmp/c.
    const std::string uris = "file:///home/u/a%20b.txt\r\nhttp://example.org/x\r\nfile:///tmp/c\r\n";
    // A generic answer is told as a copy if the other program allows one, else as a link, else as
    // none: link and generic allowed gives link, generic alone gives none. Shift narrows what the
    // destination sees to generic, yet a copy can still be told, because that choice depends on
    // what was allowed before the keys.
    struct Case {
        int allowed;
        unsigned modifiers;
        int answer;   // the destination's
        int seenMask;
        int told;   // what the other program is told
    } cases[] = {
        {all, 0, DragOperationGeneric, all, DragOperationCopy},   // our move is done by us: never "move"
        {all, ShiftKeyMask, DragOperationGeneric, DragOperationGeneric, DragOperationCopy},
        {all, 0, DragOperationLink, all, DragOperationLink},
        {all, 0, DragOperationCopy, all, DragOperationCopy},
        {all, 0, DragOperationNone, all, DragOperationNone},
        {DragOperationGeneric, 0, DragOperationGeneric, DragOperationGeneric, DragOperationNone},
        {DragOperationLink | DragOperationGeneric, 0, DragOperationGeneric, DragOperationLink | DragOperationGeneric,
         DragOperationLink},
    };
    for (const auto& c : cases) {
        folders->answer = c.answer;
        DragScript script;
        // The keys come before the move, so the narrowed mask applies from the first call on.
        script.modifiers(c.modifiers).moveTo(*window, {100, 100}).drop();
        EXPECT_EQ(script.fromOutside({{"text/uri-list", uris}}, c.allowed), c.told) << c.allowed << "/" << c.answer;
        EXPECT_EQ(folders->lastMask, c.seenMask);
        // The source lives in another program, so there is no view to hand over.
        EXPECT_EQ(folders->lastSource, nullptr);
        EXPECT_EQ(folders->lastFiles, (std::vector<std::string>{"/home/u/a b.txt", "/tmp/c"}));
    }

    // Addresses of other machines alone are no file names: no destination.
    log.clear();
    DragScript script;
    script.moveTo(*window, {100, 100}).drop();
    EXPECT_EQ(script.fromOutside({{"text/uri-list", "http://example.org/x\r\n"}}, all), DragOperationNone);
    // The view is not even entered, unlike a destination that is entered and answers none.
    EXPECT_TRUE(log.empty());
}

TEST_F(DragTest, ADropElsewhereEndsWithTheOtherProgramsOperationAndADirectSaveFolder) {
    {
        DragScript script;
        // The pointer crosses the folders view first, so that its exited can be seen to come
        // before the source is told of the end.
        script.moveTo(*window, {100, 100}).endOutside(DragOperationDelete);
        EXPECT_EQ(dragPaths({"/a"}), DragOperationDelete);
        EXPECT_FALSE(source->folderAtEnd);
        // 32 is DragOperationDelete written as a number. The place that took the drop decides the
        // operation, and the drag passes it on unchanged.
        EXPECT_EQ(log.back(), "ended 32");
        EXPECT_EQ(log[log.size() - 2], "folders exited");
    }
    {
        DragScript script;
        // The pointer goes over no view of this window here; only the folder handed to the source
        // matters, so the log is not looked at.
        script.endOutside(DragOperationCopy, "/home/u/Desktop");
        EXPECT_EQ(dragPaths({"/pub/x"}), DragOperationCopy);
        EXPECT_EQ(source->folderAtEnd, std::optional<std::string>("/home/u/Desktop"));
    }
}

// A toolbar of two buttons, "Trash" standing for the Trash and "Other".
class TrashBar : public Object, public ToolbarDelegate {
public:
    // Only the item named Trash takes drops for deleting. The other button is there to show that
    // an ordinary item takes nothing.
    Ref<ToolbarItem> toolbar(Toolbar&, const std::string& id, bool) override {
        auto item = make<ToolbarItem>(id);
        item->setLabel(id);
        item->setTrashDropTarget(id == "Trash");
        return item;
    }
    // This order fixes the indexes used in the test: items()[0] is Other and items()[1] is Trash.
    std::vector<std::string> toolbarDefaultItemIdentifiers(Toolbar&) override { return {"Other", "Trash"}; }
    std::vector<std::string> toolbarAllowedItemIdentifiers(Toolbar&) override { return {"Other", "Trash"}; }
};

TEST_F(DragTest, AProgramDragReleasedOverTheToolbarsTrashEndsAsADropOnTheTrash) {
    auto delegate = make<TrashBar>();
    auto bar = make<Toolbar>("drag-trash");
    bar->setDelegate(delegate);
    window->setToolbar(bar);
    // The window is shown and its pending events are handled before the item frames are read, as
    // centre() expects them to have a width.
    window->orderFront();
    Application::shared().processEvents();
    // Gives the middle of an item in window coordinates, the kind of point moveTo() takes. The
    // checks inside make sure that the bar has been laid out and lies above the content view, away
    // from the recording views.
    auto centre = [&](int index) {
        const Rect f = bar->frameOfItemInWindow(*bar->items()[index]);
        EXPECT_GT(f.size.width, 0) << index;
        EXPECT_GT(f.origin.y, window->contentView()->frame().size.height - 1) << "the bar lies above the content";
        return Point{f.midX(), f.midY()};
    };
    const Point trash = centre(1), other = centre(0);
    EXPECT_EQ(bar->itemAtWindowPoint(trash), bar->items()[1]);

    struct Case {
        const char* what;
        // A function and not a ready script, because each case needs a new DragScript. The lambdas
        // capture by reference, so the window and the points have to outlive the table.
        std::function<void(DragScript&)> steps;
        int localMask;
        int ended;
        std::vector<std::string> calls;   // after "began"
    } cases[] = {
        // From a folder view onto the Trash: the view hears it leave.
        {"onto the Trash",
         [&](DragScript& s) {
             s.moveTo(*window, {100, 100}).moveTo(*window, trash).drop();
         },
         DragOperationEvery,
         DragOperationDelete,
         {"folders entered", "folders exited", "ended 32"}},
        // Off the Trash again and dropped in the folder view: a plain drop.
        {"over the Trash and back",
         [&](DragScript& s) {
             s.moveTo(*window, trash).moveTo(*window, {100, 100}).drop();
         },
         DragOperationEvery,
         DragOperationCopy,
         {"folders entered", "folders prepare", "folders perform", "folders conclude", "ended 1"}},
        {"onto another button",
         [&](DragScript& s) { s.moveTo(*window, other).drop(); },
         DragOperationEvery,
         DragOperationNone,
         {"ended 0"}},
        // Command asks for a copy, which the Trash does not take.
        {"with Command held",
         [&](DragScript& s) { s.modifiers(CommandKeyMask).moveTo(*window, trash).drop(); },
         DragOperationEvery,
         DragOperationNone,
         {"ended 0"}},
        {"from a source that offers no delete",
         [&](DragScript& s) { s.moveTo(*window, trash).drop(); },
         DragOperationCopy | DragOperationGeneric,
         DragOperationNone,
         {"ended 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // The Trash needs the delete operation to be left in the mask. Copy and generic offered by
        // the source do not include it, and Command narrows every operation down to copy, so both
        // of those cases end with 0.
        source->localMask = c.localMask;
        DragScript script;
        c.steps(script);
        EXPECT_EQ(dragPaths({"/home/u/a"}), c.ended);
        // The first entry is the same in each case and is added here, so the table lists only what
        // differs.
        std::vector<std::string> expected{"began"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(log, expected);
    }

    // Another program's files pass the Trash by.
    DragScript script;
    script.moveTo(*window, trash).drop();
    EXPECT_EQ(script.fromOutside({{"text/uri-list", "file:///tmp/c\r\n"}}, DragOperationCopy), DragOperationNone);
    // The delegate is a local of this test while the window belongs to the fixture, so the bar is
    // taken off before the delegate goes.
    window->setToolbar(nullptr);
}

// No DragScript is set up, so dragImage() meets the platform as it is. The source still hears both
// calls, so whatever it starts in the first it can finish in the second.
TEST_F(DragTest, WithoutAPointerAToolkitDragEndsAtOnceWithNothing) {
    // The offscreen platform has no pointer: the drag ends, told to the source.
    EXPECT_EQ(dragPaths({"/a"}), DragOperationNone);
    EXPECT_EQ(log, (std::vector<std::string>{"began", "ended 0"}));
    EXPECT_FALSE(currentDragToken());
}

TEST(PasteboardTest, HoldsSeveralDeclaredTypesPerNamedPasteboard) {
    // These tests have no fixture, so they choose the offscreen platform themselves.
    uitest::useOffscreen();
    Pasteboard& drag = Pasteboard::withName(DragPboard);
    Pasteboard& other = Pasteboard::withName("another");
    // One object stands for each name, so comparing addresses is enough to tell pasteboards apart.
    EXPECT_EQ(&drag, &Pasteboard::withName(DragPboard));
    EXPECT_NE(&drag, &other);
    EXPECT_EQ(&Pasteboard::withName(GeneralPboard), &Pasteboard::general());

    // Named pasteboards are shared by the whole program and an earlier drag may have used this
    // one, so the count is compared with its former value and not with a fixed number.
    int before = drag.changeCount();
    EXPECT_GT(drag.declareTypes({FilenamesPboardType, StringPboardType}), before);
    EXPECT_FALSE(drag.setString("no", URLPboardType));   // not declared
    EXPECT_TRUE(drag.setPropertyList(Value("/only/one"), FilenamesPboardType));
    EXPECT_TRUE(drag.setString("text", StringPboardType));
    EXPECT_EQ(drag.types(), (std::vector<std::string>{FilenamesPboardType, StringPboardType}));
    // The URL type is asked for first but was not declared, so the next type in the list that is
    // present is answered. With none present the answer is an empty string.
    EXPECT_EQ(drag.availableTypeFromArray({URLPboardType, StringPboardType}), StringPboardType);
    EXPECT_EQ(drag.availableTypeFromArray({URLPboardType}), "");
    // A single path reads as an array of one.
    EXPECT_EQ(drag.propertyListForType(FilenamesPboardType).asArray().size(), 1u);
    EXPECT_EQ(drag.stringForType(StringPboardType), std::optional<std::string>("text"));
    EXPECT_FALSE(drag.stringForType(URLPboardType));
    EXPECT_TRUE(other.types().empty());

    drag.addTypes({URLPboardType});
    // The type refused above is accepted now that it has been added. The two declared earlier
    // stay, which makes three.
    EXPECT_TRUE(drag.setString("ftp://h//p", URLPboardType));
    EXPECT_EQ(drag.types().size(), 3u);
    drag.clearContents();
    EXPECT_TRUE(drag.types().empty());
}

TEST(PasteboardTest, OtherProgramsSeeFileURLsOnlyForLocalFilesNeverThePrivateNames) {
    uitest::useOffscreen();
    // QApplication::clipboard() needs an application object, so the application is brought up
    // before the clipboard is used.
    Application::shared();
    Pasteboard& pb = Pasteboard::general();

    // Paths of a remote site: private names and text, no file URL.
    pb.declareTypes({FilenamesPboardType, StringPboardType});
    pb.setPropertyList(Value(Array{Value("/pub/remote")}), FilenamesPboardType);
    pb.setString("\"/pub/remote\"", StringPboardType);
    const QMimeData* d = QApplication::clipboard()->mimeData();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->hasUrls());
    EXPECT_EQ(d->text().toStdString(), "\"/pub/remote\"");
    // The private type name must not appear among the formats, since other programs would take the
    // remote paths for something they can open.
    for (const QString& f : d->formats()) EXPECT_NE(f.toStdString(), FilenamesPboardType);
    // Read back in the program, the names are all there.
    EXPECT_EQ(pb.fileList(), (std::vector<std::string>{"/pub/remote"}));

    // Local files: file URLs too.
    pb.setFileList({"/home/u/a b"});
    // Fetched again, because the pointer Qt gives out is only good until the clipboard's contents
    // change.
    d = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(d->hasUrls());
    EXPECT_EQ(d->urls().front(), QUrl::fromLocalFile("/home/u/a b"));
    EXPECT_EQ(pb.string(), "/home/u/a b");

    // What another program put there reads as local file names and text.
    auto* theirs = new QMimeData();
    // The sftp address has no local path, so only /x/y is expected back from the two.
    theirs->setUrls({QUrl::fromLocalFile("/x/y"), QUrl("sftp://h/z")});
    theirs->setText("hello");
    // The clipboard takes ownership of the object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(theirs);
    EXPECT_EQ(pb.fileList(), (std::vector<std::string>{"/x/y"}));
    EXPECT_EQ(pb.string(), "hello");
}
