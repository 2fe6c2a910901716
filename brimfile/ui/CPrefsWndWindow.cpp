// The preferences window: its tabs, the values of the table in their
// controls, the font and size pop-ups with their sample list, the key
// filter of the code and wheel-step fields, the controls that depend on
// others, and OK, which stores the values (with the changed marker where the
// main windows need to know).
#include "brimfile/ui/CPrefsWnd.h"

#include "brimfile/ui/BrimfileApp.h"
#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/ControlFunctions.h"
#include "brimfile/ui/LocalizedText.h"
#include "brimfile/ui/MenuResources.h"

#include "brimfile/engine/CMacFS.h"
#include "brimfile/engine/FtpQuestion.h"

#include "platform/ui/Button.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/Event.h"
#include "platform/ui/Font.h"
#include "platform/ui/FontFamilies.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TabView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace brimfile {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;
using platform::ui::TextField;

namespace {

constexpr int kFacedItems = 50;   // the items 'wysi' draws in their faces
constexpr double kMenuFaceSize = 13;

// The pop-up is tried first, then the button, then the general control, so a control that fits
// several is read through its most specific class. A null pointer fits none and gives 0.
int ValueOf(ControlRef c) {
    if (auto* p = dynamic_cast<platform::ui::PopUpButton*>(c)) return p->value();
    if (auto* b = dynamic_cast<platform::ui::Button*>(c)) return b->state();
    if (auto* k = dynamic_cast<platform::ui::Control*>(c)) return k->intValue();
    return 0;
}

// Same order of tests as ValueOf; a null control is passed over, so callers need not test for a
// missing one.
void SetValueOf(ControlRef c, int value) {
    if (auto* p = dynamic_cast<platform::ui::PopUpButton*>(c))
        p->setValue(value);
    else if (auto* b = dynamic_cast<platform::ui::Button*>(c))
        b->setState(value);
    else if (auto* k = dynamic_cast<platform::ui::Control*>(c))
        k->setIntValue(value);
}

void Enable(ControlRef c, bool enable) {
    if (auto* k = dynamic_cast<platform::ui::Control*>(c)) k->setEnabled(enable);
}

bool Enabled(ControlRef c) {
    auto* k = dynamic_cast<platform::ui::Control*>(c);
    return k && k->isEnabled();
}

// The four characters of a code, the first from the high byte; zero bytes
// at the end are left out.
std::string CodeText(std::int32_t code) {
    std::string bytes;
    // The mask drops the sign bits that the shift brings in for a negative code. 0x41420000 gives
    // the bytes 41 42 00 00 and, without the trailing zeros, "AB"; a code of 0 gives empty text.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((code >> shift) & 0xFF));
    while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
    return YString(bytes.c_str()).UTF8();
}

// Up to four characters of the text, the first in the high byte, missing
// ones as zero bytes.
std::int32_t CodeOf(ControlRef field) {
    YString text;
    GetEditTextText(field, text);
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
        // Going through uint8_t keeps a character above 127 from spreading its sign over the other
        // bytes. "AB" builds up as 0x41, 0x4142, 0x414200 and 0x41420000, the reverse of CodeText;
        // a fifth character is ignored.
        std::uint8_t byte = i < text.Length() ? static_cast<std::uint8_t>(text.c_str()[i]) : 0;
        code = (code << 8) | byte;
    }
    return static_cast<std::int32_t>(code);
}

// A size of 0 or less falls back to the default size. The small system font and a number that has
// no family name both end in the system font at the size worked out here.
platform::ui::Font PaneFont(std::int16_t font, std::int16_t size) {
    const double points = size > 0 ? size : CPrefsWnd::kDefaultFontSize;
    std::string family = platform::ui::fontFamilyName(font);
    if (font == CPrefsWnd::kSmallSystemFont || family.empty()) return platform::ui::Font::systemFont(points);
    return platform::ui::Font::named(family, points);
}

