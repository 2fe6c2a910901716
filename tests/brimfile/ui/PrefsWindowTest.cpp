// The preferences window: its controls from the stored group, the key
// filter, the dependent controls, the fonts, OK with its changed markers,
// the default fonts kept after Cancel, and the main windows taking over the
// changes.
#include "MainWindowTesting.h"

#include "brimfile/ui/CPrefsWnd.h"

#include "platform/ui/Button.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/Event.h"
#include "platform/ui/FontFamilies.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace brimfile::test {

namespace {

namespace fs = std::filesystem;
using platform::ui::TextField;
using Result = TextField::KeyFilterResult;

class PrefsWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        guard = std::make_unique<platform::ui::ModalScript>("Brim");
    }
    void TearDown() override {
        guard.reset();
        MainWindowTest::TearDown();
    }
    static void Send(CPrefsWnd& w, const char (&code)[5]) {
        platform::ui::CommandEvent e(platform::ui::CommandEventKind::Command, commandCode(code));
        w.HandleEvent(e);
    }
    static platform::ui::Button* Box(CPrefsWnd& w, std::int32_t id) {
        return dynamic_cast<platform::ui::Button*>(w.Control(id));
    }
    static platform::ui::PopUpButton* Popup(CPrefsWnd& w, std::int32_t id) {
        return dynamic_cast<platform::ui::PopUpButton*>(w.Control(id));
    }
    static TextField* Field(CPrefsWnd& w, std::int32_t id) { return dynamic_cast<TextField*>(w.Control(id)); }
    static bool Enabled(CPrefsWnd& w, std::int32_t id) {
        return dynamic_cast<platform::ui::Control*>(w.Control(id))->isEnabled();
    }
    // Clicks a check box: its state flips and its command (if any) is sent.
    static void Click(CPrefsWnd& w, std::int32_t id, const char (&code)[5]) {
        Box(w, id)->setState(Box(w, id)->state() ? 0 : 1);
        Send(w, code);
    }
    static Result Type(TextField& field, const char* key) {
        return field.keyFilter()(platform::ui::Event::key(platform::ui::EventType::KeyDown, key));
    }

    std::unique_ptr<platform::ui::ModalScript> guard;
};

TEST_F(PrefsWindowTest, BuildsFromTheStoredGroup) {
    platform::Dictionary p;
    p["ColDate"] = platform::Value(0);
    p["SetBin"] = platform::Value(1);
    p["BinCre"] = platform::Value(static_cast<std::int64_t>(commandCode("ABCD")));
    p["WheelScroll"] = platform::Value(-20);
    p["StartMode"] = platform::Value(3);
    SetGroup("Prefs", p);
    PrefsSettings settings = PrefsSettings::Load();
    CPrefsWnd prefs(settings);
    ASSERT_TRUE(prefs.Create());
    EXPECT_EQ(prefs.CurrentTab(), 1);
    EXPECT_FALSE(prefs.Control(CPrefsWnd::kFirstPane)->isHidden());
    EXPECT_TRUE(prefs.Control(CPrefsWnd::kFirstPane + 2)->isHidden());
    EXPECT_EQ(prefs.GetWindowRef()->title(), "Brimfile Preferences");
    // The date boxes follow "ColDate"; the code fields follow their boxes.
    for (std::int32_t id : {CPrefsWnd::kColDDate, CPrefsWnd::kColDTime, CPrefsWnd::kTimeSec})
        EXPECT_FALSE(Enabled(prefs, id)) << id;
    EXPECT_TRUE(Enabled(prefs, CPrefsWnd::kBinCre));
    EXPECT_EQ(Field(prefs, CPrefsWnd::kBinCre)->stringValue(), "ABCD");
    EXPECT_EQ(Field(prefs, CPrefsWnd::kTxtTyp)->stringValue(), "TEXT");
    EXPECT_EQ(Field(prefs, CPrefsWnd::kWheelScroll)->stringValue(), "-20");
    // The transfer-mode pop-up of menu 128 sits in the last pane.
    ASSERT_NE(prefs.ModePopup(), nullptr);
    EXPECT_EQ(prefs.ModePopup()->value(), 3);
    EXPECT_EQ(prefs.ModePopup()->superview(), prefs.Control(CPrefsWnd::kFirstPane + 3));
    // The sample lists the mounted volumes.
    ASSERT_NE(prefs.SampleList(), nullptr);
    EXPECT_FALSE(prefs.SampleList()->GetItems(false).empty());

    // The tabs show one pane at a time; a fifth tab does not exist to choose.
    auto* tabs = dynamic_cast<platform::ui::TabView*>(prefs.Control(CPrefsWnd::kTabs));
    ASSERT_NE(tabs, nullptr);
    tabs->selectTabViewItemAtIndex(2);
    EXPECT_EQ(prefs.CurrentTab(), 3);
    for (int i = 0; i < CPrefsWnd::kPaneCount; ++i)
        EXPECT_EQ(prefs.Control(CPrefsWnd::kFirstPane + i)->isHidden(), i != 2) << i;

    // Checking the date column enables its boxes; the time box its seconds.
    Click(prefs, CPrefsWnd::kColDate, "sfdt");
    EXPECT_TRUE(Enabled(prefs, CPrefsWnd::kColDDate));
    EXPECT_TRUE(Enabled(prefs, CPrefsWnd::kTimeSec));
    Click(prefs, CPrefsWnd::kColDTime, "dat2");
    EXPECT_EQ(Enabled(prefs, CPrefsWnd::kTimeSec), Box(prefs, CPrefsWnd::kColDTime)->state() == 1);
    Click(prefs, CPrefsWnd::kSetBin, "setB");
    EXPECT_FALSE(Enabled(prefs, CPrefsWnd::kBinCre));
    EXPECT_FALSE(Enabled(prefs, CPrefsWnd::kBinTyp));
    Send(prefs, "not!");
}

