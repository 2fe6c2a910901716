// The information window of local and remote items, the umask window and
// the permission boxes: texts, kinds, sizes, the key filter, local and
// remote size counts and permission changes (the remote ones through the
// scripted server), the five slots, and closing while a request runs.
#include "MainWindowTesting.h"

#include "brimfile/ui/CGetInfo.h"
#include "brimfile/ui/WindowOwner.h"
#include "brimfile/ui/CPermissions.h"
#include "brimfile/ui/CSetPermWnd.h"

#include "brimfile/engine/CMacFS.h"

#include "platform/core/FileManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Event.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "support/FtpTestServer.h"
#include "support/FtpTestSite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brimfile::test {

namespace {

namespace fs = std::filesystem;
using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;
using platform::ui::TextField;
using Result = TextField::KeyFilterResult;

// The four helpers reach controls through casts to the toolkit's classes, so the control passed in
// has to be of the fitting kind.
int State(ControlRef c) { return dynamic_cast<platform::ui::Button*>(c)->state(); }
void SetState(ControlRef c, int s) { dynamic_cast<platform::ui::Button*>(c)->setState(s); }
std::string FieldText(ControlRef c) { return dynamic_cast<platform::ui::Control*>(c)->stringValue(); }
// The text goes in past the key filter, which is how the tests bring a value such as "78" into a
// field that would refuse the 8 when typed.
void SetFieldText(ControlRef c, const std::string& t) { dynamic_cast<platform::ui::Control*>(c)->setStringValue(t); }

// The nine boxes as "rwx" letters, "-" for an unticked box.
std::string Boxes(CPermissions& p) {
    std::string out;
    // The boxes run in threes for owner, group and others, so i % 3 picks the letter. Box 6 is
    // read for others (6 % 3 = 0) and box 8 is execute for others (8 % 3 = 2).
    for (int i = 0; i < 9; ++i) out += State(p.Box(i)) ? "rwx"[i % 3] : '-';
    return out;
}

// lstat does not follow a link, so the mode is that of the named entry itself. The mask keeps the
// permission bits together with set-user-id, set-group-id and sticky. If the call fails, the
// failure is recorded and 0 returned.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Sets or clears the immutable flag; false where the file system or the
// rights do not allow it.
bool SetImmutable(const std::string& path, bool on) {
    // The flag is changed through an open descriptor, for which reading is enough. O_NONBLOCK
    // keeps the open from waiting if the path is a pipe.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // The flags are read first and one bit is changed, so the others of the file stay as they
        // were.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

void Send(CWindow& w, const char (&code)[5]) {
    CommandEvent e(CommandEventKind::Command, commandCode(code));
    w.HandleEvent(e);
}

TEST(InfoWindowHelpers, PermissionTextsAndSizeTexts) {
    struct Perm {
        const char* text;
        std::uint16_t mode;
    };
    // The first character is the type and is skipped, then each letter in its place sets a bit:
    // "-rwxr-x---" gives 7, 5, 0. Capitals count, and "e" counts in any place. "s" and "t" set no
    // execute bit, so "-rwsr-xr-t" gives 6, 5, 4. A short text leaves the missing places clear, so
    // "-rw-" is 0600 and "x" alone is 0.
    const Perm perms[] = {
        {"-rwxr-x---", 0750},
        {"drwxrwxrwx", 0777},
        {"-RWXr--r--", 0744},
        {"-rw-", 0600},
        {"-eeeeeeeee", 0777},
        {"-rwsr-xr-t", 0654},
        {"", 0},
        {"x", 0},
    };
    for (const Perm& p : perms) EXPECT_EQ(CGetInfo::GetPermCode(p.text), p.mode) << p.text;
    struct Size {
        std::uint64_t bytes;
        const char* text;
    };
    // Digits are grouped in threes from the right with a dot: 999 has none, 1000 has one, and
    // 1234567 becomes 1.234.567.
    const Size sizes[] = {{0, "0 B"},
                          {999, "999 B"},
                          {1000, "1.000 B"},
                          {1234567, "1.234.567 B"},
                          {123456789012ull, "123.456.789.012 B"}};
    for (const Size& s : sizes) EXPECT_EQ(CGetInfo::ConvertToStrSize(s.bytes), s.text);
}

// The three files below the folder add up to 1000000 + 234000 + 567 = 1234567 bytes, the length of
// file.txt as well. Several tests expect this sum, so the sizes must be changed together. The
// folder holds one sub-folder, the "1 folder" of the counting texts.
class InfoWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        std::signal(SIGPIPE, SIG_IGN);
        guard = std::make_unique<platform::ui::ModalScript>("Brim");
        tree = dir + "/tree";
        outside = dir + "/outside";
        fs::create_directories(tree + "/folder/sub");
        std::ofstream(tree + "/folder/one.bin") << std::string(1000000, 'a');
        std::ofstream(tree + "/folder/two.bin") << std::string(234000, 'b');
        std::ofstream(tree + "/folder/sub/three.bin") << std::string(567, 'c');
        std::ofstream(tree + "/file.txt") << std::string(1234567, 'f');
        fs::create_directories(outside);
        std::ofstream(outside + "/kept.txt") << "kept";
        // The target lies outside the tree, so a change that followed links would reach files that
        // do not belong to the folder.
        fs::create_directory_symlink(outside, tree + "/link");
        // The preference is stored before a test opens its main window, so the windows find it
        // from the start.
        platform::Dictionary p;
        p["ShowAlias"] = platform::Value(1);
        SetGroup("Prefs", p);
    }
    void TearDown() override {
        WindowOwner::Shared().DestroyAll();   // the information windows, then the main windows
        // An immutable file cannot be deleted, so the flag has to go before the temporary folder
        // is cleaned up.
        if (!immutable.empty()) SetImmutable(immutable, false);
        guard.reset();
        MainWindowTest::TearDown();
    }
    // A main window whose local pane shows the tree.
    CMainWindow* LocalWindow() {
        CMainWindow* w = NewWindow();
        w->SetLocalDir(FSSpec(tree));
        EXPECT_TRUE(w->RefreshFileBrowser());
        return w;
    }
    static DataBrowserItemID Row(CBrowser* b, const std::string& name) {
        for (DataBrowserItemID id : b->GetItems(false))
            if (b->GetTextItem(id, kPropName) == name) return id;
        ADD_FAILURE() << "no row " << name;
        return 0;
    }
    // An information window of the row, or null when Create refused it (destroyed then).
    CGetInfo* Open(CMainWindow* w, CBrowser* pane, const std::string& name, int serverType, CGetInfo::InfoSlots* slots,
                   const char* folder = nullptr) {
        // The window belongs to the owner before Create runs, so a refusal is undone by destroying
        // it there. Callers get null and hold nothing to release.
        auto* info = WindowOwner::Shared().Adopt(std::make_unique<CGetInfo>(w));
        // Without a folder given, a negative server type stands for a local item and takes the
        // tree, and the others take the main window's remote folder.
        std::string f = folder ? folder : (serverType < 0 ? tree : w->RemoteDir().UTF8());
        if (!info->Create(pane, Row(pane, name), f.c_str(), serverType, slots)) {
            WindowOwner::Shared().Destroy(info);
            return nullptr;
        }
        opened.push_back(info);
        return info;
    }
    // Runs the virtual clock until the condition holds.
    ::testing::AssertionResult Tick(const std::function<bool()>& done, const std::string& what) {
        return testsupport::waitFor(
            [&] {
                // The counting work goes on in real time while the window learns of it through a
                // timer on the virtual clock, so each poll moves that clock on by one interval.
                clock->advance(CGetInfo::kTimerInterval);
                return done();
            },
            what);
    }
    // ASSERT_TRUE leaves the function with a plain return, so this has to be a void function. A
    // failed picture does not stop the calling test.
    static void Snapshot(platform::ui::Window* window, const std::string& name) {
        fs::create_directories("brimfile-snapshots");
        std::string path = "brimfile-snapshots/" + name + ".png";
        ASSERT_TRUE(window->writePNG(path));
        EXPECT_GT(fs::file_size(path), 2000u) << path;
    }