// The tab control's handler: a click on a tab goes to the window; the tabs
// after the four panes are disabled.
class TabHandler : public platform::Object, public platform::ui::TabViewDelegate {
public:
    explicit TabHandler(CPrefsWnd* owner) : fOwner(owner) {}
    bool tabViewShouldSelect(platform::ui::TabView& view, platform::ui::TabViewItem& item) override {
        // Indexes start at 0, so those below kPaneCount have a pane to show; the rest are refused
        // before the selection changes.
        return view.indexOfTabViewItem(&item) < CPrefsWnd::kPaneCount;
    }
    void tabViewDidSelect(platform::ui::TabView& view, platform::ui::TabViewItem& item) override {
        // TabHit counts tabs from 1, the view from 0. Once Dispose has cleared the owner, the
        // click is dropped.
        if (fOwner) fOwner->TabHit(view.indexOfTabViewItem(&item) + 1);
    }
    CPrefsWnd* fOwner;   // the window disposes of the handler before it goes
};

}   // namespace

void ApplyPaneFont(const ControlFontStyleRec& style, CBrowser* list) {
    // The list may be null, and so may its control; nothing is changed then.
    if (list && list->Control()) list->Control()->setFont(PaneFont(style.font, style.size));
}

void ApplyPaneFonts(const PrefsSettings& prefs, CBrowser* remote, CBrowser* local) {
    ApplyPaneFont(prefs.FontStyle(), remote);
    ApplyPaneFont(prefs.LocalFontStyle(), local);
}

ControlRef CPrefsWnd::Control(std::int32_t id) const {
    // Starts as null, so an id for which GetControl sets nothing reads as null; callers test the
    // result or cast it, and a cast keeps null as null.
    ControlRef c = nullptr;
    GetControl(id, &c);
    return c;
}

TextField::KeyFilterResult CPrefsWnd::DriveFilter(TextField& field, const platform::ui::Event& key, bool wheel) {
    const char32_t c = key.character();
    if ((c >= 28 && c <= 31) || c == 8 || c == 127) return TextField::KeyFilterResult::Accept;
    const bool allowed = wheel ? ((c >= '0' && c <= '9') || c == '-') : (c >= 32 && c <= 126);
    if (!allowed) return TextField::KeyFilterResult::RefuseWithBeep;
    int start = 0, end = 0;
    field.selectedRange(&start, &end);
    const std::size_t length = field.stringValue().size();   // the accepted characters are ASCII
    // The length is tested before the character goes in: a code field refuses at 4, so "TEXT"
    // takes no fifth, and the wheel field at 3, so "-12" is full. With a selection the character
    // replaces text, so the length doesn't matter.
    if (start == end && length > (wheel ? 2u : 3u)) return TextField::KeyFilterResult::Refuse;
    return TextField::KeyFilterResult::Accept;
}