TEST_F(PrefsWindowTest, OkMarksOnlyTheChangedValues) {
    PrefsSettings settings = PrefsSettings::Load();
    CPrefsWnd prefs(settings);
    ASSERT_TRUE(prefs.Create());
    // Only the date boxes change: date off, time on.
    Box(prefs, CPrefsWnd::kColDDate)->setState(0);
    Box(prefs, CPrefsWnd::kColDTime)->setState(1);
    Send(prefs, "ok  ");
    EXPECT_EQ(prefs.Button(), 1);
    EXPECT_TRUE(PrefsSettings::HasValueChanged(settings.fColDDate));
    EXPECT_TRUE(PrefsSettings::HasValueChanged(settings.fColDTime));
    EXPECT_FALSE(PrefsSettings::IsValueSet(settings.fColDDate));
    EXPECT_TRUE(PrefsSettings::IsValueSet(settings.fColDTime));
    for (std::int16_t v :
         {settings.fShowAlias, settings.fShowPer, settings.fConvPercent, settings.fShowLocal, settings.fTimeSec,
          settings.fShowHidden, settings.fReverseBrow, settings.fColSize, settings.fColDate})
        EXPECT_FALSE(PrefsSettings::HasValueChanged(v));
    // The window's objects are released; a second release does nothing.
    EXPECT_EQ(prefs.SampleList(), nullptr);
    prefs.Dispose();
}

