/*
 * Finds another program's bookmark file, parses it and lists its records for the user to choose
 * from. Create calls GetShortcuts first, so no window is built unless the records were read; then
 * each record with a host and a name becomes a row. HandleEvent marks the chosen records with
 * fChosen before CWindow acts on the OK, and the records stay in fList for the caller to collect.
 */
#include "brimfile/ui/CParserWnd.h"

#include "brimfile/ui/CBrowser.h"

#include "brimfile/engine/CMacFS.h"

#include "platform/ui/DataBrowser.h"
#include "platform/ui/Window.h"

namespace brimfile {

namespace {

const DataBrowserPropertyID kColumns[] = {commandCode("sess"), commandCode("serv"), commandCode("user")};

// The names of a kind's bookmark file, in the order they are looked for.
std::vector<const char*> FileNames(EParser kind) {
    if (kind == kParserFetch) return {CParserWnd::kFetchFile, CParserWnd::kFetchFile2};
    if (kind == kParserTransmit) return {CParserWnd::kTransmitFile};
    return {};
}

bool Shown(const Shortcut* s) { return s && !s->fHost.IsEmpty() && !s->fName.IsEmpty(); }

}   // namespace

CParserWnd::CParserWnd() = default;
CParserWnd::~CParserWnd() = default;

bool CParserWnd::PrefsPresent(EParser kind) {
    auto names = FileNames(kind);
    if (names.empty()) return false;
    FSSpec folder;
    // Absence can't be shown without a folder or a file spec, so both failures count as present.
    if (!CMacFS::FindFolder(CMacFS::kPreferencesFolder, false, folder)) return true;
    for (const char* name : names) {
        FSSpec file;
        if (!CMacFS::MakeChildSpec(folder, name, file)) return true;
        if (CMacFS::Exists(file)) return true;
    }
    return false;
}

bool CParserWnd::GetShortcuts(EParser kind) {
    // The rows go before the records they point into; the old list and parser go too, so a failure
    // leaves no records.
    fBrowser.reset();
    fList.reset();
    fParser.reset();
    if (kind == kParserFetch)
        fParser = std::make_unique<FetchParser>();
    else if (kind == kParserTransmit)
        fParser = std::make_unique<TransmitParser>();
    else
        return false;
    FSSpec folder;
    if (!CMacFS::FindFolder(CMacFS::kPreferencesFolder, false, folder)) return false;
    for (const char* name : FileNames(kind)) {
        FSSpec file;
        if (!CMacFS::MakeChildSpec(folder, name, file) || !CMacFS::Exists(file)) continue;
        // The first name that exists decides: if that file can't be read or parsed, the second
        // isn't tried.
        if (fParser->openFile(file) != 1 || !fParser->parseFile()) return false;
        fList = fParser->takeListOfShortcuts();
        return fList != nullptr;
    }
    return false;
}

bool CParserWnd::Create(EParser kind) {
    if (!GetShortcuts(kind)) return false;
    SCtrls table[] = {{kList, &fListControl}};
    if (!CWindow::Create("Parser", table, 1, "others2")) return false;
    auto* list = dynamic_cast<platform::ui::DataBrowser*>(fListControl);
    if (!list) return false;
    fBrowser = std::make_unique<CBrowser>(list, kColumns, 3, this, kBrowserOther);
    list->setSortProperty(kColumns[0]);
    // The list carries its own read position, so it is reset before the walk and again after it
    // for the next reader.
    fList->Reset();
    while (fList->HasNext()) {
        Shortcut* s = fList->Next();
        if (Shown(s)) fBrowser->AddRow(s);
    }
    fList->Reset();
    fBrowser->AssignRows(false, nullptr);
    fBrowser->ReSort();
    fWindow->center();
    return true;
}

void CParserWnd::ChooseAll() {
    if (!fList) return;
    fList->Reset();
    while (fList->HasNext()) {
        Shortcut* s = fList->Next();
        if (Shown(s)) s->fChosen = true;
    }
    fList->Reset();
}

void CParserWnd::ChooseSelected() {
    if (!fBrowser) return;
    for (DataBrowserItemID id : fBrowser->GetSelectedItems())
        if (Shortcut* s = fBrowser->GetShortcutItem(id)) s->fChosen = true;
}

OSStatus CParserWnd::HandleEvent(platform::ui::CommandEvent& event) {
    if (event.kind() == platform::ui::CommandEventKind::Command) {
        if (event.command() == commandCode("iall")) {
            ChooseAll();
            // Passed to CWindow directly, not to this HandleEvent, where OK would run
            // ChooseSelected as well.
            platform::ui::CommandEvent ok(platform::ui::CommandEventKind::Command, kCmdOK);
            ok.setWindow(event.window());
            return CWindow::HandleEvent(ok);
        }
        if (event.command() == kCmdOK) ChooseSelected();
    }
    return CWindow::HandleEvent(event);
}

}   // namespace brimfile