    std::unique_ptr<platform::ui::ModalScript> guard;
    std::string tree, outside, immutable;
    // The windows are listed in the order they were opened. A closed one stays in the list as a
    // dangling pointer, so an entry may be used only while its window is known to be open.
    std::vector<CGetInfo*> opened;
    // The windows get the address of these slots, and TearDown destroys the windows before the
    // fixture and its slots go.
    CGetInfo::InfoSlots slots{};
};

TEST_F(InfoWindowTest, KeyFilterAndTypedDigits) {
    CMainWindow* w = LocalWindow();
    CGetInfo* info = Open(w, w->LocalBrowser(), "file.txt", -1, &slots);
    ASSERT_TRUE(info);
    CPermissions& perms = info->Permissions();
    auto* field = dynamic_cast<TextField*>(perms.Field());
    ASSERT_TRUE(field);
    field->setStringValue("");
    // Typing 7, 5, 5: each digit goes in, its key-up ticks the boxes.
    for (const char* digit : {"7", "5", "5"}) {
        ASSERT_EQ(CPermissions::ChmodFilter(*field, platform::ui::Event::key(platform::ui::EventType::KeyDown, digit)),
                  Result::Accept);
        // The filter judges the key but does not change the text, so the test puts the digit in
        // itself.
        field->setStringValue(field->stringValue() + digit);
        CommandEvent up(CommandEventKind::RawKeyUp);
        up.setCharacters(digit);
        // The handler updates the boxes and still reports the key as not handled, so others can
        // see it too.
        EXPECT_EQ(perms.KeyHandler(up), eventNotHandledErr);
    }
    EXPECT_EQ(field->stringValue(), "755");
    EXPECT_EQ(Boxes(perms), "rwxr-xr-x");
    // A key going up in the window reaches the handler while the field has the focus.
    field->setStringValue("640");
    // From here on the key goes the way a real one does, through the window, and reaches the
    // handler because the field has the focus. The text is set beforehand, as a digit is already
    // in the field when its key goes up.
    info->GetWindowRef()->makeFirstResponder(field);
    info->GetWindowRef()->sendEvent(
        platform::ui::Event::key(platform::ui::EventType::KeyUp, "0", 0, "0", false, info->GetWindowRef()));
    EXPECT_EQ(Boxes(perms), "rw-r-----");
    field->setStringValue("755");
    info->GetWindowRef()->sendEvent(
        platform::ui::Event::key(platform::ui::EventType::KeyUp, "5", 0, "5", false, info->GetWindowRef()));
    EXPECT_EQ(Boxes(perms), "rwxr-xr-x");
    struct Key {
        const char* what;
        const char* key;
        Result result;
    };
    // The field holds "755" and is full. A further valid digit is refused silently, characters
    // that are no octal digits are refused with a beep, and the editing and arrow keys pass even
    // now.
    const Key keys[] = {
        {"a fourth digit", "1", Result::Refuse}, {"8", "8", Result::RefuseWithBeep},
        {"9", "9", Result::RefuseWithBeep},      {"a letter", "a", Result::RefuseWithBeep},
        {"Backspace", "\x08", Result::Accept},   {"Delete", "\x7f", Result::Accept},
        {"left arrow", "\x1c", Result::Accept},  {"down arrow", "\x1f", Result::Accept},
    };
    for (const Key& k : keys)
        EXPECT_EQ(CPermissions::ChmodFilter(*field, platform::ui::Event::key(platform::ui::EventType::KeyDown, k.key)),
                  k.result)
            << k.what;
    // With the text selected a digit replaces it.
    field->setSelectedRange(0, 3);
    // The filter has to count the selected characters as going away: 3 - 3 + 1 leaves one digit.
    // The text itself stays "755" here.
    EXPECT_EQ(CPermissions::ChmodFilter(*field, platform::ui::Event::key(platform::ui::EventType::KeyDown, "6")),
              Result::Accept);
    // A clicked box rewrites the field; a pasted value out of range is refused with a message.
    SetState(perms.Box(8), 0);
    // This is the command of a clicked box. Box 8 is execute for others, worth 1, so 755 becomes
    // 754.
    Send(*info, "chmd");
    EXPECT_EQ(field->stringValue(), "754");
    // 9 is no octal digit, so the text cannot be turned into a mode. The boxes keep the last good
    // value, and the field and the boxes then differ until a valid text comes.
    field->setStringValue("79");
    guard->expect("Question").command(kCmdOK);
    CommandEvent up(CommandEventKind::RawKeyUp);
    up.setCharacters("9");
    perms.KeyHandler(up);
    EXPECT_EQ(Boxes(perms), "rwxr-xr--") << "the boxes stay";
    std::uint16_t mode = 0;
    // Reading the value reports the same text a second time, so another answer is needed.
    guard->expect("Question").command(kCmdOK);
    EXPECT_FALSE(perms.GetPermValue(mode));
    field->setStringValue("");
    // An empty field is not an error but means mode 0.
    EXPECT_TRUE(perms.GetPermValue(mode));
    EXPECT_EQ(mode, 0);
}

