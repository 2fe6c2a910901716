// The probe of the remote environment of a shell site: which shell works,
// the operating system and with it the session encoding, where the tools
// live, which listing flags give a long listing we read, the free-space
// command, the date syntax of touch, the block size of du, the user's
// groups and the working folder ".tessaray". Everything runs as command
// templates on the site's probe session; the answers become the site's
// settings, which its document keeps. A recent and complete document skips
// most of the work.
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"

#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/framework/ZNUtil.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/Sleeper.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/UserDefaults.h"
#include "tessaray/remote/shell/CommandParser.h"
#include "tessaray/remote/shell/TYListingParser.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string_view>

namespace tessaray {

namespace {

std::string localized(const char* key) { return platform::localizedString(key); }

// Several commands of the probe report like a shell exit status, where a leading 0 means success.
// Just the first character is tested, so a trailing carriage return does no harm.
bool beginsWithZero(const std::string& text) { return !text.empty() && text.front() == '0'; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The lines of a text reply, last first, without those holding the prompt.
StringArray linesWithoutPrompt(const std::string& reply, const std::string& prompt) {
    // Lines keep the order in which lineArray delivers them. Dropping those with the prompt
    // matters because callers judge a single line at the end of the list; an empty prompt filters
    // nothing.
    StringArray lines;
    for (const std::string& line : lineArray(reply))
        if (prompt.empty() || line.find(prompt) == std::string::npos) lines.push_back(line);
    return lines;
}

// The text of a data reply: the bytes up to the first zero byte.
std::string dataText(const platform::Value& reply) {
    if (reply.isString()) return reply.asString();
    const platform::Data& bytes = reply.dataValue();
    // Without a zero byte the search ends at the end of the data, and the whole reply becomes the
    // text.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

StringArray stringList(const platform::Value& value, const StringArray& fallback) {
    // The fallback applies when the configuration holds no array at all. An array that is present
    // but empty gives an empty list, so the caller then has no candidates to try.
    if (!value.isArray()) return fallback;
    StringArray list;
    for (const auto& item : value.asArray()) list.push_back(item.stringValue());
    return list;
}

// Turns an unset configuration text into "not given", which is the form programPath and
// setSearchPath test for.
std::optional<std::string> nonEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// The words of a long-listing line.
StringArray blankSeparated(const std::string& line) { return tokenizeStringWithDelimiters(line, " \t\r"); }

}   // namespace

// ---- helpers -------------------------------------------------------------------------------------------

int TYRexecFileSystemRep::run(const std::string& command, platform::Value* reply,
                              const std::vector<TYCommandArgument>& arguments) {
    // Without a session the command fails at once and the reply keeps its initial value. Callers
    // that ignore the result therefore check the type of the reply before they read it.
    auto session = handle();
    if (!session) return kCommandFailed;
    return CommandParser::runWithConnection(selfAs<TYFileSystemRep>(), session, reply, 0, command, arguments);
}

platform::StringEncoding TYRexecFileSystemRep::defaultRemoteEncoding() {
    const auto value =
        static_cast<platform::StringEncoding>(platform::UserDefaults::standard().integer("TYDefaultRemoteEncoding"));
    // The integer read is 0 when the user default was never set, and 0 then selects UTF-8.
    return value != 0 ? value : platform::TextEncoding::UTF8;
}

TYRemoteOSType TYRexecFileSystemRep::osTypeForReply(const std::string& reply) {
    struct Entry {
        const char* text;
        TYRemoteOSType type;
    };
    static constexpr Entry table[] = {
        {"darwin", TYRemoteOSType::RemoteDarwin},     {"sunos", TYRemoteOSType::RemoteSunOS},
        {"solaris", TYRemoteOSType::RemoteSolaris},   {"hp", TYRemoteOSType::RemoteHPUX},
        {"irix", TYRemoteOSType::RemoteIrix},         {"aix", TYRemoteOSType::RemoteAIX},
        {"ultrix", TYRemoteOSType::RemoteUltrix},     {"freebsd", TYRemoteOSType::RemoteFreeBSD},
        {"openstep", TYRemoteOSType::RemoteNeXTSTEP}, {"nextstep", TYRemoteOSType::RemoteNeXTSTEP},
        {"linux", TYRemoteOSType::RemoteLinux},       {"aux", TYRemoteOSType::RemoteAUX},
        {"osf", TYRemoteOSType::RemoteOSF},
    };
    if (reply.empty()) return TYRemoteOSType::RemoteUnknown;
    const std::string lower = lowercaseString(reply);
    // The first entry found anywhere in the lowercased reply wins, so "SunOS" matches "sunos" and
    // "FreeBSD" matches "freebsd". A new entry that is short enough to occur inside another
    // system's reply belongs behind the longer one.
    for (const Entry& entry : table)
        if (lower.find(entry.text) != std::string::npos) return entry.type;
    return TYRemoteOSType::RemoteUnknown;
}

platform::StringEncoding TYRexecFileSystemRep::encodingForOSType(TYRemoteOSType type,
                                                                 platform::StringEncoding fallback) {
    // Three systems dictate their own encoding and override the user's default. For the rest, the
    // unknown type included, the fallback stands.
    switch (type) {
    case TYRemoteOSType::RemoteDarwin: return platform::TextEncoding::UTF8;
    case TYRemoteOSType::RemoteNeXTSTEP: return platform::TextEncoding::NEXTSTEP;
    case TYRemoteOSType::RemoteAUX: return platform::TextEncoding::MacOSRoman;
    default: return fallback;
    }
}

// ---- the probe -----------------------------------------------------------------------------------------

int TYRexecFileSystemRep::isConfigComplete() const {
    // Completeness asks for two things: no text may be empty, and no number may be negative. A
    // number of 0 counts as determined. Programs outside this list, such as the compressors, may
    // be missing without forcing a full probe.
    for (const std::string& value :
         {remoteShell(), uuencodePath(), uudecodePath(), cpPath(), lsPath(), lsFlags(), chgrpPath(), chownPath(),
          chmodPath(), dfCommand(), dfTypeFlag(), shellSearchPath()})
        if (value.empty()) return 0;
    for (int value : {ownerNameLength(), typeWorks(), eightBitClean(), usesCompress(), usesLongDF(), modifyDateIndex()})
        if (value < 0) return 0;
    return 1;
}

TYRetCode TYRexecFileSystemRep::fatalErrorForPath(const std::string& program, std::string* error) {
    // A program is named missing only while the host answers in step: a
    // reply that ended before its command's (a prompt the host printed of
    // its own) says nothing of the program, and the session cannot be
    // trusted with another command.
    if (const auto session = handle()) {
        const ZNWaitPolicy saved = session->waitPolicy();
        ZNWaitPolicy bounded = saved;
        // A policy without a limit could leave the check waiting forever on a silent host, so the
        // network timeout is put in for this one test and the saved policy is set back before the
        // answer is judged.
        if (bounded.timeout <= 0) bounded.timeout = networkTimeout();
        session->waitPolicy(bounded);
        const int inStep = testHandle(session);
        session->waitPolicy(saved);
        // An answer out of step gives Failed and a text about the reply, whereas a program that is
        // really missing gives Fatal and names it.
        if (inStep != 1) {
            if (error) *error += localized("The host's reply was not understood");
            return TYRetCode::Failed;
        }
    }
    if (error)
        *error += platform::format(
            localized("Cannot find \"%@\".\nWithout this utility Tessaray cannot run correctly. Most likely, this "
                      "program resides in a non-standard place that is not found in the search path set in the "
                      "Connection Preferences. Please use Unopened Preferences Panel (you can invoke it from the Login "
                      "Panel) to set the Path field to include the correct search path and try again."),
            program);
    return TYRetCode::Fatal;
}

// Probes in stages, each building on the ones before: a session first, then the search path, the
// temporary folder and the tools. With isVerify set the existing shell and ls settings are kept,
// and the stages that measure the block size and list the file systems are added. A load status of
// 0 means cancelled and is checked again between stages, as each can take several round trips.
// Callers may pass a null errorString; the text then goes to a scratch string.
TYRetCode TYRexecFileSystemRep::remoteTest(std::string* errorString, int isVerify) {
    std::string scratch;
    std::string& error = errorString ? *errorString : scratch;
    const platform::StringEncoding fallback = defaultRemoteEncoding();
    if (loadStatus() == 0) return TYRetCode::Cancelled;

    // The search path a session is given: the site's, else the configuration's.
    const auto configuredSearchPath = [this]() -> std::string {
        if (std::string path = shellSearchPath(); !path.empty()) return path;
        const std::string site = valueForConfigKey("TYRemoteShellSearchPath").stringValue();
        if (!site.empty()) return site;
        return valueForConfigKey("TYDefSearchPath").stringValue();
    };
    const auto configured = [this](const char* key) { return nonEmpty(valueForConfigKey(key).stringValue()); };

    // The short way for a document that already holds settings: only the search path, ls and
    // uuencode are looked up again.
    if (!isVerify && storedVersion() > 3000) {
        reportProgress(localized("Connecting..."));
        auto session = takeProbeSession(&error);
        if (!session && !error.empty()) return TYRetCode::Failed;
        reportProgress(localized("Verifying ls..."));
        // An empty path arrives as no path, which makes setSearchPath read the host's own PATH
        // instead of setting one.
        setSearchPath(nonEmpty(configuredSearchPath()));
        lsPath(programPath(configured("TYRemoteLsPath"), std::string("ls")).value_or(""));
        reportProgress(localized("Verifying uuencode..."));
        uuencodePath(programPath(configured("TYRemoteUuencodePath"), std::string("uuencode")).value_or(""));
        // A program that was not found has just emptied its setting, so isConfigComplete answers 0
        // and the full probe below runs after all.
        if (session && isConfigComplete()) return TYRetCode::Done;
    }

    TYRetCode result = TYRetCode::Done;
    const auto stopped = [this] { return loadStatus() == 0; };
    try {
        if (!isVerify) {
            // Old results are cleared because later stages skip whatever is already filled. An
            // empty temporary folder and a date index of 0, for example, are what make those tests
            // run again.
            tmpDir("");
            modifyDateIndex(0);
            usesLongDF(0);
            usesCompress(0);
            eightBitClean(0);
            typeWorks(0);
            ownerNameLength(0);
            reportProgress(localized("Connecting..."));
            if (shellSearchPath().empty()) {
                shellSearchPath(configuredSearchPath());
                if (handle() && !shellSearchPath().empty()) setSearchPath(shellSearchPath());
            }
            // Replaces the session while it tries shells, so handle() must be read again
            // afterwards and not kept from before.
            findMeAGoodShell(&error);
            if (stopped()) return TYRetCode::Cancelled;
            auto session = handle();
            // A failed log-in is recognised by words in the error text, such as "pass" or
            // "refused". It must be told apart from an unsuitable shell, since advice to install
            // another shell would not help there.
            const bool loginFailure =
                containsString(error, "pass", true, true) || containsString(error, "bad", true, true) ||
                containsString(error, "terminate", true, true) || containsString(error, "refused", true, true);
            // No session without an echo to blame: the log-in itself failed,
            // and the error text says why.
            if ((!session && commandEcho() == 0) || loginFailure) {
                loadStatus(1);
                return TYRetCode::ErrorText;
            }
            // Reached when the log-in itself went through but no session without command echo is
            // left. An echo would mix the commands into their replies, which the later tests read
            // line by line.
            if (!session || commandEcho() != 0) {
                const std::string host = remoteHostName();
                error += platform::format(localized("\nCould not find a suitable Bourne-compatible shell on %@. Please "
                                                    "install (ash, ksh or zsh) on %@ and connect again."),
                                          host, host);
                return TYRetCode::ErrorText;
            }
            // Messages from candidates that were tried on the way no longer matter once a shell
            // was found.
            error.clear();
            // Set once more, because a path given to a session before the shell search was lost
            // when that session was closed.
            if (!shellSearchPath().empty()) setSearchPath(shellSearchPath());
            reportProgress(localized("Checking type..."));
            reportProgress(localized("Determining Operating System type..."));
            const TYRemoteOSType os = findOSType();
            osType(os);
            // Must be set before ls is tested, as getLsFlags decodes the listing with this
            // encoding.
            characterEncoding(encodingForOSType(os, fallback));
        } else {
            reportProgress(localized("Connecting..."));
            // A verify waits for a session instead of failing: while all connections are lent out
            // it reports the limit and tries again every 2 seconds. The cancel check before the
            // sleep is the way out of the loop.
            for (;;) {
                std::string ignored;
                if (takeProbeSession(&ignored)) break;
                reportProgress(
                    platform::format(localized("Waiting for connection, (max connections:%d) "), maxConnections()));
                if (stopped()) return TYRetCode::Cancelled;
                platform::Sleeper::shared().sleep(2);
            }
        }

        if (stopped()) return TYRetCode::Cancelled;
        reportProgress(localized("Checking if shell is 8-bit clean..."));
        eightBitClean(1);
        isRoot(isRootTest());

        if (stopped()) return TYRetCode::Cancelled;
        reportProgress(localized("Setting Search Path..."));
        // The home folder comes before the temporary folder, since findTempDir builds its path
        // from it.
        if (homePath().empty()) homePath(findHomeDir(std::nullopt));

        if (stopped()) return TYRetCode::Cancelled;
        reportProgress(localized("Checking temporary directory"));
        // A remembered folder that has disappeared from the host is forgotten first, so the next
        // line looks for one or creates it again.
        if (!tmpDir().empty() && !fileExistsAtPath(tmpDir(), TYFileType::Folder)) tmpDir("");
        if (tmpDir().empty()) tmpDir(findTempDir(configured("TYRemoteTempDirectory"), &error).value_or(""));
        // Later steps write test files into this folder, so the probe cannot go on without it. The
        // same empty result also comes from a cancelled load, which is reported as such.
        if (tmpDir().empty()) return stopped() ? TYRetCode::Cancelled : TYRetCode::Fatal;

        if (stopped()) return TYRetCode::Cancelled;
        reportProgress(localized("Checking directory block size..."));
        if (isVerify) {
            const std::uint32_t size = findDirBlockSize(&error);
            dirBlockSize(size);
            // An unknown block size is remembered as Failed but does not end the probe; the
            // remaining stages still run and the code is returned at the end.
            if (size == 0) result = TYRetCode::Failed;
        }

        if (stopped()) return TYRetCode::Cancelled;
        // The pattern of the tool stages: a stored path is checked on the host, emptied if the
        // file is gone, and an empty one is searched anew. A path that still holds costs a single
        // test.
        if (!compressPath().empty() && !fileExistsAtPath(compressPath())) compressPath("");
        if (compressPath().empty()) {
            findremoteCompressProgram();
            reportProgress(localized("Verifying unzip..."));
            unzipPath(programPath(configured("TYRemoteUnzipPath"), std::string("unzip")).value_or(""));
        }

        if (stopped()) return TYRetCode::Cancelled;
        reportProgress(localized("Verifying uuencode..."));
        if (!isVerify) {
            uuencodePath(programPath(configured("TYRemoteUuencodePath"), std::string("uuencode")).value_or(""));
            // Both coding programs are required. The first one missing ends the probe through
            // fatalErrorForPath, which also checks that the host is still answering in step.
            if (uuencodePath().empty()) return fatalErrorForPath("uuencode", &error);
            reportProgress(localized("Verifying uudecode..."));
            uudecodePath(programPath(configured("TYRemoteUudecodePath"), std::string("uudecode")).value_or(""));
            if (uudecodePath().empty()) return fatalErrorForPath("uudecode", &error);
        }

        if (stopped()) return TYRetCode::Cancelled;
        if (!cpPath().empty() && !fileExistsAtPath(cpPath())) cpPath("");
        if (cpPath().empty()) {
            reportProgress(localized("Verifying cp..."));
            cpPath(programPath(configured("TYRemoteCpPath"), std::string("cp")).value_or(""));
            if (cpPath().empty()) return fatalErrorForPath("cp", &error);
        }

        if (stopped()) return TYRetCode::Cancelled;
        if (!isVerify) {
            reportProgress(localized("Verifying ls..."));
            lsPath(programPath(configured("TYRemoteLsPath"), std::string("ls")).value_or(""));
            if (lsPath().empty()) return fatalErrorForPath("ls", &error);
            // Needs lsPath, which was set just above. When no candidate gives a readable listing
            // the flags stay empty and a message is added, but the probe continues.
            const auto flags = getLsFlags(stringList(valueForConfigKey("TYDefLsFlags"), {}));
            lsFlags(flags.value_or(""));
            if (!flags) error += localized("Cannot find the flags for ls");
        }

        if (stopped()) return TYRetCode::Cancelled;
        struct Tool {
            const char* progress;
            const char* key;
            const char* name;
            std::string TYRexecFileSystemRep::*field;
        };
        // The three tools differ in their texts and in the field they fill, so a member pointer
        // lets one loop serve them. None of them is fatal: one that is not found leaves its field
        // empty, and isConfigComplete then answers 0.
        const Tool tools[] = {
            {"Verifying chgrp...", "TYRemoteChgrpPath", "chgrp", &TYRexecFileSystemRep::chgrpPath_},
            {"Verifying chown...", "TYRemoteChownPath", "chown", &TYRexecFileSystemRep::chownPath_},
            {"Verifying chmod...", "TYRemoteChmodPath", "chmod", &TYRexecFileSystemRep::chmodPath_},
        };
        for (const Tool& tool : tools) {
            reportProgress(localized(tool.progress));
            std::string& field = this->*tool.field;
            if (!text(field).empty() && !fileExistsAtPath(text(field))) text(field, "");
            if (text(field).empty())
                text(field, programPath(configured(tool.key), std::string(tool.name)).value_or(""));
            if (stopped()) return TYRetCode::Cancelled;
        }

        archiveFlags("cf");
        unarchiveFlags("xf");

        reportProgress(localized("Verifying df..."));
        // Missing free space is a lesser loss than a missing program, so a failure here adds a
        // message and nothing more.
        if (dfCommand().empty()) {
            const auto command = dfTest(stringList(valueForConfigKey("TYDefDFCommands"), {}));
            dfCommand(command.value_or(""));
            if (!command) error += localized("Cannot find the command for df, available space will not be shown");
        }

        if (stopped()) return TYRetCode::Cancelled;
        // Runs after the temporary folder is settled, because the test works inside it. A known
        // index from 1 to 3 is kept.
        if (modifyDateIndex() == 0) modifyDateIndex(modifyDateTest());
        if (cpFlags().empty()) cpFlags(valueForConfigKey("TYRemoteCPFlags").stringValue());

        if (stopped()) return TYRetCode::Cancelled;
        if (groups().empty()) {
            reportProgress(localized("Finding groups..."));
            platform::Array list;
            // No answer about the groups leaves an empty list, and the next probe asks again
            // because the list is still empty.
            if (auto names = getGroups())
                for (const std::string& name : *names) list.emplace_back(name);
            groups(list);
        }

        if (stopped()) return TYRetCode::Cancelled;
        if (isVerify) {
            reportProgress(localized("Finding filesystems..."));
            allocateFileSystems();
        }
    } catch (const std::exception& exception) {
        // After a cancel the exception text is left out of the error, and the check behind the
        // block answers Cancelled.
        if (!stopped()) error += exception.what();
    }
    if (stopped()) return TYRetCode::Cancelled;
    return result;
}

// Tries the candidates in order, each on a session of its own, and stops at the first that opens
// without echo and passes the compatibility test. Leaves remoteShell set in either case; the
// caller judges the outcome by the session, the echo flag and the error text.
void TYRexecFileSystemRep::findMeAGoodShell(std::string* errorString) {
    std::string scratch;
    std::string& error = errorString ? *errorString : scratch;
    const StringArray candidates = stringList(valueForConfigKey("TYDefShells"), {"sh", "ksh", "ash", "zsh"});
    for (const std::string& candidate : candidates) {
        // Echo flag, error text and refusal mark describe one attempt, so they are reset for each
        // candidate. Left over, they would reject a good shell for the fault of the one before.
        commandEcho(0);
        remoteShell(candidate);
        // The running session still belongs to the previous shell. It is shut down, released and
        // forgotten, so that takeProbeSession opens one with the new candidate.
        if (auto old = handle()) {
            old->shutdownConnection();
            old->releaseHandle();
            handle(nullptr);
        }
        error.clear();
        lastConnectionRefused_ = false;
        auto session = takeProbeSession(&error);
        if (loadStatus() == 0) return;
        // A refusal is of the user and password, whatever the shell: another
        // shell would only send them again, one more failed log-in each.
        if (!session && lastConnectionRefused()) return;
        if (!session || commandEcho() != 0 || isSHCompatible(std::nullopt) != 1) continue;
        // Has to come before the next line, since programPath chooses between asking the shell's
        // type command and walking the search path by this flag. If no path is found the bare name
        // remains.
        typeWorks(checkTypeWorks());
        remoteShell(programPath(std::nullopt, candidate).value_or(candidate));
        return;
    }
    reportProgress(localized("No shell found, reverting to /bin/sh"));
    remoteShell("/bin/sh");
}

TYRemoteOSType TYRexecFileSystemRep::findOSType() {
    platform::Value reply;
    // A reply that is not text becomes an empty string, which osTypeForReply maps to the unknown
    // type.
    run("ostype", &reply);
    return osTypeForReply(reply.isString() ? reply.asString() : std::string());
}

int TYRexecFileSystemRep::isRootTest() {
    platform::Value reply;
    run("isroottest", &reply);
    if (reply.isString()) return 0;
    const std::string line = dataText(reply);
    // A reply that does not start with "uid=" says nothing about the user, so the earlier answer
    // is kept rather than replaced by 0.
    if (line.size() < 5 || line.rfind("uid=", 0) != 0) return isRoot();
    // "uid=0" and not the start of a longer number.
    return line.rfind("uid=0", 0) == 0 && !(line.size() > 5 && std::isdigit(static_cast<unsigned char>(line[5]))) ? 1
                                                                                                                  : 0;
}

std::string TYRexecFileSystemRep::findHomeDir(const std::optional<std::string>& candidate) {
    // A candidate that exists on the host saves asking for the home folder. The probe passes none.
    if (candidate && !candidate->empty() && fileExistsAtPath(*candidate)) return *candidate;
    platform::Value reply;
    if (run("findhomedir", &reply) != kCommandOK || !reply.isString()) return "";
    const StringArray lines = linesWithoutPrompt(reply.asString(), promptSequence());
    if (lines.empty()) return "";
    // The answer is the final line of the list, without the carriage returns that a terminal
    // session leaves at line ends.
    std::string home = lines.back();
    while (!home.empty() && home.back() == '\r') home.pop_back();
    return home;
}

// Answers the result code of the command and not a truth value; callers compare it with
// kCommandOK.
int TYRexecFileSystemRep::createDirectory(const std::string& path) {
    platform::Value reply;
    const BourneWord word = bourneString(path);
    return run("createdirectory", &reply, {word, word});
}

std::optional<std::string> TYRexecFileSystemRep::findTempDir(const std::optional<std::string>& candidate,
                                                             std::string* error) {
    if (candidate && !candidate->empty() && fileExistsAtPath(*candidate)) return candidate;
    const char separator = separatorChar();
    const std::string base = stringByAppendingPathComponent(homePath(), ".tessaray", separator);
    // The empty name stands for the base folder itself and must come first, because the four
    // subfolders are created inside it. An existing folder is accepted without a create command,
    // so a repeated probe changes nothing.
    for (const char* folder : {"", "bin", "etc", "doc", "tmp"}) {
        const std::string path = *folder ? stringByAppendingPathComponent(base, folder, separator) : base;
        if (fileExistsAtPath(path, TYFileType::Folder) || createDirectory(path) == kCommandOK) continue;
        if (error) *error += platform::format(localized("Filesystem Error: could not create %@!"), path);
        // Gives up at the first folder that cannot be made, so the result is never a path whose
        // neighbours are missing.
        return std::nullopt;
    }
    return stringByAppendingPathComponent(base, "tmp", separator);
}

// Derives the unit of du from a test file in the temporary folder, by dividing 4096 by the count
// du prints for it. A count of 8 gives 512 bytes and a count of 4 gives 1024. The answer 0 means
// undetermined, and an explanation is then added to the error text.
std::uint32_t TYRexecFileSystemRep::findDirBlockSize(std::string* error) {
    const std::string path =
        stringByAppendingPathComponent(tmpDir(), platform::format("dutest%d", uniqueNumber_), separatorChar());
    const BourneWord word = bourneString(path);
    platform::Value reply;
    run("finddusize", &reply, {word, word, TYPlainText("4095"), word, word, word});
    std::uint32_t size = 0;
    if (reply.isArray()) {
        // du prints the path as it is, not quoted.
        for (const auto& item : reply.asArray()) {
            const std::string line = item.stringValue();
            // Other output may surround the answer, so just the line that names the test file is
            // read, and its first column is the count.
            if (line.find(path) == std::string::npos) continue;
            const std::size_t cut = line.find_first_of(" \t\n");
            const std::string count = line.substr(0, cut);
            platform::log(3, className(), "findDirBlockSize:", "DUSIZE=" + count);
            if (!count.empty() && std::isdigit(static_cast<unsigned char>(count.front()))) {
                // The test for a positive count keeps a reported size of 0 from causing a division
                // by zero.
                const int units = intValue(count);
                if (units > 0) size = 4096u / static_cast<std::uint32_t>(units);
            }
            break;
        }
    }
    if (size == 0 && error)
        *error += platform::format(
            localized("Cannot determine filesystem blocksize, file sizes may not be displayed correctly. Cause: unable "
                      "to create temporary file %@. This may also prevent successful file transfers from the local "
                      "filesystem to %@.\n"),
            path, remoteHostName());
    return size;
}

void TYRexecFileSystemRep::findremoteCompressProgram() {
    reportProgress(localized("Verifying unzip/compress/uncompress..."));
    // The list is in order of preference: the first archiver the host has is taken and the others
    // are not asked for.
    for (const std::string& name : stringList(valueForConfigKey("TYDefRemoteArchiveUtils"), {"gnutar", "tar"}))
        if (auto path = programPath(std::nullopt, name)) {
            archiverPath(*path);
            break;
        }
    for (const std::string& local : stringList(valueForConfigKey("TYDefLocalUnzipUtils"), {"/usr/bin/unzip"}))
        if (platform::FileManager::exists(local)) localUnzipPath(local);

    const StringArray remote =
        stringList(valueForConfigKey("TYDefRemoteCompressUtils"), {"gzip", "gunzip", "compress", "uncompress"});
    const StringArray local =
        stringList(valueForConfigKey("TYDefLocalCompressUtils"),
                   {"/usr/bin/gzip", "/usr/bin/gunzip", "/usr/ucb/compress", "/usr/ucb/uncompress"});
    // Both lists hold pairs, a packer at an even index and its unpacker right after it, so the
    // loop steps by two and needs i + 1 to be valid in both. With the defaults, i = 0 is gzip with
    // gunzip and i = 2 is compress with uncompress.
    for (std::size_t i = 0; i + 1 < remote.size() && i + 1 < local.size(); i += 2) {
        if (auto compressor = programPath(std::nullopt, remote[i])) {
            compressPath(*compressor);
            if (auto uncompressor = programPath(std::nullopt, remote[i + 1])) uncompressPath(*uncompressor);
        }
        if (!compressPath().empty() && !uncompressPath().empty() && platform::FileManager::exists(local[i]) &&
            platform::FileManager::exists(local[i + 1])) {
            localCompressPath(local[i]);
            localUncompressPath(local[i + 1]);
            // Compressed transfers need the programs at both ends, so the flag is set only when
            // the host's pair is known and the local pair exists too.
            usesCompress(1);
            return;
        }
    }
    usesCompress(0);
}

// ---- programs and paths ----------------------------------------------------------------------------------

std::optional<std::string> TYRexecFileSystemRep::programPath(const std::optional<std::string>& knownPath,
                                                             const std::optional<std::string>& name) {
    // A configured path wins if the file exists on the host. Otherwise the name is searched, by
    // the shell's type command where checkTypeWorks approved it and by testing each folder of the
    // search path where not.
    if (knownPath && !knownPath->empty() && fileExistsAtPath(*knownPath)) return knownPath;
    if (!name || name->empty()) return std::nullopt;
    return typeWorks() != 0 ? pathForCommandByType(*name) : pathForCommandByWalkPath(*name);
}

std::optional<std::string> TYRexecFileSystemRep::pathForCommandByType(const std::string& name) {
    platform::Value reply;
    run("type", &reply, {TYPlainText(name)});
    if (!reply.isString()) return std::nullopt;
    const std::string& text = reply.asString();
    // Tested on the whole text first, since a failure message also ends in words that could be
    // mistaken for an answer.
    if (text.find("not found") != std::string::npos) return std::nullopt;
    const StringArray lines = linesWithoutPrompt(text, promptSequence());
    // Reads from the end of the list, skips blank lines and lets the first line with words decide.
    // "ls is /usr/bin/ls" yields its last word, "/usr/bin/ls".
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const StringArray words = blankSeparated(*line);
        if (words.empty()) continue;
        // bash names a remembered program as "ls is hashed (/usr/bin/ls)".
        const std::string word = stripParentheses(words.back());
        // An alias or a builtin names no program.
        if (word.empty() || word.front() != '/') return std::nullopt;
        return word;
    }
    return std::nullopt;
}

std::optional<std::string> TYRexecFileSystemRep::pathForCommandByWalkPath(const std::string& name) {
    // The file tests below read the start of a reply line, which an echoed command would upset, so
    // no search is made on an echoing session.
    if (commandEcho() != 0) return std::nullopt;
    std::string separators = valueForConfigKey("TYDefPathSeparator").stringValue();
    if (separators.empty()) separators = ":";
    const char separator = separatorChar();
    for (const std::string& folder : tokenizeStringWithDelimiters(shellSearchPath(), separators)) {
        // Empty pieces are passed over, and so is a piece that is itself a separator. With the
        // path "/usr/bin:/bin" and the name "ls", "/usr/bin/ls" is tested first and then
        // "/bin/ls"; the first hit wins, as in a shell.
        if (folder.empty() || folder.find_first_of(separators) != std::string::npos) continue;
        const std::string path = stringByAppendingPathComponent(folder, name, separator);
        if (fileExistsAtPath(path)) return path;
    }
    return std::nullopt;
}

// The type picks the test command: folder, plain file, or mere existence for anything else, such
// as the 0 of the short overload. The host reports success with a leading 0, which is turned into
// 1 here. No session or no text reply counts as not existing.
int TYRexecFileSystemRep::fileExistsAtPath(const std::string& path, int type,
                                           const platform::Ref<TYRemoteFileHandle>& session) {
    if (!session) return 0;
    const BourneWord word = bourneString(path);
    const char* command = type == TYFileType::Folder      ? "testdirectory"
                          : type == TYFileType::PlainFile ? "testfile"
                                                          : "test";
    platform::Value reply;
    CommandParser::runWithConnection(selfAs<TYFileSystemRep>(), session, &reply, 0, command, {word, word});
    if (!reply.isString()) return 0;
    const StringArray lines = linesWithoutPrompt(reply.asString(), promptSequence());
    return !lines.empty() && beginsWithZero(lines.back()) ? 1 : 0;
}

int TYRexecFileSystemRep::fileExistsAtPath(const std::string& path, int type) {
    return fileExistsAtPath(path, type, handle());
}

int TYRexecFileSystemRep::fileExistsAtPath(const std::string& path) { return fileExistsAtPath(path, 0, handle()); }

// Works in two directions. With a path it sets it on the session and answers whether that
// succeeded; without one it asks the host for its PATH, stores it as the site's search path and
// answers 1 even if none was found.
int TYRexecFileSystemRep::setSearchPath(const std::optional<std::string>& path) {
    platform::Value reply;
    if (path && !path->empty()) return run("setsearchpath", &reply, {bourneString(*path)}) == kCommandOK ? 1 : 0;
    run("findsearchpath", &reply);
    const std::string text = reply.isString() ? reply.asString() : std::string();
    const std::size_t at = text.find("PATH=");
    if (at != std::string::npos) {
        // Skips the five characters of "PATH=" and reads to the end of the line.
        // "PATH=/usr/bin:/bin" followed by a carriage return and a newline stores "/usr/bin:/bin";
        // a reply without a newline is taken to its end.
        const std::size_t start = at + 5;
        const std::size_t end = text.find('\n', start);
        std::string found = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!found.empty() && found.back() == '\r') found.pop_back();
        shellSearchPath(found);
    }
    return 1;
}

// The type command is trusted to find programs if its answer mentions "shell builtin" or "whence".
// Otherwise the answer 0 sends programPath to the folder walk.
int TYRexecFileSystemRep::checkTypeWorks() {
    platform::Value reply;
    run("checktype", &reply);
    const std::string text = reply.isString() ? reply.asString() : std::string();
    return text.find("shell builtin") != std::string::npos || text.find("whence") != std::string::npos ? 1 : 0;
}

int TYRexecFileSystemRep::isSHCompatible(const std::optional<std::string>& shellPath) {
    platform::Value reply;
    if (shellPath && !shellPath->empty())
        run("shcompatibility", &reply, {bourneString(*shellPath)});
    else
        run("shcompatibility", &reply, {TYPlainText("")});
    if (!reply.isString()) return 0;
    // Judged like the file tests: the last line of the list has to start with 0.
    const StringArray lines = linesWithoutPrompt(reply.asString(), promptSequence());
    return !lines.empty() && beginsWithZero(lines.back()) ? 1 : 0;
}

// ---- listing flags, free space, dates, groups ----------------------------------------------------------------

int TYRexecFileSystemRep::ownerColumnWidth(const std::string& line) {
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n && isBlank(line[i])) ++i;
    while (i < n && !isBlank(line[i])) ++i;   // the mode
    while (i < n && isBlank(line[i])) ++i;
    const std::size_t links = i;
    while (i < n && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    // A second column that is not purely digits, or a line that ends there, is no long-listing
    // entry.
    if (i == links || i >= n || !isBlank(line[i])) return 0;
    const std::size_t start = i + 1;   // just after the blank that follows the link count
    i = start;
    while (i < n && isBlank(line[i])) ++i;
    if (i >= n) return 0;
    while (i < n && !isBlank(line[i])) ++i;   // the owner
    while (i < n && isBlank(line[i])) ++i;
    if (i >= n) return 0;   // no group
    return static_cast<int>(i - start);
}

bool TYRexecFileSystemRep::lsFlagsReplyParses(const std::string& reply) {
    // Flags with F make ls append type markers to names, which the parser must know in order to
    // strip them. They are read from lsFlags(), so the flags under test have to be stored there
    // before this call.
    const bool markers = lsFlags().find('F') != std::string::npos;
    const std::string_view text(reply);
    for (std::size_t at = 0; at < text.size();) {
        const TYListingLine line = parseListingLine(text, at, 0, markers);
        // Stopping when the parser makes no progress keeps the loop from running forever on text
        // it cannot advance through.
        if (line.next <= at) break;
        at = line.next;
        // The test listing is expected to contain the entry "/". It counts only with permissions,
        // owner, group and date all read; flags that drop the group, for example, are turned down.
        if (!line.entry || line.entry->name != "/") continue;
        const TYListingEntry& entry = *line.entry;
        if (entry.permissions > 0 && !entry.owner.empty() && !entry.group.empty() && entry.date) return true;
    }
    return false;
}

std::optional<std::string> TYRexecFileSystemRep::getLsFlags(const StringArray& candidates) {
    const std::string path = lsPath();
    const std::string previous = lsFlags();
    for (const std::string& flags : candidates) {
        platform::Value reply;
        run("lsflagtest", &reply, {bourneString(path), TYPlainText(flags)});
        const std::string bytes = dataText(reply);
        // If the bytes are not valid in the session encoding they are parsed undecoded, so a stray
        // character does not disqualify the flags.
        const std::string text = platform::TextEncoding::decode(bytes, characterEncoding()).value_or(bytes);
        // The candidate is stored just for the parse, which reads it from the site, and the
        // previous flags come back at once. The caller stores the winner.
        lsFlags(flags);
        const bool parses = lsFlagsReplyParses(text);
        lsFlags(previous);
        if (!parses) continue;
        // Only the first line is measured; the loop ends after one round and merely covers an
        // empty text.
        for (const std::string& line : lineArray(text)) {
            ownerNameLength(ownerColumnWidth(line));
            break;
        }
        return flags;
    }
    return std::nullopt;
}

// The short form is tried with each candidate before the long form is tried with any. The long
// form sets usesLongDF, so that flag and the returned command belong together.
std::optional<std::string> TYRexecFileSystemRep::dfTest(const StringArray& candidates) {
    for (const std::string& command : candidates) {
        platform::Value reply;
        if (run("dftest", &reply, {TYPlainText(command)}) == kCommandOK) return command;
    }
    for (const std::string& command : candidates) {
        platform::Value reply;
        if (run("longdftest", &reply, {TYPlainText(command)}) == kCommandOK) {
            usesLongDF(1);
            return command;
        }
    }
    return std::nullopt;
}

int TYRexecFileSystemRep::modifyDateTest() {
    // Three ways to write the same date for touch: with -t and seconds, with -t to the minute, and
    // the older form without an option. The most exact comes first, and the position counted from
    // 1 is the result, so the order is part of the stored setting.
    static const char* const arguments[] = {"-t 199703011201.01", "-t 199703011201", "199703011201"};
    const BourneWord folder = bourneString(tmpDir());
    const BourneWord name = bourneString("_ty___11___");
    for (int i = 0; i < 3; ++i) {
        platform::Value reply;
        run("modifydate_test", &reply, {folder, name, TYPlainText(arguments[i]), name, name});
        if (reply.isString() && beginsWithZero(reply.asString())) return i + 1;
    }
    // 0 says that no form worked, and remoteTest runs the test again whenever it finds 0.
    return 0;
}

std::optional<StringArray> TYRexecFileSystemRep::getGroups() {
    // Root may assign any group, so the host's full list is asked for first. If that yields no
    // names the code goes on to the user's own groups below.
    if (isRoot()) {
        platform::Value reply;
        run("getallgroups", &reply);
        // A session that ended during the command leaves a partial or empty reply, so no list is
        // made from it.
        if (hasTerminated()) return std::nullopt;
        const std::string bytes = dataText(reply);
        const std::string text = platform::TextEncoding::decode(bytes, characterEncoding()).value_or("");
        StringArray names;
        // Empty lines, comment lines and a line holding just "0" are no group names.
        for (const std::string& line : lineArray(text))
            if (!line.empty() && line != "0" && line.front() != '#') names.push_back(line);
        if (!names.empty()) return names;
    }
    if (hasTerminated()) return std::nullopt;
    platform::Value reply;
    run("getgroups", &reply);
    const std::string bytes = dataText(reply);
    if (bytes.empty()) return std::nullopt;
    // Owner and group names are read as UTF-8.
    const std::string text = platform::TextEncoding::decode(bytes, platform::TextEncoding::UTF8).value_or(bytes);
    StringArray names = tokenizeStringWithDelimiters(text, " \t\r\n");
    // A single piece that still contains a blank means the text was not split into words, so it is
    // not taken for a group name.
    if (names.size() == 1 && names.front().find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
    return names;
}

}   // namespace tessaray
