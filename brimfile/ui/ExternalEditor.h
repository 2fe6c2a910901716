// Editing files in the outside editor. A remote file is downloaded into a
// copy in the program's private folder, the copy is handed to the editor,
// and every save of it is uploaded back into the folder it came from.
//
// The editor is the application preference "EditorCommand": an argument
// vector in which an argument that is exactly "%f" becomes the copy's
// absolute path and one that is exactly "%u" the file's ftp address
// (default: xdg-open %f). It is started with that vector, never through a
// shell. A save is the copy written and closed, or a file renamed into its
// place, seen on the copy's folder and reported once after 0.1 s of quiet;
// a save under another name is not the copy and is ignored. The end of the
// editor's process ends the tracking of its file, except an end less than
// 2 s after the start: that editor handed the file over to one already
// running, so the record stays until the program ends.
//
// Main thread only.
#pragma once

#include "brimfile/ui/BBEditInfo.h"

#include "brimfile/engine/MacFSTypes.h"

#include "platform/workspace/ChildEndWatcher.h"
#include "platform/workspace/FileSaveWatcher.h"
#include "platform/workspace/Workspace.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace brimfile {

// The records of the files handed to the editor, in the order they were
// added, with an iterator.
class ListOfBBEditInfo {
public:
    void First() { fIndex = 0; }
    bool HasMore() const { return fIndex < fRecords.size(); }
    BBEditInfo* Current() const { return HasMore() ? fRecords[fIndex].get() : nullptr; }
    void Next() { ++fIndex; }

    void Add(std::unique_ptr<BBEditInfo> record);
    // Removes and deletes the record.
    void Remove(BBEditInfo* record);
    // The first record of the file: two specifications of the same path
    // match ("/a/./b" and "/a/b").
    BBEditInfo* Find(const FSSpec& file) const;
    std::size_t Count() const { return fRecords.size(); }

private:
    std::vector<std::unique_ptr<BBEditInfo>> fRecords;
    std::size_t fIndex = 0;
};

// The modified-file callback: receives the record of a saved file.
using BBEditCallbackProc = int (*)(const BBEditInfo* info);

class ExternalEditor {
public:
    static constexpr const char* kCommandKey = "EditorCommand";
    // An editor ending sooner than this after its start handed the file over.
    static constexpr double kHandOverTime = platform::kHandOverTime;

    explicit ExternalEditor(BBEditCallbackProc callback);
    ~ExternalEditor();
    ExternalEditor(const ExternalEditor&) = delete;
    ExternalEditor& operator=(const ExternalEditor&) = delete;

    // Takes the record, adds it to the list, watches its file and starts the
    // editor on it. A failure to start leaves the record in the list,
    // without a message.
    void editInBBEdit(std::unique_ptr<BBEditInfo> record);
    // A save of the file: the callback gets its record (none: nothing).
    void doFileModifiedEvent(const FSSpec& file);
    // The file was closed: its record goes.
    void doFileClosedEvent(const FSSpec& file);

    const ListOfBBEditInfo& Records() const { return fList; }
    // How often an editor could be started, and how often not.
    int StartedCount() const { return fStarted; }
    int FailedCount() const { return fFailed; }
    // Editors started and not yet ended.
    std::size_t RunningCount() const { return fEditors.count(); }

    // The argument vector of "EditorCommand" (an array of texts), or the
    // default when it is missing or empty.
    static std::vector<std::string> CommandTemplate();
    // The vector with "%f" and "%u" put in (each only as a whole argument).
    static std::vector<std::string> MakeArguments(const std::vector<std::string>& commandTemplate,
                                                  const std::string& path, const std::string& address);

private:
    void Saved(const std::string& path);
    void EditorEnded(const std::string& path, double started);
    void StopWatchingUnlessUsed(const std::string& path);

    BBEditCallbackProc fCallback;
    ListOfBBEditInfo fList;
    int fStarted = 0;
    int fFailed = 0;
    // Declared after the list: they go first, so no event reaches a list
    // that is gone.
    platform::FileSaveWatcher fSaves;
    platform::ChildEndWatcher fEditors;
};

// The program's one client of the editor; made at start-up with
// BBEditCallback and destroyed at exit (tests make their own).
extern std::unique_ptr<ExternalEditor> gBBEditor;

// The local copies of remote files.
class BBEditTemporaryFile {
public:
    // A new empty file of that name in the private folder of
    // temporary items, or, when that name is taken, in the first
    // "BrimfileTmp<n>" sub-folder (n from 0) that can be newly made. Copies
    // and sub-folders are never reused nor deleted. False, and nothing made,
    // for a name that is empty, ".", "..", or holds "/", and when there is
    // no private folder.
    static bool createFileSpec(const char* name, FSSpec& out);
};

}   // namespace brimfile