TEST_F(InfoWindowTest, UmaskWindow) {
    {
        CSetPermWnd perm;
        // The order is top, left, bottom, right. The centre is therefore (50 + 450) / 2 = 250
        // across and (100 + 500) / 2 = 300 down, with one unit allowed for rounding.
        Rect list{100, 50, 500, 450};
        ASSERT_TRUE(perm.Create(list, true, 022));
        // The second argument of Create selects which of the labels are seen: with true, view 3
        // shows and view 1 is hidden; with false, view 3 is hidden and view 2 shows.
        EXPECT_FALSE(perm.GetWindowRef()->contentView()->viewWithControlID("Brim", 3)->isHidden());
        EXPECT_TRUE(perm.GetWindowRef()->contentView()->viewWithControlID("Brim", 1)->isHidden());
        // Centred on the list.
        Rect b = perm.GetWindowBounds();
        EXPECT_NEAR((b.left + b.right) / 2, 250, 1);
        EXPECT_NEAR((b.top + b.bottom) / 2, 300, 1);
        // Ticked: granted (bit clear).
        EXPECT_EQ(Boxes(perm.Permissions()), "rwxr-xr-x");
        EXPECT_EQ(FieldText(perm.Permissions().Field()), "022");
        SetState(perm.Permissions().Box(6), 0);   // others read no longer granted
        // A umask names the bits that are taken away, so the boxes show its complement: 022 leaves
        // 755. Clearing read for others, worth 4, adds it to the mask, and 022 becomes 026.
        Send(perm, "chmd");
        EXPECT_EQ(FieldText(perm.Permissions().Field()), "026");
        Snapshot(perm.GetWindowRef(), "umask-window");
        platform::ui::ModalScript script("Brim");
        script.expect("Perm").command(kCmdOK);
        perm.RunModal();
        EXPECT_EQ(perm.Button(), 1);
        // The result is the bare octal number without the leading zero that the field shows.
        EXPECT_EQ(perm.fModeText.UTF8(), "26");
    }
    {
        CSetPermWnd perm;
        ASSERT_TRUE(perm.Create(Rect{0, 0, 400, 400}, false, 0));
        EXPECT_TRUE(perm.GetWindowRef()->contentView()->viewWithControlID("Brim", 3)->isHidden());
        EXPECT_FALSE(perm.GetWindowRef()->contentView()->viewWithControlID("Brim", 2)->isHidden());
        // A value out of range keeps the window open: OK is consumed.
        SetFieldText(perm.Permissions().Field(), "78");
        // The answer is queued before the command, since the message comes while OK is handled.
        guard->expect("Question").command(kCmdOK);
        Send(perm, "ok  ");
        EXPECT_TRUE(perm.fModeText.IsEmpty());
        // Button() does not report OK, which was 1 above, and the result text stays empty, so a
        // caller cannot take the bad value.
        EXPECT_EQ(perm.Button(), 2);
    }
}