TEST_F(PrefsWindowTest, WheelStepAndCodes) {
    struct Case {
        const char* text;
        std::int16_t stored;
    };
    // Texts longer than the filter lets through arrive by pasting.
    const Case cases[] = {{"1000", 999}, {"-100", -99}, {"", 0}, {"75", 75}, {"-5", -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PrefsSettings settings = PrefsSettings::Load();
        CPrefsWnd prefs(settings);
        ASSERT_TRUE(prefs.Create());
        Field(prefs, CPrefsWnd::kWheelScroll)->setStringValue(c.text);
        Field(prefs, CPrefsWnd::kTxtCre)->setStringValue("R*");
        Send(prefs, "ok  ");
        EXPECT_EQ(settings.fWheelScroll, c.stored);
        // Missing characters of a code are zero bytes.
        EXPECT_EQ(static_cast<std::uint32_t>(settings.fTxtCre), 0x522A0000u);
        settings.Save();
    }
    // Stored without the sign's marker bit, a negative step loads back as it was.
    EXPECT_EQ(PrefsSettings::Load().fWheelScroll, -5);
}

TEST_F(PrefsWindowTest, KeyFilterOfTheCodeAndWheelFields) {
    PrefsSettings settings = PrefsSettings::Load();
    CPrefsWnd prefs(settings);
    ASSERT_TRUE(prefs.Create());
    TextField* code = Field(prefs, CPrefsWnd::kBinTyp);
    TextField* wheel = Field(prefs, CPrefsWnd::kWheelScroll);
    ASSERT_TRUE(code && wheel && code->keyFilter() && wheel->keyFilter());
    // A fifth character is refused silently, unless it replaces a selection.
    code->setStringValue("TEXT");
    code->setSelectedRange(4, 4);
    EXPECT_EQ(Type(*code, "X"), Result::Refuse);
    code->setSelectedRange(0, 4);
    EXPECT_EQ(Type(*code, "X"), Result::Accept);
    code->setStringValue("TEX");
    code->setSelectedRange(3, 3);
    EXPECT_EQ(Type(*code, " "), Result::Accept);
    EXPECT_EQ(Type(*code, "\xC3\xA9"), Result::RefuseWithBeep);   // outside 32 to 126
    // The wheel field takes digits and "-" only, three of them.
    wheel->setStringValue("12");
    wheel->setSelectedRange(2, 2);
    EXPECT_EQ(Type(*wheel, "x"), Result::RefuseWithBeep);
    EXPECT_EQ(Type(*wheel, "3"), Result::Accept);
    wheel->setStringValue("123");
    wheel->setSelectedRange(3, 3);
    EXPECT_EQ(Type(*wheel, "4"), Result::Refuse);
    // Backspace, forward delete and the arrows always pass.
    for (const char* k : {"\x08", "\x7f", "\x1c", "\x1d", "\x1e", "\x1f"}) {
        EXPECT_EQ(Type(*wheel, k), Result::Accept);
        EXPECT_EQ(Type(*code, k), Result::Accept);
    }
    Send(prefs, "not!");
    // Released with the window: the fields keep no filter.
    EXPECT_FALSE(code->keyFilter());
}

TEST_F(PrefsWindowTest, ReverseStaysDisabledWhenTheLocalPaneWasHidden) {
    struct Case {
        int showLocal;
        bool enabledAfterTwoClicks;
    };
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.showLocal);
        platform::Dictionary p;
        p["ShowLocal"] = platform::Value(c.showLocal);
        SetGroup("Prefs", p);
        PrefsSettings settings = PrefsSettings::Load();
        CPrefsWnd prefs(settings);
        ASSERT_TRUE(prefs.Create());
        EXPECT_EQ(prefs.LocalWasHidden(), c.showLocal == 0);
        EXPECT_EQ(Enabled(prefs, CPrefsWnd::kReverseBrow), c.showLocal == 1);
        Click(prefs, CPrefsWnd::kShowLocal, "shlo");
        EXPECT_FALSE(Enabled(prefs, CPrefsWnd::kReverseBrow));
        Click(prefs, CPrefsWnd::kShowLocal, "shlo");
        EXPECT_EQ(Enabled(prefs, CPrefsWnd::kReverseBrow), c.enabledAfterTwoClicks);
        // Clicking "ReverseBrow" disables and enables "ShowLocal" in turn.
        if (c.showLocal == 1) {
            Click(prefs, CPrefsWnd::kReverseBrow, "rebr");
            EXPECT_FALSE(Enabled(prefs, CPrefsWnd::kShowLocal));
            Click(prefs, CPrefsWnd::kReverseBrow, "rebr");
            EXPECT_TRUE(Enabled(prefs, CPrefsWnd::kShowLocal));
        }
        Send(prefs, "not!");
    }
}

