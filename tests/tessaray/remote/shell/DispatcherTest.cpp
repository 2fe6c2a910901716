// The shell operation's dispatcher against real shells on the rexec
// fixture: which templates each op sends, how their replies become the
// result, and what they do to real files.
#include "DispatcherTestSupport.h"

#include "tessaray/model/TYMultipleRep.h"
#include "tessaray/remote/shell/TYRexecMultipleRep.h"

namespace {

using namespace shelltest;
using Op = TYOpCode;
using RC = TYRetCode;

// Quotes text as one shell word. The operation's srcDir and targetDir take text that is already
// quoted, while srcRep and targetRep take the file objects; a raw path with a space in srcDir or
// targetDir would fall apart on the command line.
std::string q(const std::string& text) { return bourneString(text).text(); }

// Adds nothing to the fixture; it gives the tests below their suite name.
class Dispatcher : public DispatcherFixture {};

// One row: the fields to fill, a piece of the command line that must be
// sent, the result, and what must then hold.
struct Row {
    // The loop at the end of the next test fills a new operation from the row, runs it and
    // compares the outcome. Because all rows share one folder, their order is part of the test.
    const char* what;
    Op op;
    // The loop passes null for the Outcome, so a fill function must not use it.
    std::function<void(Outcome*, const Ref<TYRexecOperation>&)> fill;
    // Null means the loop makes no check of what was sent; such a row looks at out.sent in its own
    // check.
    const char* sent;
    RC result;
    // May be null when the result code and the sent piece say enough, as in the "group" row.
    std::function<void(const Outcome&, const Ref<TYRexecOperation>&)> check;
};

TEST_F(Dispatcher, EveryOpSendsItsTemplatesAndJudgesTheReply) {
    // Both shells get the full table, since templates that work in one may be parsed differently
    // by the other. A shell that is not installed is passed over on a developer's machine but
    // fails the test under CI.
    for (const char* shellName : {"dash", "bash"}) {
        const std::string shell = ShellPath(shellName);
        if (shell.empty()) {
            if (testsupport::RunningUnderCI()) ADD_FAILURE() << shellName << " is not installed";
            continue;
        }
        SCOPED_TRACE(shell);
        // The space in the folder name makes any path that is left unquoted split into two words.
        // The shell's name keeps the two passes apart, so the second does not find files of the
        // first.
        const std::string d = scratch + "/work " + shellName;
        std::filesystem::create_directories(d + "/sub");
        write(d + "/a b", "hello");
        // A name that a command would take for an option unless the template guards it, for
        // instance with "--".
        write(d + "/-c", "dash");
        // If this name were ever expanded by the shell, it would create a file called pwned. The
        // copy row and the end of the pass look for that file.
        write(d + "/$(touch pwned)", "x");
        write(d + "/one", "1");
        write(d + "/two", "2");
        write(d + "/three", "3");
        // If the carriage return became a line feed, the shell would see a second line beginning
        // with "rm y". The next file has the same name without the carriage return, to show that a
        // dropped character does not hit a neighbour either.
        write(d + "/x\rrm y", "with a CR");
        write(d + "/xrm y", "without");
        start(shell);
        auto dir = folder(d);
        ASSERT_TRUE(dir);
        // Looked up when a row's function runs and not when the table is built, so rows can name
        // files that earlier rows create, such as "renamed".
        auto rep = [&](const std::string& name) { return entry(dir, name); };
        // Sets the three source fields that the rows for a single item share: the file object, its
        // quoted folder and its name for the command line.
        auto inDir = [&](const Ref<TYRexecOperation>& o, const std::string& name) {
            o->srcRep(rep(name));
            o->srcDir(q(d));
            o->srcList(rep(name)->opfilename());
        };

        // Rows build on one another: "rename" turns "a b" into "renamed", which the group, owner
        // and duplicate rows use, and "renamed copy" later goes to the Trash. Moving, dropping or
        // reordering a row can break the ones after it.
        const std::vector<Row> rows = {
            {"permissions", Op::SetPermissions,
             [&](auto*, auto o) {
                 inDir(o, "a b");
                 o->perms(0600);
                 o->changedFlag(0);   // no mixed bits to keep
             },
             "chmod", RC::Done,
             [&](auto&, auto) {
                 struct stat st {};
                 // A failing ASSERT inside a check leaves that lambda alone; the loop goes on with
                 // the next row.
                 ASSERT_EQ(::stat((d + "/a b").c_str(), &st), 0);
                 // The mask drops the file type bits that stat keeps in the same field and leaves
                 // the nine permission bits, here 0600.
                 EXPECT_EQ(st.st_mode & 0777, 0600u);
             }},
            {"rename", Op::Rename,
             [&](auto*, auto o) {
                 inDir(o, "a b");
                 // A rename takes a bare new name. The move and copy rows below pass the full path
                 // of a folder in the same field.
                 o->targetDir(q("renamed"));
             },
             "mv --", RC::Done, [&](auto&, auto) { EXPECT_EQ(read(d + "/renamed"), "hello"); }},
            // A terminal on the host's side would turn the CR into a line
            // feed: the line is not sent, and no other file is touched.
            {"rename a name holding a CR", Op::Rename,
             [&](auto*, auto o) {
                 inDir(o, "x\rrm y");
                 o->targetDir(q("renamed-cr"));
             },
             nullptr, RC::Failed,
             [&](auto& out, auto o) {
                 EXPECT_TRUE(out.sent.empty()) << out.sent.front();
                 EXPECT_NE(o->errorString().find("holds a carriage return and cannot be sent to the host"),
                           std::string::npos)
                     << o->errorString();
                 EXPECT_EQ(read(d + "/x\rrm y"), "with a CR");
                 EXPECT_EQ(read(d + "/xrm y"), "without");
                 EXPECT_FALSE(exists(d + "/renamed-cr"));
             }},
            {"rename onto another file", Op::Rename,
             [&](auto*, auto o) {
                 // Needs "renamed" from the row before and "-c" still in place, so it has to stay
                 // ahead of the move row.
                 inDir(o, "renamed");
                 o->targetDir(q("-c"));
             },
             "mv --", RC::Failed,
             [&](auto& out, auto o) {
                 EXPECT_NE(out.text.find("File exists"), std::string::npos) << out.text;
                 EXPECT_EQ(out.text, o->errorString());
                 // The failure alone would not show that the target was spared; its old content
                 // does.
                 EXPECT_EQ(read(d + "/-c"), "dash");
             }},
            {"move", Op::Move,
             [&](auto*, auto o) {
                 inDir(o, "-c");
                 o->targetDir(q(d + "/sub"));
             },
             "mv --", RC::Done, [&](auto&, auto) { EXPECT_EQ(read(d + "/sub/-c"), "dash"); }},
            {"copy", Op::Copy,
             [&](auto*, auto o) {
                 // The name has to reach cp as plain characters. The checks look for the copy
                 // under the literal name and for pwned both in the work folder and in the home
                 // folder.
                 inDir(o, "$(touch pwned)");
                 o->targetDir(q(d + "/sub"));
             },
             "cp -Rp", RC::Done,
             [&](auto&, auto) {
                 EXPECT_TRUE(exists(d + "/sub/$(touch pwned)"));
                 EXPECT_FALSE(exists(d + "/pwned"));
                 EXPECT_FALSE(exists(scratch + "/home/pwned"));
             }},
            {"duplicate", Op::Duplicate,
             [&](auto*, auto o) {
                 inDir(o, "renamed");
                 // Uses cp -Rp like the copy row, but the target is a new name beside the source
                 // and not another folder.
                 o->targetDir(q("renamed copy"));
             },
             "cp -Rp", RC::Done, [&](auto&, auto) { EXPECT_EQ(read(d + "/renamed copy"), "hello"); }},
            {"new folder", Op::NewFolder,
             [&](auto*, auto o) {
                 // For new items the source is the folder that will hold them, and the target is
                 // the full path of the item to be made.
                 o->srcRep(dir);
                 o->targetDir(q(d + "/new folder"));
             },
             "mkdir", RC::Done,
             [&](auto&, auto) {
                 EXPECT_TRUE(std::filesystem::is_directory(d + "/new folder"));
                 // Asks the folder object and not the disk: the operation has to refresh dir
                 // itself, as nothing in this row reloads it.
                 EXPECT_TRUE(dir->fileWithName("new folder")) << "the folder was listed again";
             }},
            {"new file", Op::NewFile,
             [&](auto*, auto o) {
                 o->srcRep(dir);
                 o->targetDir(q(d + "/new file"));
             },
             ": >", RC::Done, [&](auto&, auto) { EXPECT_TRUE(std::filesystem::is_regular_file(d + "/new file")); }},
            {"group", Op::SetGroup,
             [&](auto*, auto o) {
                 inDir(o, "renamed");
                 // This row and the owner row expect success in handing a file to root, so the
                 // test has to run as a user who is allowed to do that.
                 o->groupName("root");
             },
             "chgrp", RC::Done, nullptr},
            {"unknown group", Op::SetGroup,
             [&](auto*, auto o) {
                 inDir(o, "renamed");
                 o->groupName("no such group");
             },
             "chgrp", RC::Failed, [&](auto& out, auto) { EXPECT_FALSE(out.text.empty()); }},
            {"owner", Op::SetOwner,
             [&](auto*, auto o) {
                 inDir(o, "renamed");
                 // The check afterwards reads the owner from the file object, so a successful
                 // chown has to show up in the model and not just on disk.
                 o->ownerName("root");
             },
             "chown", RC::Done, [&](auto&, auto) { EXPECT_EQ(rep("renamed")->fileOwner(), "root"); }},
            {"volume information", Op::MountPointInfo, [&](auto*, auto o) { o->srcDir(q(d)); }, "df -k", RC::Done,
             [&](auto& out, auto) {
                 // Guards the access to the first character. The cast to unsigned char is needed
                 // because isdigit is undefined for negative values, which a plain char can hold.
                 ASSERT_FALSE(out.text.empty());
                 EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(out.text[0]))) << out.text;
             }},
            {"size of a folder", Op::Size,
             [&](auto*, auto o) {
                 o->srcRep(dir);
                 o->srcDir(q(d));
             },
             "du -sk", RC::Done,
             [&](auto& out, auto) {
                 ASSERT_FALSE(out.text.empty());
                 EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(out.text[0]))) << out.text;
             }},
            {"size of nothing", Op::Size, [&](auto*, auto o) { o->srcDir(q(d + "/missing")); }, "du -sk", RC::Failed,
             [&](auto& out, auto) { EXPECT_NE(out.text.find("missing"), std::string::npos) << out.text; }},
            {"delete three", Op::Delete,
             [&](auto*, auto o) {
                 o->srcRep(
                     TYMultipleRep::newWithReps<TYRexecMultipleRep>({rep("one"), rep("two"), rep("three")}, site));
                 o->srcDir(q(d));
             },
             "rm -rf", RC::Done,
             [&](auto& out, auto) {
                 // Three selected items give three separate commands, so one item's failure can be
                 // told from the others'.
                 EXPECT_EQ(countContaining(out, "rm -rf"), 3u);
                 EXPECT_FALSE(exists(d + "/one") || exists(d + "/two") || exists(d + "/three"));
             }},
            {"move to the Trash", Op::MoveToTrash,
             [&](auto*, auto o) {
                 // Uses the file made by the "duplicate" row. The fixture's home folder lies under
                 // scratch, so the Trash of the real user is not touched.
                 o->srcRep(rep("renamed copy"));
                 o->srcDir(q(d));
             },
             "Trash", RC::Done,
             [&](auto&, auto) {
                 EXPECT_FALSE(exists(d + "/renamed copy"));
                 EXPECT_EQ(read(scratch + "/home/.local/share/Trash/files/renamed copy"), "hello");
             }},
            {"load the folder", Op::ListFolder,
             [&](auto*, auto o) {
                 o->srcRep(dir);
                 o->srcDir(q(d));
             },
             "ty-list", RC::Done,
             [&](auto& out, auto) { EXPECT_NE(out.text.find("begin"), std::string::npos) << out.text; }},
            {"an op without an entry", static_cast<Op>(7), [&](auto*, auto) {}, nullptr, RC::Failed,
             [&](auto& out, auto o) {
                 // For an op the dispatcher does not know, nothing goes to the host. The failure
                 // still carries a text, the same one in the outcome and in the operation, and
                 // leaves a line in the log.
                 EXPECT_TRUE(out.sent.empty());
                 EXPECT_FALSE(out.text.empty());
                 EXPECT_EQ(out.text, o->errorString());
                 EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [](const std::string& line) {
                     return line.find("Unknown operation!!!") != std::string::npos;
                 }));
             }},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            // A new operation per row, so no field set by an earlier row carries over into the
            // next.
            auto object = operation();
            row.fill(nullptr, object);
            const auto out = run(object, row.op);
            EXPECT_EQ(out.code, row.result) << object->errorString();
            if (row.sent) {
                EXPECT_TRUE(sentContaining(out, row.sent)) << "nothing sent holding " << row.sent;
            }
            if (row.check) row.check(out, object);
            // Holds for failed rows as well as for successful ones: an operation that kept its
            // session would take it away from later ones.
            EXPECT_FALSE(object->targetHandle()) << "the session went back to the pool";
        }
        // Looked at once more after the whole table, since any row that lists or names the
        // folder's files could have expanded the name.
        EXPECT_FALSE(exists(d + "/pwned"));
        // Ends this shell's pass before the loop calls start again with the next shell.
        site->unload();
    }
}