// The order matters: the controls must exist before filters and values are set, the values must be
// shown before the dependent controls are enabled, and the font menu must be built before a font
// is selected. False can be returned after handlers were installed; the destructor's Dispose takes
// them off.
bool CPrefsWnd::Create() {
    // The window's own controls, then those of the table.
    const std::int32_t own[] = {kSampleList, kTabs,      kModeLabel,     kPaneSelector,  kSmallText1,
                                kSmallText2, kFirstPane, kFirstPane + 1, kFirstPane + 2, kFirstPane + 3};
    std::vector<SCtrls> table;
    for (std::int32_t id : own) table.push_back({id, nullptr});
    for (const PrefKey& key : kPrefKeys) {
        // A row may name a control that is already in the list; each id is entered once. The
        // pointer member stays null because this window looks its controls up by id through
        // Control.
        const bool listed =
            std::any_of(table.begin(), table.end(), [&](const SCtrls& c) { return c.fIndex == key.control; });
        if (key.control != kNoControl && !listed) table.push_back({key.control, nullptr});
    }
    if (!CWindow::Create("Prefs", table.data(), static_cast<int>(table.size()), kNibName)) return false;

    // The tab handler and the key filters.
    auto* tabs = dynamic_cast<platform::ui::TabView*>(Control(kTabs));
    if (!tabs) return false;
    fTabHandler = std::make_shared<TabHandler>(this);
    for (const PrefKey& key : kPrefKeys)
        if (key.edit == PrefControl::Code || key.edit == PrefControl::Number)
            if (auto* field = dynamic_cast<TextField*>(Control(key.control))) {
                const bool wheel = key.edit == PrefControl::Number;
                // The lambda holds a bare pointer to the field it is installed on; Dispose walks
                // the same rows to take it off.
                field->setKeyFilter(
                    [field, wheel](const platform::ui::Event& event) { return DriveFilter(*field, event, wheel); });
            }
    fFiltersInstalled = true;

    // The window opens on its tab (the first when it has none).
    if (fCurrentTab < 1 || fCurrentTab > kPaneCount) fCurrentTab = 1;
    const int shown = fCurrentTab;
    // TabHit returns at once for the tab that is already current. Setting 0 first makes it do its
    // work, hiding the other panes even when the first tab is wanted.
    fCurrentTab = 0;
    TabHit(shown);
    // Set only after the first selection, so that selecting the opening tab doesn't call back
    // through the handler.
    tabs->setDelegate(fTabHandler);

    const auto small = platform::ui::Font::systemFont(platform::ui::Font::smallSystemFontSize());
    for (std::int32_t id : {kSmallText1, kSmallText2})
        if (auto* c = dynamic_cast<platform::ui::Control*>(Control(id))) c->setFont(small);

    // The transfer-mode pop-up beside its label, as wide as the pane's boxes reach.
    if (auto menu = GetMenuResource(128)) {
        ControlRef label = Control(kModeLabel);
        ControlRef right = Control(kConvPercent);
        if (label && right && label->superview()) {
            const platform::ui::Rect l = label->frame(), r = right->frame();
            const double left = l.origin.x + l.size.width + 10;
            // A label at x 20, 100 wide, gives left 130; if the right-hand control ends at 400,
            // the pop-up is 270 wide. 40 is the lower limit, however little room is left.
            const double width = std::max(40.0, r.origin.x + r.size.width - left);
            fModePopup =
                std::make_shared<platform::ui::PopUpButton>(platform::ui::Rect(left, l.origin.y - 2, width, 24));
            // Only the titles are copied, in menu order. When the pop-up can't be built,
            // fModePopup stays null and ReadValues leaves the stored mode alone.
            for (const auto& item : menu->items()) fModePopup->addItemWithTitle(item->title());
            fModePopup->setFont(small);
            label->superview()->addSubview(fModePopup);
            fModePopup->setValue(PrefsSettings::Plain(fSettings.fStartMode));
        }
    }

    // The values, then the controls that follow others.
    ShowValues();
    const PrefsSettings& s = fSettings;
    // Remembered for the 'shlo' command, which doesn't enable kReverseBrow in a window that opened
    // with this value off.
    if (!PrefsSettings::IsValueSet(s.fShowLocal)) {
        Enable(Control(kReverseBrow), false);
        fLocalWasHidden = true;
    }
    Enable(Control(kPaneSelector), !PrefsSettings::IsValueSet(s.fFontForBoth));
    for (bool bin : {true, false}) {
        // Read from the controls, which ShowValues has just filled; the two dependent controls of
        // each kind can be used only while its box is on.
        const bool on = ValueOf(Control(bin ? kSetBin : kSetTxt)) == 1;
        Enable(Control(bin ? kBinCre : kTxtCre), on);
        Enable(Control(bin ? kBinTyp : kTxtTyp), on);
    }
    SetValueOf(Control(kPaneSelector), 1);
    if (!PrefsSettings::IsValueSet(s.fColDate))
        for (std::int32_t id : {kColDDate, kColDTime, kTimeSec}) Enable(Control(id), false);
    // kTimeSec depends on both values: this adds the second condition to the one in the loop
    // above.
    if (!PrefsSettings::IsValueSet(s.fColDTime)) Enable(Control(kTimeSec), false);

    // The fonts.
    BuildFontMenu(PrefsSettings::IsValueSet(s.fWYSIWYG));
    SetCurrentFont(s.fFont, false);
    SetCurrentSize(s.fFontSize);
    // Font and size choices go to these copies, one pair for each pane with index 0 unused, and
    // reach the record when ReadValues runs on OK.
    fWorkFont[1] = s.fFont;
    fWorkSize[1] = s.fFontSize;
    fWorkFont[2] = s.fFont2;
    fWorkSize[2] = s.fFont2Size;

    // The sample: the mounted volumes in the font being edited.
    auto* sample = dynamic_cast<platform::ui::DataBrowser*>(Control(kSampleList));
    if (!sample) return false;
    const DataBrowserPropertyID columns[] = {kPropName};
    fSampleList = std::make_unique<CBrowser>(sample, columns, 1, this, kBrowserOther);
    CMacFS::GetAllMountedVolumes(fSampleVolumes);
    FileInfoRef volume;
    // Get moves the index on itself, hence no step here. AddRow is handed a bare pointer, so
    // fSampleVolumes has to stay filled as long as the rows exist.
    for (int i = 0; fSampleVolumes.Get(volume, i);) fSampleList->AddRow(volume.get());
    fSampleList->AssignRows(false, nullptr);
    SetSample();
    // No size can be picked for the small system font; 'fonT' and SelectorChanged keep the same
    // rule.
    if (s.fFont == kSmallSystemFont) Enable(Control(kSizePopup), false);

    fWindow->center();
    fWindow->setTitle(Localized("MainTitle") + " " + fWindow->title());
    return true;
}

