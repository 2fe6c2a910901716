/*
 * Creates the folders of a path, feeds data to a child process and makes empty files. The three
 * functions work independently; only _createEmptyFileAtPath uses needsFileManagerFix.
 */
#include "foundation/NSFileManagerAdditions.h"

#include "platform/core/FileManager.h"
#include "platform/core/Process.h"
#include "platform/core/UserDefaults.h"

#include <mutex>

namespace tessaray {

// -1 means not settled yet. A value set before the first use is kept and the preference is not
// read.
int needsFileManagerFix = -1;

bool createRecursiveDirPath(const std::string& path) {
    const StringArray components = pathComponentsWithSeparator(path, '/');
    if (components.empty()) return true;
    // The first component is only the starting point and is not created. Folders made before a
    // failure stay.
    std::string current = components[0];
    for (std::size_t i = 1; i < components.size(); ++i) {
        current = stringByAppendingPathComponent(current, components[i]);
        if (platform::FileManager::exists(current)) continue;
        if (!platform::FileManager::createDirectory(current)) return false;
    }
    return true;
}

int openWriteProcess(const std::string& program, const StringArray& arguments, const platform::Data& input) {
    platform::Process::Options options;
    if (!program.empty()) {
        options.program = program;
        options.arguments = arguments;
    } else {
        // Without a program the first argument names it: "tar", "x" runs tar with "x".
        if (arguments.empty()) return 0;
        options.program = arguments[0];
        options.arguments.assign(arguments.begin() + 1, arguments.end());
    }
    options.input = platform::Process::Stream::pipe();
    platform::Process process(std::move(options));
    if (!process.start()) return 0;
    process.write(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
    // Closed before the wait, as a program that reads to the end of its input would otherwise
    // never finish.
    process.closeInput();
    process.wait();
    // Says only that the program started and was waited for; its exit status is not looked at.
    return 1;
}

bool _createEmptyFileAtPath(const std::string& path) {
    // Read once; several workers may get here at the same time.
    static std::once_flag once;
    std::call_once(once, [] {
        if (needsFileManagerFix == -1)
            needsFileManagerFix = platform::UserDefaults::standard().boolean("TYFMFix1") ? 1 : 0;
    });
    const std::string target = localString(path);
    if (needsFileManagerFix != 1) return platform::FileManager::writeAtomically(target, nullptr, 0);

    const std::string dummy = stringByAppendingPathComponent(stringByDeletingLastPathComponent(target, '/'),
                                                             "____dummy____");
    if (!platform::FileManager::writeAtomically(dummy, nullptr, 0)) return false;
    return platform::FileManager::move(dummy, target);
}

} // namespace tessaray