// "deletefile" prints "1" when it is done; nothing is success as well, and
// any other last line fails that item alone while the others still go.
TEST_F(Dispatcher, DeleteJudgesEachItemByItsLastLine) {
    auto bundled = platform::PropertyList::read(std::string(TY_SOURCE_DIR) + "/resources/tessaray/CommandTemplate.xml");
    ASSERT_TRUE(bundled);
    platform::Value all = *bundled;
    platform::Dictionary defaults = all["DEFAULT"].asDictionary();
    platform::Dictionary commands = defaults["Commands"].asDictionary();
    // Takes the bundled entry and replaces its command line alone, so the fields that decide how
    // the reply is judged stay as they are in the bundle.
    platform::Dictionary fields = commands["deletefile"].asDictionary();
    fields["command_format"] = platform::Value(
        std::string("ty_d=%@;ty_n=%@;case $ty_n in bad) echo 'rm: cannot remove bad: Device busy';; quiet) ;; "
                    "*) echo \"$ty_n\";echo 1;; esac"));
    commands["deletefile"] = platform::Value(fields);
    defaults["Commands"] = platform::Value(commands);
    all.set("DEFAULT", platform::Value(defaults));
    ASSERT_TRUE(platform::PropertyList::write(all, scratch + "/CommandTemplate.xml"));
    // Set before start, so the changed entry is in place when the site begins to run commands.
    TYFileSystemRep::commandTemplatesPath(scratch + "/CommandTemplate.xml");

    start();
    auto dir = folder(scratch);
    auto object = operation();
    // The failing item stands first, so the two commands after it show that the operation did not
    // stop there.
    object->srcRep(TYMultipleRep::newWithReps<TYRexecMultipleRep>(
        {entry(dir, "bad"), entry(dir, "one"), entry(dir, "quiet")}, site));
    object->srcDir(q(scratch));
    const auto out = run(object, Op::Delete);
    EXPECT_EQ(out.sent.size(), 3u) << "every item was tried";
    EXPECT_EQ(out.code, RC::Failed);
    const std::string errors = object->errorString();
    EXPECT_EQ(out.text, errors);
    // The message joins the item's full path and the shell's last line, which tells the user which
    // of several items failed and why.
    EXPECT_NE(errors.find("Failed to delete " + scratch + "/bad:\nrm: cannot remove bad: Device busy"),
              std::string::npos)
        << errors;
    // The slash ties the search to a path, so the items that succeeded must not be listed among
    // the failures.
    EXPECT_EQ(errors.find("/one"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("/quiet"), std::string::npos) << errors;

    // Without the failing item the same op succeeds and hands nothing back.
    auto clean = operation();
    clean->srcRep(TYMultipleRep::newWithReps<TYRexecMultipleRep>({entry(dir, "one"), entry(dir, "quiet")}, site));
    clean->srcDir(q(scratch));
    const auto fine = run(clean, Op::Delete);
    // Covers both forms of success together: "one" ends in 1 and "quiet" prints nothing.
    EXPECT_EQ(fine.code, RC::Done);
    EXPECT_TRUE(clean->errorString().empty());
}

// The expanding template is chosen by the name; a zip archive needs unzip on
// the host, and without it nothing is sent and the reason is given.
TEST_F(Dispatcher, DecompressPicksTheTemplateByName) {
    const std::string d = scratch + "/arch";
    std::filesystem::create_directories(d + "/payload");
    write(d + "/payload/inside", "data");
    // Prepares files on this machine directly, without the dispatcher. The path stands between
    // single quotes, so it must not hold one itself. A failed command ends the lambda and is
    // recorded with its line.
    auto sh = [&](const std::string& line) {
        ASSERT_EQ(std::system(("cd '" + d + "' && " + line).c_str()), 0) << line;
    };
    // Three kinds that differ in their ending: a tar, a gzipped tar, and a.gz, which is one
    // gzipped file and no tar at all. Taking ".gz" for ".tar.gz" or the reverse would therefore
    // fail on the content.
    sh("tar -cf a.tar payload && tar -cf - payload | gzip -c > a.tar.gz && printf plain | gzip -c > a.gz");
    // Python writes the zip, so the test needs no zip program to prepare its input.
    sh("python3 -c \"import zipfile; z=zipfile.ZipFile('a.zip','w'); z.writestr('zipped','z'); z.close()\"");
    // Removed once it is packed, so finding payload/inside later proves that the archive was
    // expanded.
    std::filesystem::remove_all(d + "/payload");
    start();
    auto dir = folder(d);
    // A row with a null sent expects refusal: then made is null too and error has to be set. In
    // the other rows sent and made have to be set, since the loop uses them without a test.
    struct Case {
        const char* name;
        bool unzip;
        const char* sent;    // a piece of the one command line sent; none: nothing sent
        const char* made;    // what is there afterwards
        const char* error;   // a piece of the error text
    };
    // The piece "Expanding failed" in the first row is looked for in the command line and not in
    // the output: the template for gzipped tars carries its own failure message.
    const Case cases[] = {
        {"a.tar.gz", true, "Expanding failed", "payload/inside", nullptr},
        {"a.tar", true, "-xf ./a.tar", "payload/inside", nullptr},
        {"a.gz", true, "gunzip ./a.gz", "a", nullptr},
        {"a.zip", true, "unzip -o -q ./a.zip", "zipped", nullptr},
        {"a.zip", false, nullptr, nullptr, "The unzip utility is not found on host 127.0.0.1, cannot unzip a.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.unzip ? "" : " without unzip"));
        // a.tar.gz and a.tar both produce payload/inside. Without this the second case would pass
        // on what the first one left behind.
        std::filesystem::remove_all(d + "/payload");
        // An empty path tells the site that the host has no unzip; the archive itself is the same
        // in both zip cases.
        site->unzipPath(c.unzip ? "unzip" : "");
        auto object = operation();
        object->srcRep(entry(dir, c.name));
        object->srcDir(q(d));
        const auto out = run(object, Op::Decompress);
        if (c.sent) {
            // ASSERT, because the next line reads the first element.
            ASSERT_EQ(out.sent.size(), 1u) << testing::PrintToString(out.sent);
            EXPECT_NE(out.sent[0].find(c.sent), std::string::npos) << out.sent[0];
            EXPECT_EQ(out.code, RC::Done) << object->errorString();
            EXPECT_TRUE(exists(d + "/" + c.made));
        } else {
            EXPECT_TRUE(out.sent.empty());
            EXPECT_EQ(out.code, RC::Failed);
            EXPECT_NE(out.text.find(c.error), std::string::npos) << out.text;
        }
    }
    // The loop checked that "a" exists; this checks that it holds the unpacked text.
    EXPECT_EQ(read(d + "/a"), "plain");
}

// Compressing names the archive by the compressor: ".tar.gz" for one whose
// path holds "zip", ".tar.Z" otherwise; a failed step fails the op.
TEST_F(Dispatcher, CompressNamesTheArchiveByTheCompressor) {
    const std::string d = scratch + "/pack";
    std::filesystem::create_directories(d);
    write(d + "/a.txt", "text");
    // A working compressor whose path does not hold "zip". It is gzip under another name, so the
    // archive's ending can follow from the path alone and not from what the program does.
    std::filesystem::create_symlink("/usr/bin/gzip", scratch + "/squash");
    start();
    auto dir = folder(d);
    // "gzip" holds "zip" and gives a.txt.tar.gz; scratch plus "/squash" does not and gives
    // a.txt.tar.Z. The whole path counts, so a scratch folder with "zip" in its name would upset
    // the second case.
    const std::pair<std::string, std::string> cases[] = {{"gzip", "a.txt.tar.gz"},
                                                         {scratch + "/squash", "a.txt.tar.Z"}};
    for (const auto& [compressor, archive] : cases) {
        SCOPED_TRACE(compressor);
        site->compressPath(compressor);
        auto object = operation();
        object->srcRep(entry(dir, "a.txt"));
        object->srcDir(q(d));
        const auto out = run(object, Op::Compress);
        EXPECT_EQ(out.code, RC::Done) << object->errorString();
        ASSERT_EQ(out.sent.size(), 1u);
        EXPECT_NE(out.sent[0].find(archive), std::string::npos) << out.sent[0];
        EXPECT_TRUE(exists(d + "/" + archive));
        EXPECT_TRUE(exists(d + "/a.txt")) << "kept without TYDeleteArchivesAfterExpanding";
    }
    // The source file is still there and readable, so the missing compressor is the one thing that
    // can fail this run.
    site->compressPath(scratch + "/no-such-compressor");
    auto object = operation();
    object->srcRep(entry(dir, "a.txt"));
    object->srcDir(q(d));
    const auto out = run(object, Op::Compress);
    EXPECT_EQ(out.code, RC::Failed);
    EXPECT_NE(out.text.find("Archiving failed"), std::string::npos) << out.text;
}

// Links made in the folder of their source get "linkto_" names, one command
// each; links into another folder are made by one command for all items.
TEST_F(Dispatcher, LinksIntoTheSameAndAnotherFolder) {
    const std::string d = scratch + "/links";
    std::filesystem::create_directories(d + "/other place");
    // One name with a space and one with a leading dash, so the link commands have to quote the
    // first and keep the second from being read as an option.
    write(d + "/a b", "A");
    write(d + "/-x", "X");
    start();
    auto dir = folder(d);
    auto other = folder(d + "/other place");
    auto items = std::vector<Ref<TYFileRep>>{entry(dir, "a b"), entry(dir, "-x")};
    auto selection = TYMultipleRep::newWithReps<TYRexecMultipleRep>(items, site);

    // Runs one link operation on the same two items, so the calls below differ in op and target
    // folder alone. The target is given twice, as a file object and as the quoted path of that
    // same object, and the two have to agree.
    auto link = [&](Op op, const Ref<TYFileRep>& target) {
        auto object = operation();
        object->srcRep(selection);
        object->srcDir(q(d));
        object->targetRep(target);
        object->targetDir(q(target->fullPath()));
        object->fileEnumerator(items);
        return run(object, op);
    };
    auto same = link(Op::DropLink, dir);
    EXPECT_EQ(same.code, RC::Done);
    // Source and target folder are the same, so the links need names of their own: "a b" becomes
    // "linkto_a b". That takes one ln per item.
    EXPECT_EQ(countContaining(same, "ln -s"), 2u);
    // Reads through the link, so it fails for a dangling link as well as for a missing one.
    EXPECT_EQ(read(d + "/linkto_a b"), "A");
    EXPECT_EQ(read(d + "/linkto_-x"), "X");

    auto elsewhere = link(Op::DropLink, other);
    EXPECT_EQ(elsewhere.code, RC::Done);
    // In another folder the links can keep the names of their sources, so a single ln takes both
    // items.
    EXPECT_EQ(countContaining(elsewhere, "ln -s"), 1u);
    EXPECT_EQ(read(d + "/other place/a b"), "A");
    EXPECT_EQ(read(d + "/other place/-x"), "X");

    // Removes the links and leaves their targets. If the names were still taken, the MenuLink run
    // below would fail for that reason.
    std::filesystem::remove(d + "/linkto_a b");
    std::filesystem::remove(d + "/linkto_-x");
    auto menu = link(Op::MenuLink, other);
    EXPECT_EQ(menu.code, RC::Done);
    // Although the target passed in is the other folder, MenuLink puts the links beside their
    // sources: two commands and "linkto_" names, as for a drop into the same folder.
    EXPECT_EQ(countContaining(menu, "ln -s"), 2u);
    // The link text is the full path of the source, not a relative name.
    EXPECT_EQ(std::filesystem::read_symlink(d + "/linkto_a b"), d + "/a b");

    // A second time the names are taken: the output fails the op.
    auto again = link(Op::DropLink, dir);
    EXPECT_EQ(again.code, RC::Failed);
    EXPECT_FALSE(again.text.empty());
}

// A cancelled size answers 4; the missing templates (an exception inside
// the dispatcher) fail the op with a text instead of passing for done.
TEST_F(Dispatcher, CancelAndInternalFailure) {
    start();
    auto cancelled = operation();
    cancelled->srcDir(q(scratch));
    // Stopped before the run begins, so the dispatcher has to notice the state by itself; the
    // folder is valid and would give a size otherwise.
    cancelled->connStatus(tessaray::TYConnStatus::Stopped);
    EXPECT_EQ(run(cancelled, Op::Size).code, RC::Cancelled);

    // Changed after start, so it is the operation's own template lookup that fails and not the
    // opening of the site.
    TYFileSystemRep::commandTemplatesPath(scratch + "/missing.xml");
    auto broken = operation();
    broken->srcDir(q(scratch));
    const auto out = run(broken, Op::Size);
    EXPECT_EQ(out.code, RC::Failed);
    // The exception's message has to come out as the operation's text, so the user learns the
    // reason.
    EXPECT_NE(out.text.find("Cannot find CommandTemplate.xml"), std::string::npos) << out.text;
}

// The scratch names: unique per object, the error file quoted in the site's
// scratch folder, and the local error file created only for the transfers
// that run a local compressor, and removed with the object.
TEST_F(Dispatcher, ScratchNamesAndTheLocalErrorFile) {
    start();
    // The space shows whether the path of the error file is quoted as a whole.
    site->tmpDir(scratch + "/tmp dir");
    // Static, so it holds for all operations until it is changed; the last line of the test sets
    // it back to empty for the tests that follow.
    TYRexecOperation::localTempDir(scratch);
    auto first = operation();
    auto second = operation();
    EXPECT_NE(first->identityNumber(), second->identityNumber());
    // The op has to be set before setupTempAndErrorFiles, because it decides whether a local error
    // file is made.
    first->op(Op::RemoteToLocal);
    EXPECT_EQ(first->setupTempAndErrorFiles(), 1);
    // With identity number 12 the name is TY__12TMP__TY.Z. Two operations running at once get
    // different names because their numbers differ.
    EXPECT_EQ(first->tmpFile(), "TY__" + std::to_string(first->identityNumber()) + "TMP__TY.Z");
    // The site's number comes first and the operation's second: site 3 and operation 12 give
    // TY__3_12_ERRORS. The quoting goes round the full path, folder included.
    EXPECT_EQ(first->targetErrorFile(), q(scratch + "/tmp dir/TY__" + std::to_string(site->uniqueNumber()) + "_" +
                                          std::to_string(first->identityNumber()) + "_ERRORS"));
    EXPECT_TRUE(first->localCompressErrorFile().empty()) << "a download runs no local compressor here";

    second->op(Op::LocalToRemote);
    EXPECT_EQ(second->setupTempAndErrorFiles(), 1);
    // A copy of the path, because the object that holds it is gone by the time the last check
    // needs it.
    const std::string local = second->localCompressErrorFile();
    EXPECT_EQ(local, scratch + "/TY__" + std::to_string(second->identityNumber()) + "COMPERROR");
    EXPECT_TRUE(std::filesystem::is_regular_file(local));
    // The file is not merely created but also kept open by the operation, ready to take the
    // compressor's messages.
    EXPECT_TRUE(second->compressErrorHandle());
    // Drops the reference held here; the file has to go with the object, without a call to clean
    // up.
    second.reset();
    EXPECT_FALSE(exists(local)) << "removed with the object";
    TYRexecOperation::localTempDir("");
}

// A folder reached through a link is listed from the link's own folder
// along the link text, and a folder that cannot be entered fails the load
// with the shell's complaint.
TEST_F(Dispatcher, AFolderIsListedThroughItsLink) {
    const std::string d = scratch + "/linked";
    std::filesystem::create_directories(d + "/real dir");
    write(d + "/real dir/inside", "x");
    // The link text is relative, so it leads to the right place only when followed from the folder
    // that holds the link.
    std::filesystem::create_directory_symlink("real dir", d + "/the link");
    start();
    auto dir = folder(d);
    // The type is given by hand and the link text is set on the next line, so the dispatcher gets
    // its path from the object.
    auto link = entry(dir, "the link", TYFileType::FolderLink);
    link->linkTo("real dir");
    auto object = operation();
    object->srcRep(link);
    object->srcDir(q(d + "/the link"));
    const auto out = run(object, Op::ListFolder);
    EXPECT_EQ(out.code, RC::Done) << object->errorString();
    // ASSERT, because the next three checks read elements 0 to 2.
    ASSERT_GE(out.sent.size(), 3u);
    EXPECT_NE(out.sent[0].find("ty_d=" + q(d) + ";"), std::string::npos) << out.sent[0];
    // The second change of folder uses the bare link text "real dir". It works because the command
    // before it has already entered the link's own folder; in the reverse order it would look in
    // the wrong place.
    EXPECT_NE(out.sent[1].find("ty_d=" + q("real dir") + ";"), std::string::npos) << out.sent[1];
    EXPECT_NE(out.sent[2].find("ty-list"), std::string::npos) << out.sent[2];
    EXPECT_NE(out.text.find("begin"), std::string::npos);

    auto missing = operation();
    // Typed as a plain folder and not created on disk, so the change of folder itself has to fail.
    missing->srcRep(entry(dir, "gone", TYFileType::Folder));
    missing->srcDir(q(d + "/gone"));
    const auto failed = run(missing, Op::ListFolder);
    EXPECT_EQ(failed.code, RC::Failed);
    // Going on after the failed change would list whatever folder the shell happened to be in and
    // show its files under the wrong name.
    EXPECT_EQ(countContaining(failed, "ty-list"), 0u) << "nothing is listed after a failed change of folder";
    EXPECT_NE(failed.text.find("gone"), std::string::npos) << failed.text;
}

}   // namespace