TEST_F(InfoWindowTest, LocalKindsTextsAndLink) {
    // The flag needs a file system that supports it and the right to set it, so the test tries and
    // leaves the locked case out when it fails.
    const bool canLock = SetImmutable(tree + "/folder/one.bin", true);
    // The path is noted at once, so TearDown clears the flag even if an assertion ends the test
    // early.
    if (canLock) immutable = tree + "/folder/one.bin";
    // The link is made before the window lists the folder. The lock is on its target, so the kind
    // "LckFileLnk" shows that the window looked through the link.
    fs::create_symlink(tree + "/folder/one.bin", tree + "/lockedlink");
    CMainWindow* w = LocalWindow();
    struct Case {
        const char* name;
        const char* key;
        bool calcShown, recursiveShown;
    };
    // The count button and the recursive box belong to items with contents, so they show for the
    // folder and for the link to a folder, and are hidden for a file.
    std::vector<Case> cases = {
        {"file.txt", "File", false, false},
        {"folder", "Folder", true, true},
        {"link", "FolderLnk", true, true},
    };
    if (canLock)
        cases.push_back({"lockedlink", "LckFileLnk", false, false});
    else
        std::cout << "[ NOTE ] the immutable flag cannot be set here: the locked case is left out\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGetInfo* info = Open(w, w->LocalBrowser(), c.name, -1, &slots);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->KindKey(), c.key);
        // The key names the kind and the window shows its translation, so both are checked without
        // fixing the wording.
        EXPECT_EQ(info->Text(CGetInfo::kKind), platform::Bundle::main().localizedString(c.key));
        EXPECT_EQ(info->Text(CGetInfo::kName), c.name);
        EXPECT_EQ(!info->Control(CGetInfo::kCalcButton)->isHidden(), c.calcShown);
        EXPECT_EQ(!info->Control(CGetInfo::kRecursiveBox)->isHidden(), c.recursiveShown);
        EXPECT_FALSE(info->Registered()) << "local windows take no slot";
        EXPECT_FALSE(info->Text(CGetInfo::kDate).empty());
    }
    // A file: its size texts, its path, owner and mode.
    CGetInfo* file = Open(w, w->LocalBrowser(), "file.txt", -1, &slots);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Text(CGetInfo::kSize), "1.234.567 B (1.2 M)");
    EXPECT_EQ(file->Text(CGetInfo::kSizeDetail), "1.234.567 B of data, 0 B of resources");
    char path[1024];
    ASSERT_TRUE(CMacFS::MakePath(FSSpec(tree + "/file.txt"), path, sizeof path));
    EXPECT_EQ(file->Text(CGetInfo::kPath), YString(path).UTF8());
    // The test created the file itself, so its owner is the user running the test.
    EXPECT_EQ(file->Text(CGetInfo::kOwner), platform::FileManager::userName(::getuid()));
    EXPECT_EQ(file->Mode(), ModeOf(tree + "/file.txt"));
    Snapshot(file->GetWindowRef(), "information-window-local-file");
    // The link to the outside folder shows its target.
    CGetInfo* link = Open(w, w->LocalBrowser(), "link", -1, &slots);
    ASSERT_TRUE(link);
    // The temporary path may itself contain a link, so the resolved form is compared.
    EXPECT_EQ(link->ItemSpec().path, fs::canonical(outside).string());
    ASSERT_TRUE(CMacFS::MakePath(FSSpec(fs::canonical(outside).string()), path, sizeof path));
    EXPECT_EQ(link->Text(CGetInfo::kPath), YString(path).UTF8());
    // A volume of the volume list: no permission area.
    w->SetLocalDir(FSSpec::Special(FSSpec::kVolumeList));
    ASSERT_TRUE(w->RefreshFileBrowser());
    std::vector<DataBrowserItemID> volumes = w->LocalBrowser()->GetItems(false);
    ASSERT_FALSE(volumes.empty());
    // Opened without the helper Open(), which looks a row up by name and passes the tree as the
    // folder. Here the row is simply the first volume, whatever it is called.
    auto* volume = WindowOwner::Shared().Adopt(std::make_unique<CGetInfo>(w));
    ASSERT_TRUE(volume->Create(w->LocalBrowser(), volumes.front(), "", -1, &slots));
    opened.push_back(volume);
    // The rest of the key depends on the machine's volumes, so only this part is required.
    EXPECT_NE(volume->KindKey().find("Volume"), std::string::npos) << volume->KindKey();
    EXPECT_TRUE(volume->Control(CGetInfo::kLabel2)->isHidden());
    // With the permission area gone the window is lower, not just emptier.
    EXPECT_LT(volume->GetWindowRef()->contentRect().size.height, file->GetWindowRef()->contentRect().size.height);
}

