// The shell file rep: the completion of a folder load (3), a size (11) and a
// link target load (35) with the replies the listing templates give (real
// GNU ls output, uuencoded by the real uuencode), the reuse of reps across
// reloads, the follow-up resolution of links, and the update of a rep from
// a listing line.
#include "ListingTestSupport.h"
#include "tessaray/foundation/TYFunctions.h"

namespace {

using namespace listingtest;
using FT = codes::TYFileType;
using Op = codes::TYOpCode;
using Ret = codes::TYRetCode;
using St = codes::TYRepStatus;

class RexecFileRepTest : public ListingFixture {
protected:
    std::string d;
    Ref<TYRexecFileRep> dir;

    void SetUp() override {
        ListingFixture::SetUp();
        d = scratch + "/site";
        run("mkdir " + q(d) + " && cd " + q(d) + " && mkdir sub && printf 12345 > keep && printf x > gone");
        dir = folder(d);
        ASSERT_TRUE(dir);
    }
    void load(Ret retCode, const Ref<platform::Object>& reply, Op op = Op::ListFolder,
              const Ref<TYRexecFileRep>& rep = nullptr) {
        auto target = rep ? rep : dir;
        const std::string key = startRow(target, op);
        target->operationFinished(key, reply, retCode);
        EXPECT_FALSE(hasRow(key)) << "the load's own row must end";
    }
    std::vector<std::string> names(const Ref<TYFileRep>& rep) const {
        std::vector<std::string> out;
        for (const auto& [name, child] : rep->fileDict().value_or(TYFileRep::FileDict{})) out.push_back(name);
        return out;
    }
};

// A reload keeps the reps of names that stay and drops the others.
TEST_F(RexecFileRepTest, LoadReadsTheListingAndKeepsRepsAcrossReloads) {
    load(Ret::Done, dataReply(encodedListing(d)));
    EXPECT_EQ(names(dir), (std::vector<std::string>{"gone", "keep", "sub"}));
    EXPECT_EQ(dir->repStatus(), St::Valid);
    auto keep = dir->fileWithCSName("keep");
    auto sub = dir->fileWithCSName("sub");
    auto gone = dir->fileWithCSName("gone");
    ASSERT_TRUE(keep && sub && gone);
    EXPECT_EQ(keep->fSize(), 5);
    EXPECT_EQ(sub->repStatus(), St::NotLoaded);
    const auto version = keep->currentVersion();

    run("cd " + q(d) + " && rm gone && printf 1234567 > keep && printf n > new");
    load(Ret::Done, dataReply(encodedListing(d)));
    EXPECT_EQ(names(dir), (std::vector<std::string>{"keep", "new", "sub"}));
    EXPECT_EQ(dir->fileWithCSName("keep"), keep);
    EXPECT_EQ(dir->fileWithCSName("sub"), sub);
    EXPECT_EQ(keep->fSize(), 7);
    EXPECT_NE(keep->currentVersion(), version);
    EXPECT_FALSE(dir->hasFileRep(gone));
    EXPECT_TRUE(panel->rows.empty());
}

// Error text the host printed before the data, or instead of it.
TEST_F(RexecFileRepTest, FailedLoads) {
    struct Case {
        const char* what;
        Ret retCode;
        std::string reply;
        bool isText;
        St status;
    };
    const std::string empty = run("printf '' | uuencode listing");
    const std::vector<Case> table = {
        {"run failed with an error text", Ret::Failed, "cd: /x: Permission denied", true, St::Unreadable},
        {"error text before an empty listing", Ret::Done, "ls: cannot open directory '.': Permission denied\n" + empty,
         false, St::Unreadable},
        {"no begin line at all", Ret::Done, "sh: 1: Syntax error: end of file unexpected\n", false, St::ListingFailed},
        {"a folder that is gone", Ret::Done, "cd: can't cd to /x: No such file or directory\n", false, St::Deleted},
        {"failure without a text", Ret::Failed, "", true, St::NotLoaded},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        load(Ret::Done, dataReply(encodedListing(d)));
        ASSERT_EQ(dir->childCount(), 3u);
        load(c.retCode, c.isText ? textReply(c.reply) : dataReply(c.reply));
        EXPECT_EQ(dir->childCount(), 0u);
        EXPECT_EQ(dir->repStatus(), c.status);
    }
    EXPECT_TRUE(app->alerts.empty());
}

TEST_F(RexecFileRepTest, AnEmptyReplyIsReported) {
    app->answers = {1};
    load(Ret::Done, dataReply(""));
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].title, "Alert");
    EXPECT_EQ(app->alerts[0].message, "Failed to load " + dir->fullPath());
}