TEST_F(PrefsWindowTest, FontSelectorAndFontForBoth) {
    const auto& families = platform::ui::installedFontFamilies();
    ASSERT_FALSE(families.empty()) << "no font family installed";
    platform::Dictionary p;
    p["FontName"] = platform::Value(families.front());
    p["FontSize"] = platform::Value(14);
    SetGroup("Prefs", p);
    PrefsSettings settings = PrefsSettings::Load();
    CPrefsWnd prefs(settings);
    ASSERT_TRUE(prefs.Create());
    auto* font = Popup(prefs, CPrefsWnd::kFontPopup);
    auto* size = Popup(prefs, CPrefsWnd::kSizePopup);
    auto* selector = Popup(prefs, CPrefsWnd::kPaneSelector);
    // The default entry, then the families, each in its own face ("WYSIWYG").
    ASSERT_EQ(font->numberOfItems(), static_cast<int>(families.size()) + 1);
    EXPECT_FALSE(font->itemAtIndex(0)->hasFont());
    EXPECT_TRUE(font->itemAtIndex(1)->hasFont());
    EXPECT_EQ(font->itemAtIndex(1)->font().familyName(), families.front());
    EXPECT_EQ(font->indexOfSelectedItem(), 1);
    EXPECT_EQ(size->titleOfSelectedItem(), "14");
    EXPECT_TRUE(size->isEnabled());
    // The sample shows the remote font.
    auto* sample = dynamic_cast<platform::ui::DataBrowser*>(prefs.Control(CPrefsWnd::kSampleList));
    EXPECT_EQ(sample->font().pointSize(), 14);

    // "FontForBoth" (the default) keeps the selector on the remote pane, disabled.
    EXPECT_FALSE(selector->isEnabled());
    Click(prefs, CPrefsWnd::kFontForBoth, "both");
    EXPECT_TRUE(selector->isEnabled());
    // The local pane: still the small system font, so no size to choose.
    selector->selectItemAtIndex(1);
    Send(prefs, "rmlc");
    EXPECT_EQ(font->indexOfSelectedItem(), 0);
    EXPECT_FALSE(size->isEnabled());
    font->selectItemAtIndex(1);
    Send(prefs, "fonT");
    EXPECT_TRUE(size->isEnabled());
    size->selectItemAtIndex(size->indexOfItemWithTitle("18"));
    Send(prefs, "sizE");
    EXPECT_EQ(prefs.WorkFont(2), 1);
    EXPECT_EQ(prefs.WorkSize(2), 18);
    EXPECT_EQ(sample->font().pointSize(), 18);
    // Back to one font: the selector returns to the remote pane and its font.
    Click(prefs, CPrefsWnd::kFontForBoth, "both");
    EXPECT_EQ(selector->value(), 1);
    EXPECT_FALSE(selector->isEnabled());
    EXPECT_EQ(size->titleOfSelectedItem(), "14");
    // Without faces the menu is built again plain.
    Click(prefs, CPrefsWnd::kWYSIWYG, "wysi");
    EXPECT_FALSE(font->itemAtIndex(1)->hasFont());
    EXPECT_EQ(font->indexOfSelectedItem(), 1);
    Send(prefs, "ok  ");
    EXPECT_EQ(settings.fFont2, 1);
    EXPECT_EQ(settings.fFont2Size, 18);
    EXPECT_EQ(settings.fFontForBoth, 1);
}

TEST_F(PrefsWindowTest, DefaultFontsAreKeptAfterCancel) {
    const auto& families = platform::ui::installedFontFamilies();
    ASSERT_FALSE(families.empty()) << "no font family installed";
    platform::Dictionary p;
    p["FontName"] = platform::Value(families.front());
    p["Font2Name"] = platform::Value(families.back());
    p["FontSize"] = platform::Value(14);
    p["Font2Size"] = platform::Value(12);
    p["FontForBoth"] = platform::Value(0);
    SetGroup("Prefs", p);
    {
        PrefsSettings settings = PrefsSettings::Load();
        CPrefsWnd prefs(settings);
        ASSERT_TRUE(prefs.Create());
        EXPECT_TRUE(Popup(prefs, CPrefsWnd::kPaneSelector)->isEnabled());
        Send(prefs, "fodf");
        EXPECT_EQ(Box(prefs, CPrefsWnd::kFontForBoth)->state(), 1);
        EXPECT_FALSE(Popup(prefs, CPrefsWnd::kPaneSelector)->isEnabled());
        EXPECT_FALSE(Popup(prefs, CPrefsWnd::kSizePopup)->isEnabled());
        EXPECT_EQ(Popup(prefs, CPrefsWnd::kFontPopup)->indexOfSelectedItem(), 0);
        Send(prefs, "not!");
        EXPECT_EQ(prefs.Button(), 2);
        settings.Save();
    }
    platform::Dictionary stored = Group("Prefs");
    EXPECT_EQ(stored["FontName"].stringValue(), "");
    EXPECT_EQ(stored["Font2Name"].stringValue(), "");
    EXPECT_EQ(stored["FontSize"].intValue(), 10);
    EXPECT_EQ(stored["Font2Size"].intValue(), 10);
    EXPECT_EQ(stored["FontForBoth"].intValue(), 1);
}