TEST_F(InfoWindowTest, LocalSizeCountAndClosingWhileCounting) {
    CMainWindow* w = LocalWindow();
    CGetInfo* info = Open(w, w->LocalBrowser(), "folder", -1, &slots);
    ASSERT_TRUE(info);
    Send(*info, "calC");
    EXPECT_TRUE(info->Counting());
    // The button is off and the progress shows for as long as the count runs; both are checked the
    // other way round once it ends.
    EXPECT_FALSE(dynamic_cast<platform::ui::Control*>(info->Control(CGetInfo::kCalcButton))->isEnabled());
    EXPECT_FALSE(info->Control(CGetInfo::kSizeProgress)->isHidden());
    // A second request while counting does nothing.
    Send(*info, "calC");
    ASSERT_TRUE(Tick([&] { return !info->Counting(); }, "the local count"));
    // 1000000 + 234000 + 567 bytes. The counted folder itself is not included, so the one folder
    // is "sub".
    EXPECT_EQ(info->Text(CGetInfo::kSize), "1.234.567 B (1.2 M) of data");
    EXPECT_EQ(info->Text(CGetInfo::kSizeDetail), "3 files and 1 folder.");
    EXPECT_TRUE(info->Control(CGetInfo::kSizeProgress)->isHidden());
    EXPECT_TRUE(dynamic_cast<platform::ui::Control*>(info->Control(CGetInfo::kCalcButton))->isEnabled());
    EXPECT_TRUE(NothingOverlaps(*info->GetWindowRef())) << "the size shows beside the calculate button";
    // Closing while a count runs waits for the counter: nothing runs afterwards.
    Send(*info, "calC");
    // The second count must really be running, or closing would prove nothing about the counter.
    EXPECT_TRUE(info->Counting());
    Send(*info, "clos");
    RunPosted();   // the owner destroys the window after the event
    // The window is already destroyed here, so the pointer may no longer be used to reach it;
    // IsOpen is asked about it as a static function.
    EXPECT_FALSE(CGetInfo::IsOpen(info));
    clock->advance(5);   // no timer of the window is left to fire
}

TEST_F(InfoWindowTest, EscapeClosesTheWindow) {
    namespace ui = platform::ui;
    CMainWindow* w = LocalWindow();
    CGetInfo* info = Open(w, w->LocalBrowser(), "file.txt", -1, &slots);
    ASSERT_TRUE(info);
    // The window pointer is taken once and is dead after the last press, so nothing may use it
    // below that.
    ui::Window* win = info->GetWindowRef();
    // Sends the key through the window as a real press and then runs what was posted, because a
    // close takes effect after the event and not during it.
    auto press = [&](char32_t key, unsigned mods) {
        const std::string k = ui::utf8(key);
        win->sendEvent(ui::Event::key(ui::EventType::KeyDown, k, mods, k, false, win));
        RunPosted();
    };
    // Other keys, and Escape with a modifier, leave it open.
    press(U'x', 0);
    press(ui::keys::Escape, ui::ShiftKeyMask);
    EXPECT_TRUE(CGetInfo::IsOpen(info));
    press(ui::keys::Escape, 0);
    EXPECT_FALSE(CGetInfo::IsOpen(info));
}

