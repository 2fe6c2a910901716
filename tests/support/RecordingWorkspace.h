// A workspace that records what it is asked and answers what the test set.
#pragma once

#include "platform/workspace/Workspace.h"

#include <string>
#include <vector>

namespace testsupport {

// Stands in for the desktop in tests: requests are appended to public lists and nothing is opened,
// moved or started. A test sets the answer fields before running the code under test and reads the
// lists afterwards. The lists only grow, in call order, and a request is recorded even when its
// answer is false. There is no lock, so calls and reads from different threads need ordering by
// the test.
class RecordingWorkspace : public platform::Workspace {
public:
    struct FileOperation {
        platform::WorkspaceOperation operation;
        std::string source, destination;
        std::vector<std::string> files;
    };

    // Recorded calls.
    std::vector<std::string> changed, opened, openedWith, selected, infoAsked, trashed;
    std::vector<FileOperation> operations;

    // Answers.
    std::string application;                      // of getInfoFor...
    std::string type = platform::PlainFileType;   // of getInfoFor...
    bool infoAnswer = true;
    bool openAnswer = true;
    bool operationAnswer = true;
    long operationTag = 0;
    bool trashAnswer = true;

    void noteFileSystemChanged(const std::string& path) override { changed.push_back(path); }
    bool openFile(const std::string& path, const std::string& app) override {
        opened.push_back(path);
        // Pushed in step with opened, so the same index in both lists describes one call.
        openedWith.push_back(app);
        return openAnswer;
    }
    bool selectFile(const std::string& path, const std::string&) override {
        selected.push_back(path);
        return true;
    }
    // Fills app and kind even when infoAnswer is false.
    bool getInfoForFile(const std::string& path, std::string& app, std::string& kind) override {
        infoAsked.push_back(path);
        app = application;
        kind = type;
        return infoAnswer;
    }
    // Names land in infoAsked too, mixed with the paths.
    bool getInfoForName(const std::string& name, std::string& app, std::string& kind) override {
        return getInfoForFile(name, app, kind);
    }
    bool performFileOperation(platform::WorkspaceOperation operation, const std::string& source,
                              const std::string& destination, const std::vector<std::string>& files,
                              long& tag) override {
        operations.push_back({operation, source, destination, files});
        // Set whatever operationAnswer says.
        tag = operationTag;
        return operationAnswer;
    }
    bool moveToTrash(const std::vector<std::string>& paths) override {
        // Flattens the calls: trashing {a, b} and then {c} leaves a, b, c, without the call
        // boundaries.
        trashed.insert(trashed.end(), paths.begin(), paths.end());
        return trashAnswer;
    }
    // Addresses opened and applications started.
    std::vector<std::string> urls, launched;
    bool openURL(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    bool launchAnswer = true;
    bool launchApplication(const std::string& name) override {
        launched.push_back(name);
        return launchAnswer;
    }
};

}   // namespace testsupport