TEST_F(PrefsWindowTest, HiddenItemsWarnWhenChecked) {
    PrefsSettings settings = PrefsSettings::Load();
    CPrefsWnd prefs(settings);
    ASSERT_TRUE(prefs.Create());
    guard->expect("Question").command(kCmdOK);
    Click(prefs, CPrefsWnd::kShowHidden, "hidd");
    EXPECT_EQ(guard->remaining(), 0);
    Click(prefs, CPrefsWnd::kShowHidden, "hidd");   // unchecking asks nothing
    Send(prefs, "not!");
}

// The command 'pref': two open main windows take over the changes after OK,
// nothing after Cancel; 'rset' gives them their interface-file bounds.
TEST_F(PrefsWindowTest, OpenMainWindowsTakeOverTheChanges) {
    CMainWindow* a = NewWindow();
    CMainWindow* b = NewWindow();
    auto sizeWidth = [](CMainWindow* w) {
        return dynamic_cast<platform::ui::DataBrowser*>(w->Control(CMainWindow::kRemoteList))->columnWidth(kPropSize);
    };
    ASSERT_GT(sizeWidth(a), 0);
    platform::ui::setApplicationCommandHandler(BrimfileCommandInterceptor);

    guard->expect("Prefs").value(CPrefsWnd::kColSize, 0).value(CPrefsWnd::kCaseComp, 1).command(kCmdCancel);
    platform::ui::sendCommand(commandCode("pref"), nullptr);
    EXPECT_EQ(guard->remaining(), 0);
    EXPECT_GT(sizeWidth(a), 0);

    guard->expect("Prefs").value(CPrefsWnd::kColSize, 0).value(CPrefsWnd::kWheelScroll, 0).command(kCmdOK);
    platform::ui::sendCommand(commandCode("pref"), nullptr);
    EXPECT_EQ(guard->remaining(), 0);
    for (CMainWindow* w : {a, b}) {
        EXPECT_EQ(sizeWidth(w), 0);
        EXPECT_EQ(dynamic_cast<platform::ui::DataBrowser*>(w->Control(CMainWindow::kLocalList))->columnWidth(kPropSize),
                  0);
    }
    EXPECT_EQ(Group("Prefs")["ColSize"].intValue(), 0);

    // The panes take the fonts: one for both, then one each.
    const auto& families = platform::ui::installedFontFamilies();
    ASSERT_FALSE(families.empty()) << "no font family installed";
    auto listFont = [](CMainWindow* w, std::int32_t id) {
        return dynamic_cast<platform::ui::DataBrowser*>(w->Control(id))->font();
    };
    {
        PrefsSettings settings = PrefsSettings::Load();
        settings.fFont = 1;
        settings.fFontSize = 16;
        settings.fFont2 = PrefsSettings::kSmallSystemFont;
        settings.fFont2Size = 12;
        SetPreferences(&settings);
        for (CMainWindow* w : {a, b})
            for (std::int32_t id : {CMainWindow::kRemoteList, CMainWindow::kLocalList}) {
                EXPECT_EQ(listFont(w, id).familyName(), families.front());
                EXPECT_EQ(listFont(w, id).pointSize(), 16);
            }
        settings.fFontForBoth = 0;
        SetPreferences(&settings);
        EXPECT_EQ(listFont(b, CMainWindow::kRemoteList).pointSize(), 16);
        EXPECT_EQ(listFont(b, CMainWindow::kLocalList).pointSize(), 12);
        settings.Save();
    }
    // A new window starts with the stored fonts.
    CMainWindow* c = NewWindow();
    EXPECT_EQ(listFont(c, CMainWindow::kRemoteList).familyName(), families.front());
    EXPECT_EQ(listFont(c, CMainWindow::kLocalList).pointSize(), 12);

    // 'rset' while the window is open: both main windows return to the size
    // of the interface file.
    auto file = platform::ui::InterfaceFile::load("main", nullptr, nullptr, "MainWindow");
    ASSERT_TRUE(file);
    const platform::ui::Size built = file->object<platform::ui::Window>("MainWindow")->frame().size;
    const Rect first = a->GetWindowBounds();
    for (CMainWindow* w : {a, b}) {
        Rect bigger = first;
        bigger.right = static_cast<std::int16_t>(bigger.right + 120);
        bigger.bottom = static_cast<std::int16_t>(bigger.bottom + 64);
        w->SetWindowBounds(bigger);
    }
    {
        PrefsSettings settings = PrefsSettings::Load();
        CPrefsWnd prefs(settings);
        ASSERT_TRUE(prefs.Create());
        Send(prefs, "rset");
        EXPECT_TRUE(prefs.GetWindowRef() != nullptr);
        Send(prefs, "not!");
    }
    for (CMainWindow* w : {a, b}) {
        Rect r = w->GetWindowBounds();
        EXPECT_EQ(r.right - r.left, std::lround(built.width));
        EXPECT_NEAR(r.bottom - r.top, built.height, 8);   // heights are multiples of 8
    }
}