TEST_F(InfoWindowTest, LocalPermissionChanges) {
    CMainWindow* w = LocalWindow();
    // A direct change of a file: the done text shows for two seconds.
    CGetInfo* file = Open(w, w->LocalBrowser(), "file.txt", -1, &slots);
    ASSERT_TRUE(file);
    SetFieldText(file->Permissions().Field(), "640");
    // A change without the recursive box is finished when the command returns, so the mode can be
    // read from the disk at once.
    Send(*file, "chmo");
    EXPECT_EQ(ModeOf(tree + "/file.txt"), 0640u);
    EXPECT_FALSE(file->Control(CGetInfo::kDoneText)->isHidden());
    // Goes just beyond the delay, so the timer that hides the text has surely fired.
    clock->advance(CGetInfo::kOkDelay + 0.1);
    EXPECT_TRUE(file->Control(CGetInfo::kDoneText)->isHidden());
    // The item is gone: "PermErr4".
    fs::remove(tree + "/file.txt");
    // Queued before the command, because the message comes while the change is tried and has to
    // find its answer.
    guard->expect("Question").command(kCmdOK);
    Send(*file, "chmo");
    EXPECT_EQ(guard->remaining(), 0);
    // A recursive change of a folder: its items, and the folder itself.
    CGetInfo* folder = Open(w, w->LocalBrowser(), "folder", -1, &slots);
    ASSERT_TRUE(folder);
    SetFieldText(folder->Permissions().Field(), "750");
    SetState(folder->Control(CGetInfo::kRecursiveBox), 1);
    Send(*folder, "chmo");
    // The recursive change runs in the background and reports through the timer. The button is off
    // meanwhile so that a second change cannot start.
    EXPECT_TRUE(folder->SettingPerm());
    EXPECT_FALSE(dynamic_cast<platform::ui::Control*>(folder->Control(CGetInfo::kApplyButton))->isEnabled());
    ASSERT_TRUE(Tick([&] { return !folder->SettingPerm(); }, "the recursive change"));
    // The files get the same mode as the folders, execute bits included, and the starting folder
    // is changed too.
    for (const char* p : {"/folder", "/folder/one.bin", "/folder/sub", "/folder/sub/three.bin"})
        EXPECT_EQ(ModeOf(tree + p), 0750u) << p;
    EXPECT_EQ(folder->Mode(), 0750);
    EXPECT_FALSE(folder->Control(CGetInfo::kDoneText)->isHidden());
    EXPECT_TRUE(dynamic_cast<platform::ui::Control*>(folder->Control(CGetInfo::kApplyButton))->isEnabled());
    // Without the box only the folder changes.
    SetFieldText(folder->Permissions().Field(), "700");
    SetState(folder->Control(CGetInfo::kRecursiveBox), 0);
    Send(*folder, "chmo");
    EXPECT_EQ(ModeOf(tree + "/folder"), 0700u);
    // The sub-folder keeps the mode of the recursive change before, which shows that the walk did
    // not run again.
    EXPECT_EQ(ModeOf(tree + "/folder/sub"), 0750u);
    // The link target outside the tree was never touched by the walk.
    EXPECT_EQ(fs::exists(outside + "/kept.txt"), true);
}

TEST_F(InfoWindowTest, RemoteKindsAndFiveSlots) {
    CMainWindow* w = NewWindow();
    CBrowser* pane = w->RemoteBrowser();
    // The pane gets plain pointers to these entries, so the list must live until the rows are
    // removed at the end of the test. The main window itself stays open longer, until TearDown.
    CFileInfoList entries;
    // A fixed time makes the pictures and texts of this test independent of the day it runs.
    UTCDateTime when = CMacFS::UTCFromUnixTime(1700000000);
    entries.Add(std::make_shared<FileInfoClass>("file", 1234567, 0, &when, "alice", "staff", "-rwxr-x---"));
    entries.Add(std::make_shared<FileInfoClass>("dir", 0, kAttrFolder, &when, "bob", "users", "drwxr-xr-x"));
    entries.Add(std::make_shared<FileInfoClass>("vol", 0, kAttrFolder | kAttrVolume, &when));
    entries.Add(std::make_shared<FileInfoClass>("ln", 0, kAttrFolder | kAttrLink, &when));
    FileInfoRef e;
    for (int i = 0; entries.Get(e, i);) pane->AddRow(e.get());
    pane->AssignRows(false, nullptr);
    struct Case {
        const char* name;
        const char* key;
        int serverType;
        const char* folder;
        const char* path;
    };
    // The kind key is put together from the attributes, for example folder and volume to
    // "FileVolumeFolder". The path joins folder and name with one separator: "/pub" gets a slash,
    // "/pub/" and "/" no second one, and server type 2 joins with a backslash.
    const Case cases[] = {
        {"file", "File", 1, "/pub", "/pub/file"},
        {"dir", "FileFolder", 1, "/pub/", "/pub/dir"},
        {"vol", "FileVolumeFolder", 2, "C:\\data", "C:\\data\\vol"},
        {"ln", "FileFolderLnk", 1, "/", "/ln"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGetInfo* info = Open(w, pane, c.name, c.serverType, &slots, c.folder);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->KindKey(), c.key);
        EXPECT_EQ(info->Text(CGetInfo::kPath), c.path);
    }
    // The first case opened the file, so it is the first entry.
    CGetInfo* file = opened[0];
    EXPECT_EQ(file->Text(CGetInfo::kSize), "1.234.567 B (1.2 M)");
    EXPECT_EQ(file->Text(CGetInfo::kOwner), "alice");
    // Comes from the permission text "-rwxr-x---" of the entry, with no request to a server.
    EXPECT_EQ(file->Mode(), 0750);
    EXPECT_EQ(Boxes(file->Permissions()), "rwxr-x---");
    EXPECT_EQ(FieldText(file->Permissions().Field()), "750");
    EXPECT_TRUE(file->Control(CGetInfo::kCalcButton)->isHidden());
    EXPECT_FALSE(file->Registered());
    // The folders took three slots; two more fit, the sixth is refused.
    EXPECT_EQ(std::count(slots.begin(), slots.end(), nullptr), 2);
    // Of the five slots three are taken by the folder, the volume and the link, and the file took
    // none, so these two fill the array.
    ASSERT_TRUE(Open(w, pane, "dir", 1, &slots, "/"));
    CGetInfo* fifth = Open(w, pane, "dir", 1, &slots, "/");
    ASSERT_TRUE(fifth);
    // With no slot free Create refuses, and the helper has already destroyed the window when it
    // returns null.
    EXPECT_EQ(Open(w, pane, "dir", 1, &slots, "/"), nullptr);
    EXPECT_TRUE(Open(w, pane, "file", 1, &slots, "/")) << "a file takes no slot";
    // Closing one frees its slot for the next.
    Send(*fifth, "clos");
    RunPosted();   // the owner destroys the window after the event
    // Four folder windows remain in the five slots.
    EXPECT_EQ(std::count(slots.begin(), slots.end(), nullptr), 1);
    CGetInfo* again = Open(w, pane, "dir", 1, &slots, "/");
    ASSERT_TRUE(again);
    Snapshot(again->GetWindowRef(), "information-window-remote-folder");
    // The connection ends: no more counting in the registered windows.
    again->DisableSizeCount();
    // The window gives up its slot and its count button goes off, though the window itself stays
    // open.
    EXPECT_FALSE(again->Registered());
    EXPECT_FALSE(dynamic_cast<platform::ui::Control*>(again->Control(CGetInfo::kCalcButton))->isEnabled());
    // The rows point into the local list above, which ends with this function, while the pane
    // lives on.
    pane->RemoveAllRows();
}