TEST_F(RexecFileRepTest, ACancelledLoadEndsAsLoadedWithError) {
    load(Ret::Cancelled, nullptr);
    EXPECT_EQ(dir->repStatus(), St::LoadedWithError);
}

TEST_F(RexecFileRepTest, AnErrorTextResultGoesStraightToTheFileRep) {
    app->answers = {1};
    load(Ret::ErrorText, textReply("no session"));
    EXPECT_EQ(dir->repStatus(), St::LoadedWithError);
}

// A listing that arrives after its folder left the site (the site closed
// and unloaded its tree while the load ran) builds nothing: its entries
// would hold the folder and the folder them, and neither would ever go.
TEST_F(RexecFileRepTest, AListingAfterTheFolderWasUnloadedAddsNothing) {
    const std::string key = startRow(dir, Op::ListFolder);
    dir->unload();
    ASSERT_FALSE(dir->fsRep());
    dir->operationFinished(key, dataReply(encodedListing(d)), Ret::Done);
    EXPECT_FALSE(hasRow(key)) << "the load's own row must end";
    EXPECT_EQ(dir->childCount(), 0u);
}

// A folder with links gets their resolution (op 56) right after the load;
// when the site does not start it, that row ends at once and the folder is
// to be read again; no row stays behind either way.
TEST_F(RexecFileRepTest, LinksAreResolvedAfterTheLoad) {
    run("cd " + q(d) + " && ln -s keep link");
    site->validateAnswer = 1;
    load(Ret::Done, dataReply(encodedListing(d)));
    ASSERT_EQ(site->count(Op::ResolveLinks), 1);
    EXPECT_EQ(site->validations.back().first, dir);
    EXPECT_EQ(rowsOf(Op::ResolveLinks), 1);
    EXPECT_TRUE(dir->isLoading());
    EXPECT_EQ(dir->fileWithCSName("link")->linkTo(), "keep");
    panel->rows.clear();
    dir->isLoading(0);

    site->validateAnswer = 0;
    load(Ret::Done, dataReply(encodedListing(d)));
    EXPECT_EQ(site->count(Op::ResolveLinks), 2);
    EXPECT_TRUE(panel->rows.empty());
    EXPECT_FALSE(dir->isLoading());
    EXPECT_EQ(dir->repStatus(), St::NotLoaded);

    // Without links nothing follows.
    run("cd " + q(d) + " && rm link");
    load(Ret::Done, dataReply(encodedListing(d)));
    EXPECT_EQ(site->count(Op::ResolveLinks), 2);
    EXPECT_EQ(dir->repStatus(), St::Valid);
}

TEST_F(RexecFileRepTest, SizeIsTheBlockCountTimesTheBlockSize) {
    site->dirBlockSize(512);
    load(Ret::Done, textReply("24\t'/srv/a b'\n"), Op::Size);
    EXPECT_EQ(dir->fSize(), 24 * 512);
    EXPECT_EQ(dir->sizeString(), stringForSize(24 * 512));
    dir->fSize(-1);
    app->answers = {1};
    load(Ret::Failed, textReply("du: cannot access"), Op::Size);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(dir->fSize(), -1);
    EXPECT_EQ(dir->sizeString(), "--");
}