// Runs on OK, on Cancel and from the destructor, so each part tests or resets what it releases.
void CPrefsWnd::Dispose() {
    if (fFiltersInstalled) {
        for (const PrefKey& key : kPrefKeys)
            if (key.edit == PrefControl::Code || key.edit == PrefControl::Number)
                if (auto* field = dynamic_cast<TextField*>(Control(key.control))) field->setKeyFilter(nullptr);
        fFiltersInstalled = false;
    }
    if (fTabHandler) {
        // The owner is cleared first, so a handler that is still held elsewhere can't call into a
        // window that is going away.
        static_cast<TabHandler*>(fTabHandler.get())->fOwner = nullptr;
        if (auto* tabs = dynamic_cast<platform::ui::TabView*>(Control(kTabs))) tabs->setDelegate(nullptr);
        fTabHandler.reset();
    }
    // Rows first, then the volumes they point into.
    fSampleList.reset();
    fSampleVolumes.RemoveAll();
}

void CPrefsWnd::TabHit(int tab) {
    if (tab == fCurrentTab || tab < 1 || tab > kPaneCount) return;
    // Set before the selection below: that may call tabViewDidSelect, which comes back here with
    // the same tab and is stopped by the test above.
    fCurrentTab = tab;
    if (auto* tabs = dynamic_cast<platform::ui::TabView*>(Control(kTabs))) {
        auto selected = tabs->selectedTabViewItem();
        // After a click the view has already selected the tab; the call is needed when Create asks
        // for one.
        if (!selected || tabs->indexOfTabViewItem(selected.get()) != tab - 1) tabs->selectTabViewItemAtIndex(tab - 1);
        tabs->setNeedsDisplay();
    }
    // Takes the focus out of a field whose pane may be about to be hidden.
    if (fWindow) fWindow->makeFirstResponder(nullptr);
    // Tab 2 shows the pane kFirstPane + 1 and hides the others.
    for (int i = 0; i < kPaneCount; ++i)
        if (ControlRef pane = Control(kFirstPane + i)) pane->setHidden(i + 1 != tab);
}

void CPrefsWnd::BuildFontMenu(bool faces) {
    auto* popup = dynamic_cast<platform::ui::PopUpButton*>(Control(kFontPopup));
    if (!popup) return;
    // The selection goes with the items, so callers select an item again afterwards.
    popup->removeAllItems();
    popup->addItemWithTitle(Localized("FontDefault"));
    const auto& families = platform::ui::installedFontFamilies();
    for (std::size_t i = 0; i < families.size(); ++i) {
        popup->addItemWithTitle(families[i]);
        auto item = popup->lastItem();
        // The tag is the font number that 'fonT' stores: families[4] sits at item 5 with tag 5.
        // Item 0, the default entry, gets no tag here and is recognised by its index.
        item->setTag(static_cast<int>(i + 1));
        if (faces) item->setFont(platform::ui::Font::named(families[i], kMenuFaceSize));
    }
    SyncPopupButtonToMenu(popup);
}