// What the window shows follows the changes at once, never only after a
// restart: the values arrive with their changed mark.
TEST_F(PrefsWindowTest, ChangedValuesTakeEffectOnOk) {
    std::filesystem::create_symlink(home + "/notes.txt", home + "/shortcut");
    CMainWindow* w = NewWindow();
    platform::ui::setApplicationCommandHandler(BrimfileCommandInterceptor);
    EXPECT_EQ(Names(w->LocalBrowser()), (std::vector<std::string>{"..", "Documents", "Music", "notes.txt"}));
    guard->expect("Prefs")
        .value(CPrefsWnd::kShowPer, 1)
        .value(CPrefsWnd::kShowAlias, 1)
        .text(CPrefsWnd::kWheelScroll, "30")
        .command(kCmdOK);
    platform::ui::sendCommand(commandCode("pref"), nullptr);
    EXPECT_EQ(guard->remaining(), 0);
    EXPECT_EQ(Names(w->LocalBrowser()),
              (std::vector<std::string>{"..", "Documents", "Music", ".hidden", "notes.txt", "shortcut"}));
    EXPECT_EQ(CBrowser::sWheelScrollsBy, 30);
    // And off again.
    guard->expect("Prefs").value(CPrefsWnd::kShowPer, 0).command(kCmdOK);
    platform::ui::sendCommand(commandCode("pref"), nullptr);
    EXPECT_EQ(Names(w->LocalBrowser()),
              (std::vector<std::string>{"..", "Documents", "Music", "notes.txt", "shortcut"}));
}

TEST_F(PrefsWindowTest, Snapshot) {
    PrefsSettings settings = PrefsSettings::Load();
    CPrefsWnd prefs(settings);
    ASSERT_TRUE(prefs.Create());
    auto* tabs = dynamic_cast<platform::ui::TabView*>(prefs.Control(CPrefsWnd::kTabs));
    fs::create_directories("brimfile-snapshots");
    for (int tab : {0, 2, 3}) {
        tabs->selectTabViewItemAtIndex(tab);
        prefs.Show(false);
        std::string path = "brimfile-snapshots/preferences-" + std::to_string(tab + 1) + ".png";
        ASSERT_TRUE(prefs.GetWindowRef()->writePNG(path));
        EXPECT_GT(fs::file_size(path), 2000u) << path;
    }
    Send(prefs, "not!");
}

}   // namespace

}   // namespace brimfile::test
