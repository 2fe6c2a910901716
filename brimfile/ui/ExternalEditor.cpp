/*
 * Opens files in an outside editor and reports back when they are saved. editInBBEdit stores a
 * record, watches its path and starts the configured command. A save leads through Saved to
 * doFileModifiedEvent, which finds the record by path and calls the callback; the end of the
 * editor process leads through EditorEnded to doFileClosedEvent, which drops the record and, if no
 * other needs it, the watch. The record list is the state these events share. BBEditTemporaryFile
 * separately creates the files for local copies.
 */
#include "brimfile/ui/ExternalEditor.h"

#include "brimfile/ui/AppPreferences.h"

#include "brimfile/engine/CMacFS.h"

#include "platform/core/Process.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Value.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>

namespace brimfile {

std::unique_ptr<ExternalEditor> gBBEditor;

namespace {

// Works on the text alone, turning "/a/./b//c" into "/a/b/c"; the file need not exist, and
// symbolic links are not resolved.
std::string NormalPath(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

}   // namespace

// --- the record list ------------------------------------------------------------------------

void ListOfBBEditInfo::Add(std::unique_ptr<BBEditInfo> record) {
    // Null records are kept out, because Find dereferences every entry.
    if (record) fRecords.push_back(std::move(record));
}

// Destroys the record, so pointers to it from Find are invalid afterwards.
void ListOfBBEditInfo::Remove(BBEditInfo* record) {
    auto it = std::find_if(fRecords.begin(), fRecords.end(), [&](const auto& r) { return r.get() == record; });
    if (it == fRecords.end()) return;
    // Taken before the erase, which invalidates the iterator. With fIndex at 3, removing record 1
    // lowers it to 2.
    const auto index = static_cast<std::size_t>(it - fRecords.begin());
    fRecords.erase(it);
    // The iterator keeps its place on the record after the removed one.
    if (index < fIndex) --fIndex;
}

// The first match wins, and the list keeps ownership of the result.
BBEditInfo* ListOfBBEditInfo::Find(const FSSpec& file) const {
    if (file.path.empty()) return nullptr;
    const std::string wanted = NormalPath(file.path);
    for (const auto& r : fRecords)
        if (!r->fFile.path.empty() && NormalPath(r->fFile.path) == wanted) return r.get();
    return nullptr;
}

// --- the editor -----------------------------------------------------------------------------

ExternalEditor::ExternalEditor(BBEditCallbackProc callback)
    : fCallback(callback), fSaves([this](const std::string& path) { Saved(path); }) {}

ExternalEditor::~ExternalEditor() = default;

std::vector<std::string> ExternalEditor::CommandTemplate() {
    std::vector<std::string> command;
    for (const platform::Value& v : AppPreferences().array(kCommandKey))
        if (v.isString()) command.push_back(v.stringValue());
    // Guarantees a non-empty first word, which editInBBEdit takes as the program.
    if (command.empty() || command.front().empty()) command = {"xdg-open", "%f"};
    return command;
}

std::vector<std::string> ExternalEditor::MakeArguments(const std::vector<std::string>& commandTemplate,
                                                       const std::string& path, const std::string& address) {
    std::vector<std::string> out;
    out.reserve(commandTemplate.size());
    // Only an argument that is exactly a placeholder is replaced: "--file=%f" passes unchanged. A
    // path with spaces remains one argument.
    for (const std::string& a : commandTemplate) out.push_back(a == "%f" ? path : a == "%u" ? address : a);
    return out;
}

void ExternalEditor::editInBBEdit(std::unique_ptr<BBEditInfo> record) {
    if (!record) return;
    // Copied out now, since the record is moved into the list below.
    const std::string path = record->fFile.path;
    const std::string address = record->fAddress.UTF8();
    fList.Add(std::move(record));
    // The record stays listed even without an absolute path, but no watch or editor is started.
    if (path.empty() || path[0] != '/') return;
    // Watching begins before the editor starts, so an early save is not missed.
    fSaves.watch(path);

    std::vector<std::string> arguments = MakeArguments(CommandTemplate(), path, address);
    platform::Process::Options options;
    options.program = arguments.front();
    options.arguments.assign(arguments.begin() + 1, arguments.end());
    options.input = platform::Process::Stream::null();
    options.newProcessGroup = true;
    auto editor = std::make_unique<platform::Process>(std::move(options));
    // After a failed start the record and the watch remain, so saves made by other means are still
    // reported.
    if (!editor->start()) {
        ++fFailed;
        return;
    }
    ++fStarted;
    const double started = platform::RunLoop::main().now();
    // An editor that cannot be followed keeps its record until the end.
    fEditors.watch(std::move(editor),
                   [this, path, started](const platform::Process::Status&) { EditorEnded(path, started); });
}

void ExternalEditor::Saved(const std::string& path) { doFileModifiedEvent(FSSpec(path)); }

void ExternalEditor::EditorEnded(const std::string& path, double started) {
    // A launcher such as xdg-open may hand the file to another program and exit at once. So quick
    // an end does not mean the file was closed, and the record and watch stay.
    if (platform::RunLoop::main().now() - started < kHandOverTime) return;
    doFileClosedEvent(FSSpec(path));
}

void ExternalEditor::doFileModifiedEvent(const FSSpec& file) {
    BBEditInfo* record = fList.Find(file);
    if (!record || !fCallback) return;
    // The callback works on a copy: it may hand the file over again.
    BBEditInfo copy = *record;
    // The copy lives only for this call, so the callback must not keep the pointer.
    fCallback(&copy);
}

void ExternalEditor::doFileClosedEvent(const FSSpec& file) {
    BBEditInfo* record = fList.Find(file);
    if (!record) return;
    // Copied before Remove destroys the record; it is also the spelling that was given to watch.
    const std::string path = record->fFile.path;
    fList.Remove(record);
    // Must follow the removal, or Find would still see this record and keep the watch.
    StopWatchingUnlessUsed(path);
}

void ExternalEditor::StopWatchingUnlessUsed(const std::string& path) {
    if (!fList.Find(FSSpec(path))) fSaves.unwatch(path);
}

// --- the copies -----------------------------------------------------------------------------

bool BBEditTemporaryFile::createFileSpec(const char* name, FSSpec& out) {
    if (!name || !CMacFS::IsSafeName(name)) return false;
    FSSpec folder;
    if (!CMacFS::FindFolder(CMacFS::kTemporaryItemsFolder, true, folder)) return false;
    FSSpec file;
    if (!CMacFS::MakeChildSpec(folder, name, file)) return false;
    if (CMacFS::CreateFile(file)) {
        out = file;
        return true;
    }
    // Only a taken name leads to the sub-folders; other failures end here. errno must be read
    // before another call can change it.
    if (errno != EEXIST) return false;
    // Taken: the first sub-folder that can be newly made holds the copy.
    for (int n = 0; n < 100000; ++n) {
        FSSpec sub;
        if (!CMacFS::MakeChildSpec(folder, ("BrimfileTmp" + std::to_string(n)).c_str(), sub)) return false;
        if (!CMacFS::CreateFolder(sub)) {
            // Existing folders are skipped, not reused: if BrimfileTmp0 exists, the copy goes into
            // BrimfileTmp1 and keeps its requested name.
            if (errno == EEXIST) continue;
            return false;
        }
        if (!CMacFS::MakeChildSpec(sub, name, file) || !CMacFS::CreateFile(file)) return false;
        out = file;
        return true;
    }
    return false;
}

}   // namespace brimfile