void CPrefsWnd::SetCurrentFont(std::int16_t font, bool build) {
    auto* popup = dynamic_cast<platform::ui::PopUpButton*>(Control(kFontPopup));
    if (!popup) return;
    if (build) BuildFontMenu(false);
    // Numbers of 0 or less skip the search, and a tag that isn't found gives no index above 0;
    // both end at the default entry.
    int index = font > 0 ? popup->indexOfItemWithTag(font) : -1;
    popup->selectItemAtIndex(index > 0 ? index : 0);
}

void CPrefsWnd::SetCurrentSize(std::int16_t size) {
    auto* popup = dynamic_cast<platform::ui::PopUpButton*>(Control(kSizePopup));
    if (!popup) return;
    // atoi reads the leading number, so a title like "12 pt" would match 12, and a title without
    // one reads as 0. The first match wins.
    for (int i = 0; i < popup->numberOfItems(); ++i)
        if (std::atoi(popup->itemAtIndex(i)->title().c_str()) == size) {
            popup->selectItemAtIndex(i);
            return;
        }
}

void CPrefsWnd::SetSample() {
    // Anything but 2, a missing selector included, means the remote pane.
    const int i = ValueOf(Control(kPaneSelector)) == 2 ? 2 : 1;
    // There is no sample list until Create has built it, nor after Dispose; the call then does
    // nothing.
    if (fSampleList && fSampleList->Control()) {
        fSampleList->Control()->setFont(PaneFont(fWorkFont[i], fWorkSize[i]));
        fSampleList->Update();
    }
}

void CPrefsWnd::SelectorChanged() {
    const int i = ValueOf(Control(kPaneSelector)) == 2 ? 2 : 1;
    // The menu is already built, and building it here would lose the faces drawn by 'wysi'.
    SetCurrentFont(fWorkFont[i], false);
    SetCurrentSize(fWorkSize[i]);
    Enable(Control(kSizePopup), fWorkFont[i] != kSmallSystemFont);
    SetSample();
}

void CPrefsWnd::SetFontsDefault() {
    for (int i : {1, 2}) {
        fWorkFont[i] = kSmallSystemFont;
        fWorkSize[i] = kDefaultFontSize;
    }
    // The record itself is written here as well as the copies, so the defaults are in it without
    // waiting for OK.
    fSettings.fFont = fSettings.fFont2 = kSmallSystemFont;
    fSettings.fFontSize = fSettings.fFont2Size = kDefaultFontSize;
    fSettings.fFontForBoth = 1;
    SetValueOf(Control(kFontForBoth), 1);
    SetCurrentFont(kSmallSystemFont, false);
    SetCurrentSize(kDefaultFontSize);
    // With one font for both panes the selector rests on the remote pane and is disabled.
    // SetSample reads the selector, so it runs last.
    SetValueOf(Control(kPaneSelector), 1);
    Enable(Control(kPaneSelector), false);
    Enable(Control(kSizePopup), false);
    SetSample();
}

void CPrefsWnd::SetWYSIWYGFont() {
    auto* popup = dynamic_cast<platform::ui::PopUpButton*>(Control(kFontPopup));
    if (!popup) return;
    // Taken before BuildFontMenu can empty the menu, and put back at the end.
    const int selected = popup->indexOfSelectedItem();
    if (ValueOf(Control(kWYSIWYG)) == 1) {
        // Starts at 1 to leave the default entry as it is. The limit bounds the number of fonts
        // made; items beyond it are not touched.
        for (int i = 1; i < popup->numberOfItems() && i <= kFacedItems; ++i) {
            auto item = popup->itemAtIndex(i);
            if (platform::ui::fontFamilyExists(item->title()))
                item->setFont(platform::ui::Font::named(item->title(), kMenuFaceSize));
        }
        SyncPopupButtonToMenu(popup);
    } else {
        // Rebuilding without faces is how the items get back to the plain menu font.
        BuildFontMenu(false);
    }
    // Clamped to the items there are, so that no selection (-1) becomes the default entry.
    popup->selectItemAtIndex(std::max(0, std::min(selected, popup->numberOfItems() - 1)));
}