TEST_F(RexecFileRepTest, LinkTargetLoad) {
    load(Ret::Done, dataReply(encodedListing(d)));
    run("cd " + q(d) + " && ln -s keep tofile && ln -s sub todir");
    load(Ret::Done, dataReply(encodedListing(d)));
    auto toFile = std::dynamic_pointer_cast<TYRexecFileRep>(dir->fileWithCSName("tofile"));
    auto toDir = std::dynamic_pointer_cast<TYRexecFileRep>(dir->fileWithCSName("todir"));
    ASSERT_TRUE(toFile && toDir);
    EXPECT_EQ(toFile->fileType(), FT::UnknownLink);
    panel->rows.clear();

    // What lists as a folder is one; the listing becomes its children.
    load(Ret::Done, dataReply(encodedListing(d + "/sub/")), Op::LoadLinkTarget, toDir);
    EXPECT_EQ(toDir->fileType(), FT::Folder);
    EXPECT_EQ(toDir->repStatus(), St::Valid);

    // A listing that is not one of a folder (the link leads to a file).
    app->answers = {1};
    load(Ret::Done, dataReply(run("cd " + q(d) + " && ls -l keep | uuencode x")), Op::LoadLinkTarget, toFile);
    EXPECT_EQ(toFile->fileType(), FT::FileLink);
    EXPECT_EQ(toFile->childCount(), 0u);

    // Done without a reply: the base's answer stands.
    auto other = std::dynamic_pointer_cast<TYRexecFileRep>(dir->fileWithCSName("keep"));
    const auto before = other->fileType();
    load(Ret::Done, nullptr, Op::LoadLinkTarget, other);
    EXPECT_EQ(other->fileType(), before);
}

// Updating a rep from a line: which kinds a listing may replace.
TEST_F(RexecFileRepTest, ResetValuesKeepsWhatTheListingCannotKnow) {
    auto rep = TYFileRep::newWithType<TYRexecFileRep>(FT::Folder, "x", site);
    dir->addFileRep(rep);
    const TYRexecFileRep::Date none;
    auto reset = [&](FT type, const std::optional<std::string>& link = std::nullopt) {
        rep->resetValuesWithFSRep(site, std::string("x"), 0, type, 1, St::Valid, std::string("o"), std::string("g"),
                                  0644, 0, none, link, dir);
    };
    struct Case {
        FT before;
        St status;
        FT listed;
        FT after;
    };
    const std::vector<Case> table = {
        {FT::UnmountableVolume, St::Valid, FT::Folder, FT::UnmountableVolume},
        {FT::FileLink, St::Valid, FT::FolderLink, FT::FolderLink},
        {FT::PlainFile, St::Valid, FT::Folder, FT::Folder},
        {FT::Folder, St::NotLoaded, FT::UnknownLink, FT::Folder},
        {FT::PlainFile, St::Valid, FT::UnknownLink, FT::UnknownLink},
        {FT::Folder, St::Valid, FT::ExecutableFile, FT::ExecutableFile},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(static_cast<int>(c.before));
        rep->fileType(c.before);
        rep->repStatus(c.status);
        reset(c.listed);
        EXPECT_EQ(rep->fileType(), c.after);
    }
    // A loaded folder that lists as a link is looked up again.
    rep->fileType(FT::Folder);
    rep->repStatus(St::Valid);
    reset(FT::UnknownLink, std::string("elsewhere"));
    EXPECT_EQ(rep->fileType(), FT::UnknownLink);
    EXPECT_EQ(rep->linkTo(), "elsewhere");
    EXPECT_EQ(site->count(Op::LoadLinkTarget), 1);
    // A listing never clears a known link text; a deleted name that is back is read again.
    reset(FT::UnknownLink, std::nullopt);
    EXPECT_EQ(rep->linkTo(), "elsewhere");
    rep->fileType(FT::Folder);
    rep->repStatus(St::Deleted);
    reset(FT::Folder);
    EXPECT_EQ(rep->repStatus(), St::NotLoaded);
    EXPECT_EQ(rep->fileOwner(), "o");
    EXPECT_EQ(rep->permissions(), 0644);
}

TEST_F(RexecFileRepTest, NamesGoToTemplatesAsOneWord) {
    auto rep = TYFileRep::newWithType<TYRexecFileRep>(FT::PlainFile, "a b$(x)", site);
    EXPECT_EQ(rep->opfilename(), bourneString("a b$(x)").text());
    EXPECT_EQ(rep->hasRecursiveSizeCommand(), 1);
}

}   // namespace
