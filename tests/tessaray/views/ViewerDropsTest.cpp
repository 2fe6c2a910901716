// A viewer's drops, its Copy action and its Services answers, on the fake
// sites: what a drop starts (or refuses), what Copy leaves on the general
// pasteboard and what a Services request is answered.
#include "tessaray/views/IconFixture.h"

#include "tessaray/model/TYMultipleRep.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "tessaray/views/TYShelfMatrix.h"

namespace viewertest {
namespace {

namespace ui = platform::ui;
using platform::Value;

class ViewerDropsTest : public IconFixture {
protected:
    Ref<ViewerSite> other;
    Ref<ViewerSite> local;

    void SetUp() override {
        IconFixture::SetUp();
        other = makeViewerSite();
        other->remoteHostName("other.example.org");
        local = makeViewerSite(1);
        viewerApp->localSite = local;
    }
    void TearDown() override {
        for (const auto& s : {other, local}) {
            s->hasTerminated(1);
            s->unload();
        }
        platform::UserDefaults::standard().remove("TYPBoardPathSeparatorString");
        IconFixture::TearDown();
    }

    Ref<TYFileRep> onSite(const Ref<ViewerSite>& s, const std::string& folderPath, const std::string& name) {
        return add(s->directoryForPath(folderPath), name, TYFileType::PlainFile, s);
    }
    static std::vector<std::string> strings(const Value& v) {
        std::vector<std::string> out;
        if (!v.isArray()) return out;
        for (const auto& s : v.asArray()) out.push_back(s.asString());
        return out;
    }
    static bool holds(const ui::Pasteboard& board, const char* type) {
        const auto types = board.types();
        return std::find(types.begin(), types.end(), type) != types.end();
    }
};

TEST_F(ViewerDropsTest, ADropStartsTheOperationTheDragAsksFor) {
    const auto dest = dir("dest");
    const auto mover = file("mover.txt");
    const auto far = onSite(other, "/pub", "far.txt");
    const auto upload = onSite(local, "/tmp/in box", "a.txt");

    enum class Source { SameSite, OtherSite, Outside, Nothing };
    struct Row {
        Source source;
        unsigned op;
        int answer;
        const char* entry;   // what the site was asked to start ("" none)
        TYOpCode code;
        bool rowStarted;   // an operations row for the drop
    };
    const Row rows[] = {
        {Source::SameSite, 1, 1, "fileOp", TYOpCode::Copy, true},
        {Source::SameSite, 2, 1, "fileOp", TYOpCode::DropLink, true},
        {Source::SameSite, 4, 1, "fileOp", TYOpCode::Move, true},
        {Source::SameSite, 15, 1, "fileOp", TYOpCode::Move, true},
        {Source::SameSite, 0, 1, "", TYOpCode::None, false},
        // Between two sites the target decides, even with no operation.
        {Source::OtherSite, 0, 1, "", TYOpCode::RemoteToRemotePrepare, true},
        {Source::OtherSite, 1, 1, "", TYOpCode::RemoteToRemotePrepare, true},
        {Source::Outside, 4, 1, "", TYOpCode::LocalToRemotePrepare, true},
        {Source::Nothing, 1, 0, "", TYOpCode::None, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.source) * 100 + static_cast<int>(row.op));
        site->started.clear();
        panel->rows.clear();
        viewerApp->currentDisplayIDs.clear();
        viewerApp->dragPaths.clear();
        Ref<TYFileRep> dragged;
        switch (row.source) {
        case Source::SameSite: dragged = mover; break;
        case Source::OtherSite: dragged = far; break;
        case Source::Outside: viewerApp->dragPaths = {upload->fullPath()}; break;
        case Source::Nothing: break;
        }

        EXPECT_EQ(manager->iconDropped(dragged, dest, row.op), row.answer);
        EXPECT_EQ(viewerApp->currentDisplayIDs, std::vector<std::string>{manager->displayID()});
        EXPECT_TRUE(viewerApp->dragPaths.empty());
        // Only a drop within the site asks the site for a file operation
        // itself (transfers go their own ways).
        const auto fileOps = std::count_if(site->started.begin(), site->started.end(),
                                           [](const auto& s) { return s.entry == "fileOp"; });
        EXPECT_EQ(fileOps, std::string(row.entry) == "fileOp" ? 1 : 0);
        if (fileOps) {
            EXPECT_EQ(site->started[0].entry, row.entry);
            EXPECT_EQ(site->started[0].op, row.code);
            EXPECT_EQ(site->started[0].target, dest);
            EXPECT_EQ(site->started[0].source, mover);
        }
        ASSERT_EQ(!panel->rows.empty(), row.rowStarted);
        if (row.rowStarted) {
            EXPECT_EQ(panel->rows[0]->op(), row.code);
            if (row.source == Source::OtherSite) {
                EXPECT_EQ(panel->rows[0]->srcRep(), far);
            }
            if (row.source == Source::Outside) {
                auto selection = std::dynamic_pointer_cast<TYFileRep>(panel->rows[0]->srcRep());
                ASSERT_NE(selection, nullptr);
                EXPECT_EQ(selection->selectedArray(), TYFileRep::RepArray{upload});
            }
        }
    }
}

TEST_F(ViewerDropsTest, AClosingViewerRefusesDropsAndKeepsTheOutsidePaths) {
    const auto dest = dir("dest");
    viewerApp->dragPaths = {"/tmp/in box/a.txt"};
    manager->hasTerminated(1);
    EXPECT_EQ(manager->iconDropped(file("mover.txt"), dest, 1), 0);
    EXPECT_EQ(manager->iconDropped(nullptr, dest, 1), 0);
    EXPECT_TRUE(site->started.empty());
    EXPECT_TRUE(panel->rows.empty());
    EXPECT_TRUE(viewerApp->currentDisplayIDs.empty());
    EXPECT_EQ(viewerApp->dragPaths, std::vector<std::string>{"/tmp/in box/a.txt"});
}

TEST_F(ViewerDropsTest, TheDragMenuSetsTheShelfOperationOfEveryViewerOfTheSite) {
    auto shelf = std::dynamic_pointer_cast<TYIconMatrix>(manager->shelfMatrix());
    if (!shelf) GTEST_SKIP() << "the shelf is not an icon matrix in this build";
    const std::pair<int, unsigned> rows[] = {{13, 4}, {14, 1}, {15, 2}, {0, 0}, {16, 0}, {14, 1}};
    for (const auto& [tag, op] : rows) {
        auto item = platform::make<ui::MenuItem>();
        item->setTag(tag);
        shelf->currentOp(99);
        site->dragMenuCallBack(item);
        EXPECT_EQ(shelf->currentOp(), op) << "tag " << tag;
    }
    // Something else than a menu item chooses no operation.
    site->dragMenuCallBack(nullptr);
    EXPECT_EQ(shelf->currentOp(), 0u);
}

TEST_F(ViewerDropsTest, CopyOfTwoItemsQuotesTheirPathsAndGivesNoAddress) {
    const auto a = onSite(site, "/", "a");
    const auto b = onSite(site, "/", "b");
    manager->currentFileRep(TYMultipleRep::newWithReps(TYFileRep::RepArray{a, b}, site));
    auto& board = ui::Pasteboard::general();

    manager->copy(nullptr);
    EXPECT_EQ(board.stringForType(ui::StringPboardType), std::optional<std::string>("\"/a\" \"/b\""));
    EXPECT_EQ(strings(board.propertyListForType(ui::FilenamesPboardType)), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_FALSE(holds(board, ui::URLPboardType));
    // Remote paths are never offered to other programs as local files.
    EXPECT_FALSE(holds(board, ui::FileURLPboardType));
    EXPECT_EQ(board.owner(), manager);

    const std::pair<const char*, const char*> separators[] = {{", ", "\"/a\", \"/b\""}, {"", "\"/a\"\"/b\""}};
    for (const auto& [separator, text] : separators) {
        platform::UserDefaults::standard().set("TYPBoardPathSeparatorString", Value(std::string(separator)));
        manager->copy(nullptr);
        EXPECT_EQ(board.stringForType(ui::StringPboardType), std::optional<std::string>(text));
    }
}

TEST_F(ViewerDropsTest, CopyOfOneItemGivesItsPathAndAddress) {
    auto& board = ui::Pasteboard::general();
    struct Row {
        Ref<ViewerSite> site;
        const char* folder;
        const char* name;
        const char* url;
        bool fileUrl;
    };
    const Row rows[] = {
        // The path goes after the host's slash as it is: two slashes.
        {site, "/pub", "x", "FTP://ftp.example.org//pub/x", false},
        {local, "/tmp/in box", "a.txt", "file://localhost//tmp/in box/a.txt", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        const auto rep = onSite(row.site, row.folder, row.name);
        manager->currentFileRep(rep);
        manager->copy(nullptr);
        EXPECT_EQ(board.stringForType(ui::URLPboardType), std::optional<std::string>(row.url));
        EXPECT_EQ(board.stringForType(ui::StringPboardType), std::optional<std::string>(rep->fullPath()));
        EXPECT_EQ(strings(board.propertyListForType(ui::FilenamesPboardType)),
                  std::vector<std::string>{rep->fullPath()});
        EXPECT_EQ(holds(board, ui::FileURLPboardType), row.fileUrl);
        if (row.fileUrl) {
            EXPECT_EQ(strings(board.propertyListForType(ui::FileURLPboardType)),
                      std::vector<std::string>{rep->fullPath()});
        }
    }

    // Nothing current: the pasteboard is left alone.
    const int count = board.changeCount();
    manager->currentFileRep(nullptr);
    manager->copy(nullptr);
    EXPECT_EQ(board.changeCount(), count);
}

TEST_F(ViewerDropsTest, ServicesSendTheSelectionAndTakeNothingBack) {
    struct Row {
        const char* send;
        const char* back;
        bool requestor;
    };
    const Row rows[] = {
        {ui::FilenamesPboardType, "", true},
        {ui::StringPboardType, "", true},
        {ui::URLPboardType, "", true},
        {ui::FilenamesPboardType, ui::StringPboardType, false},
        {"image/png", "", false},
        {"", "", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(manager->validRequestorForSendType(row.send, row.back) != nullptr, row.requestor)
            << row.send << " / " << row.back;

    auto& board = ui::Pasteboard::withName("services-test");
    const auto rep = onSite(site, "/pub", "x");
    manager->currentFileRep(rep);
    EXPECT_TRUE(manager->writeSelectionToPasteboard(board, {ui::FilenamesPboardType, "image/png", ui::URLPboardType}));
    EXPECT_EQ(board.types(), (std::vector<std::string>{ui::FilenamesPboardType, "image/png", ui::URLPboardType}));
    EXPECT_EQ(strings(board.propertyListForType(ui::FilenamesPboardType)), std::vector<std::string>{"/pub/x"});
    EXPECT_EQ(board.stringForType(ui::URLPboardType), std::optional<std::string>("FTP://ftp.example.org//pub/x"));
    EXPECT_FALSE(board.stringForType("image/png").has_value());

    // A selection has no address: asked for that alone, nothing is written.
    manager->currentFileRep(TYMultipleRep::newWithReps(TYFileRep::RepArray{rep, onSite(site, "/pub", "y")}, site));
    EXPECT_FALSE(manager->writeSelectionToPasteboard(board, {ui::URLPboardType}));
    EXPECT_TRUE(manager->writeSelectionToPasteboard(board, {ui::StringPboardType}));
    EXPECT_EQ(board.stringForType(ui::StringPboardType), std::optional<std::string>("\"/pub/x\" \"/pub/y\""));
}

}   // namespace
}   // namespace viewertest