// The edit kind of a row chooses both the setter and the type PrefValue is asked for, so the two
// must agree in kPrefKeys. A new kind needs a case here and in ReadValues.
void CPrefsWnd::ShowValues() {
    for (const PrefKey& key : kPrefKeys) {
        ControlRef c = key.control != kNoControl ? Control(key.control) : nullptr;
        switch (key.edit) {
        case PrefControl::Value:
        case PrefControl::Marked: SetValueOf(c, PrefValue<std::int16_t>(fSettings, key)); break;
        case PrefControl::Code: SetEditTextCFString(c, CodeText(PrefValue<std::int32_t>(fSettings, key)), false); break;
        case PrefControl::Number:
            SetEditTextCFString(c, std::to_string(PrefValue<std::int16_t>(fSettings, key)), false);
            break;
        case PrefControl::Text: SetEditTextCFString(c, PrefValue<YString>(fSettings, key).UTF8(), false); break;
        case PrefControl::None:
        case PrefControl::Font:        // the fonts have their own code
        case PrefControl::ModePopup:   // set where the pop-up is built
            break;
        }
    }
}

void CPrefsWnd::ReadValues() {
    for (const PrefKey& key : kPrefKeys) {
        ControlRef c = key.control != kNoControl ? Control(key.control) : nullptr;
        switch (key.edit) {
        case PrefControl::Value: PrefValue<std::int16_t>(fSettings, key) = static_cast<std::int16_t>(ValueOf(c)); break;
        case PrefControl::Marked:
            // An equal value is left alone and a different one is stored with the marker; the
            // returned control value isn't needed.
            GetControlChangedValue(static_cast<std::int16_t>(ValueOf(c)), PrefValue<std::int16_t>(fSettings, key));
            break;
        case PrefControl::Code: PrefValue<std::int32_t>(fSettings, key) = CodeOf(c); break;
        case PrefControl::Number: {
            YString text;
            GetEditTextText(c, text);
            // Text without a number gives 0, which the clamp moves into the row's range: for 1 to
            // 20, say, "-" is stored as 1 and "999" as 20. Clamping before the cast keeps a large
            // number from wrapping.
            const long number = std::strtol(text.c_str(), nullptr, 10);
            PrefValue<std::int16_t>(fSettings, key) =
                static_cast<std::int16_t>(std::clamp<long>(number, key.min, key.max));
            break;
        }
        case PrefControl::Text: GetEditTextText(c, PrefValue<YString>(fSettings, key)); break;
        case PrefControl::ModePopup:
            if (fModePopup) PrefValue<std::int16_t>(fSettings, key) = static_cast<std::int16_t>(fModePopup->value());
            break;
        case PrefControl::None:
        case PrefControl::Font:   // below
            break;
        }
    }
    // The fonts come from the copies, not from the pop-ups, which show one pane at a time. A size
    // of 0 is stored as the default size.
    fSettings.fFont = fWorkFont[1];
    fSettings.fFontSize = fWorkSize[1] == 0 ? kDefaultFontSize : fWorkSize[1];
    fSettings.fFont2 = fWorkFont[2];
    fSettings.fFont2Size = fWorkSize[2] == 0 ? kDefaultFontSize : fWorkSize[2];
}