TEST_F(InfoWindowTest, MainWindowClosedFirst) {
    CMainWindow* w = NewWindow();
    CBrowser* pane = w->RemoteBrowser();
    UTCDateTime when;
    // These two records are on the stack and the rows point to them, so the rows are removed
    // before the pane is destroyed and before the records end.
    FileInfoClass dir("dir", 0, kAttrFolder, &when), file("f", 10, 0, &when);
    pane->AddRow(&dir);
    pane->AddRow(&file);
    pane->AssignRows(false, nullptr);
    CGetInfo* folder = Open(w, pane, "dir", 1, &slots, "/");
    CGetInfo* single = Open(w, pane, "f", 1, &slots, "/");
    ASSERT_TRUE(folder && single);
    // The main window goes (it stops the counting of its slots' windows).
    folder->DisableSizeCount();
    // Has to come before the window is destroyed, since the pane cannot be reached through this
    // pointer afterwards.
    pane->RemoveAllRows();
    WindowOwner::Shared().Destroy(w);
    // The windows left open ask nothing of it and close cleanly.
    Send(*folder, "calC");
    Send(*single, "chmo");
    // Neither command may start anything: the main window that would run them is gone. No answer
    // is queued for a question either.
    EXPECT_FALSE(folder->RemoteBusy());
    EXPECT_FALSE(single->RemoteBusy());
    Send(*folder, "clos");
    RunPosted();   // the owner destroys the window after the event
    Send(*single, "clos");
    RunPosted();   // the owner destroys the window after the event
    EXPECT_FALSE(CGetInfo::IsOpen(folder) || CGetInfo::IsOpen(single));
}