OSStatus CPrefsWnd::HandleEvent(CommandEvent& event) {
    if (event.kind() != CommandEventKind::Command) return CWindow::HandleEvent(event);
    const CommandID code = event.command();
    // The pane being edited when the command arrives. 'both' may move the selector afterwards, so
    // SelectorChanged reads it again.
    const int i = ValueOf(Control(kPaneSelector)) == 2 ? 2 : 1;
    if (code == kCmdOK) {
        // The controls are read before anything is released, and CWindow gets the command last,
        // with the values already in the record.
        ReadValues();
        Dispose();
        return CWindow::HandleEvent(event);
    }
    if (code == kCmdCancel) {
        // Nothing is read back, so what stands only in the controls and the font copies is
        // dropped.
        Dispose();
        return CWindow::HandleEvent(event);
    }
    if (code == commandCode("rmlc")) {
        SelectorChanged();
    } else if (code == commandCode("fonT")) {
        auto* popup = dynamic_cast<platform::ui::PopUpButton*>(Control(kFontPopup));
        if (!popup) return noErr;
        // Item 0 is the default entry and -1 means no selection; both give this pane the default
        // font and size.
        if (popup->indexOfSelectedItem() <= 0) {
            fWorkSize[i] = kDefaultFontSize;
            fWorkFont[i] = kSmallSystemFont;
            Enable(Control(kSizePopup), false);
        } else {
            fWorkFont[i] = static_cast<std::int16_t>(popup->selectedItem()->tag());
            Enable(Control(kSizePopup), true);
        }
        SetSample();
    } else if (code == commandCode("sizE")) {
        auto* popup = dynamic_cast<platform::ui::PopUpButton*>(Control(kSizePopup));
        if (!popup || !popup->selectedItem()) return noErr;
        int size = std::atoi(popup->selectedItem()->title().c_str());
        fWorkSize[i] = static_cast<std::int16_t>(size == 0 ? kDefaultFontSize : size);
        SetSample();
    } else if (code == commandCode("both")) {
        const bool both = ValueOf(Control(kFontForBoth)) == 1;
        // A shared font is edited as the remote pane's; SelectorChanged then brings that pane's
        // font and size into the pop-ups and the sample.
        if (both) SetValueOf(Control(kPaneSelector), 1);
        Enable(Control(kPaneSelector), !both);
        SelectorChanged();
    } else if (code == commandCode("fodf")) {
        SetFontsDefault();
    } else if (code == commandCode("wysi")) {
        SetWYSIWYGFont();
    } else if (code == commandCode("setB") || code == commandCode("setT")) {
        const bool bin = code == commandCode("setB");
        const bool on = ValueOf(Control(bin ? kSetBin : kSetTxt)) == 1;
        Enable(Control(bin ? kBinCre : kTxtCre), on);
        Enable(Control(bin ? kBinTyp : kTxtTyp), on);
    } else if (code == commandCode("sfdt")) {
        const bool on = ValueOf(Control(kColDate)) == 1;
        for (std::int32_t id : {kColDDate, kColDTime, kTimeSec}) Enable(Control(id), on);
    } else if (code == commandCode("dat2")) {
        Enable(Control(kTimeSec), ValueOf(Control(kColDTime)) == 1);
    } else if (code == commandCode("shlo")) {
        ControlRef reverse = Control(kReverseBrow);
        // Goes by whether the control is enabled, not by the check box: each command flips it,
        // except that it stays disabled when fLocalWasHidden is set.
        if (Enabled(reverse))
            Enable(reverse, false);
        else if (!fLocalWasHidden)
            Enable(reverse, true);
    } else if (code == commandCode("rebr")) {
        ControlRef local = Control(kShowLocal);
        // The counterpart of 'shlo': each of the two commands flips whether the other's control
        // can be used.
        Enable(local, !Enabled(local));
    } else if (code == commandCode("hidd")) {
        // The note appears when the box has been ticked, not when it has been cleared.
        if (ValueOf(Control(kShowHidden)) == 1) CQuestionWnd::ShowQuestion("HiddenWarn", kBtnOK, nullptr, kNoteIcon);
    } else if (code == commandCode("rset")) {
        SetPreferences(nullptr);
    } else {
        // Codes not known here go to CWindow; the branches above count as handled and return
        // noErr.
        return CWindow::HandleEvent(event);
    }
    return noErr;
}

}   // namespace brimfile