TEST_F(InfoWindowTest, RemoteSizeAndPermissionsThroughTheServer) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    // The same sizes and the same shape as the local folder, so the remote count has to give the
    // same texts as the local one.
    fs::create_directories(server->Root() + "/dir/inner");
    std::ofstream(server->Root() + "/dir/a.bin") << std::string(1000000, 'a');
    std::ofstream(server->Root() + "/dir/b.bin") << std::string(234000, 'b');
    std::ofstream(server->Root() + "/dir/inner/c.bin") << std::string(567, 'c');
    CServerInfo site = Site(*server);
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(w);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    CGetInfo* info = Open(w, w->RemoteBrowser(), "dir", 1, &slots);
    ASSERT_TRUE(info);
    // After the log-in the main window is in "/", which the helper passes on as the folder of the
    // item.
    EXPECT_EQ(info->FolderPath().UTF8(), "/");
    EXPECT_TRUE(NothingOverlaps(*info->GetWindowRef()));

    Send(*info, "calC");
    EXPECT_TRUE(info->RemoteBusy());
    // The count is a command of the main window, which runs one at a time, so the button for
    // permissions is off too until it ends.
    EXPECT_EQ(w->RunningCommand(), cmdSIZE);
    EXPECT_FALSE(dynamic_cast<platform::ui::Control*>(info->Control(CGetInfo::kApplyButton))->isEnabled());
    ASSERT_TRUE(RunUntilIdle(w, "the size command"));
    EXPECT_FALSE(info->RemoteBusy());
    EXPECT_EQ(info->Text(CGetInfo::kSize), "1.234.567 B (1.2 M) of data");
    EXPECT_EQ(info->Text(CGetInfo::kSizeDetail), "3 files and 1 folder.");
    EXPECT_TRUE(NothingOverlaps(*info->GetWindowRef())) << "the size shows beside the calculate button";

    struct Case {
        bool recursive;
        const char* mode;
        std::vector<std::string> lines;
    };
    // The recursive change names the folder by its full path and the items below by name alone, as
    // they are sent from within their folder. The second case uses another mode, so its lines
    // cannot be confused with those of the first in the server's record. The order of the lines is
    // not checked.
    const Case cases[] = {
        {false, "750", {"SITE CHMOD 750 /dir"}},
        {true, "700", {"SITE CHMOD 700 /dir", "SITE CHMOD 700 a.bin", "SITE CHMOD 700 inner", "SITE CHMOD 700 c.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recursive ? "Y" : "N");
        SetFieldText(info->Permissions().Field(), c.mode);
        SetState(info->Control(CGetInfo::kRecursiveBox), c.recursive ? 1 : 0);
        Send(*info, "chmo");
        EXPECT_EQ(w->RunningCommand(), cmdPERM);
        EXPECT_TRUE(info->RemoteBusy());
        // A second change while one runs is not started.
        Send(*info, "chmo");
        // The duplicate request sent just before must leave no trace, which the count of exactly
        // one for each line shows.
        ASSERT_TRUE(RunUntilIdle(w, "the permission change"));
        EXPECT_FALSE(info->RemoteBusy());
        // Each command once, word for word.
        const std::vector<std::string> received = server->ReceivedCommands();
        for (const std::string& line : c.lines)
            EXPECT_EQ(std::count(received.begin(), received.end(), line), 1) << line;
        // The field's text is octal, so it is converted with base 8: "750" becomes 0750.
        EXPECT_EQ(info->Mode(), std::stoi(c.mode, nullptr, 8));
        EXPECT_TRUE(dynamic_cast<platform::ui::Control*>(info->Control(CGetInfo::kApplyButton))->isEnabled());
    }
    // Reads the deepest file from the disk, so the change really took effect and was not merely
    // sent.
    EXPECT_EQ(ModeOf(server->Root() + "/dir/inner/c.bin"), 0700u);
}

TEST_F(InfoWindowTest, RemoteFailureAndClosingDuringARequest) {
    REQUIRE_SCRIPTED();
    // SITE CHMOD refused; CWD held back, so a size request waits.
    auto server = Scripted(R"("replies": {"SITE": "550 Not allowed.", "CWD": null})");
    ASSERT_TRUE(server);
    fs::create_directories(server->Root() + "/dir");
    CServerInfo site = Site(*server);
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(w);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    CGetInfo* info = Open(w, w->RemoteBrowser(), "dir", 1, &slots);
    ASSERT_TRUE(info);
    // The mode from the listing is kept, because the refused change has to bring the window back
    // to it.
    const std::uint16_t shown = info->Mode();
    SetFieldText(info->Permissions().Field(), "700");
    Send(*info, "chmo");
    // The reply is worked on while the main window runs below, so queuing the answer after sending
    // the command is early enough.
    guard->expect("Question").command(kCmdOK);   // the server refused: "PermErr"
    ASSERT_TRUE(RunUntilIdle(w, "the refused change"));
    EXPECT_EQ(guard->remaining(), 0);
    EXPECT_EQ(info->Mode(), shown);
    char text[8];
    // Three octal digits with leading zeros, as the field shows them. A 16-bit value needs at most
    // six, so the buffer is large enough.
    std::snprintf(text, sizeof text, "%03o", shown);
    EXPECT_EQ(FieldText(info->Permissions().Field()), text) << "the field shows the mode again";

    // Closing during the size request stops the window's command.
    Send(*info, "calC");
    ASSERT_EQ(w->RunningCommand(), cmdSIZE);
    // Waits until the server has received the change of folder, so the command is surely under way
    // and stuck on the reply that is held back. The command may name the folder either way.
    ASSERT_TRUE(testsupport::waitFor([&] { return Count(*server, "CWD /dir") + Count(*server, "CWD dir") >= 1; },
                                     "the size command's CWD"));
    // No answer is queued here: unlike the find window, this one closes during its request without
    // a question.
    Send(*info, "clos");
    RunPosted();   // the owner destroys the window after the event
    EXPECT_FALSE(CGetInfo::IsOpen(info));
    // The stopped request must not keep its slot, or later folder windows would find one fewer.
    EXPECT_TRUE(std::none_of(slots.begin(), slots.end(), [](CGetInfo* s) { return s != nullptr; }));
    EXPECT_TRUE(w->FtpClient().Aborting() || w->RunningCommand() == cmdNONE);
    // The main window has to become idle again although the held reply never came.
    ASSERT_TRUE(RunUntilIdle(w, "the stopped size command"));
}

}   // namespace

}   // namespace brimfile::test
