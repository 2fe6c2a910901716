// The FTP engine of one main window. The window starts one command at a time
// with DoCommand; the engine copies the command's parameters (FtpCommand.h)
// and runs it on a new worker thread. While it runs, the window polls the
// progress, the current file, the end of the command and a waiting question;
// a question (FtpQuestion.h) blocks the worker until the window answers it.
// After the command the window reads the results (error, reply, result
// text, lists) and decides what to start next.
//
// Every accessor of the window side may be called while a command runs:
// the progress values are protected values, and the results are copies
// taken under the engine's lock from what the worker hands over when the
// command ends (DoCommand clears the error, the reply and the result text
// at the start). The window side runs on one thread, never on the worker;
// debug builds check that.
//
//   CFtpClient client;
//   client.DoCommand(cmd::CWD{"/pub"});
//   ... on the window's timer:
//   if (auto question = client.WaitingQuestion())
//       client.AnswerQuestion({kBtnOK});
//   if (client.CommandFinished() && client.Error() != FtpNoErr)
//       show(client.ErrorName());
#pragma once

#include "brimfile/engine/CDir.h"
#include "brimfile/engine/CFileInfoList.h"
#include "brimfile/engine/CFtpConnection.h"
#include "brimfile/engine/CMacFSFinder.h"
#include "brimfile/engine/CTransferEstimate.h"
#include "brimfile/engine/FtpCommand.h"
#include "brimfile/engine/FtpQuestion.h"
#include "brimfile/engine/MacFSTypes.h"
#include "brimfile/engine/YString.h"

#include "platform/core/Clock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace brimfile {

// The format of the last listing.
enum EServerType : int {
    kServerUnknown = 0,
    kServerUNIX = 1,
    kServerDOS = 2,
    kServerVMS = 3,
    kServerMACOS = 4,
};

// The progress of a transfer.
struct TransferProgress {
    // The seconds left while nothing tells them yet (no data has flowed).
    static constexpr std::uint32_t kUnknown = 0xFFFFFFFF;

    unsigned percent = 0;            // 0 to 100
    std::uint32_t secondsLeft = 0;   // never cut short; kUnknown when not known

    bool operator==(const TransferProgress&) const = default;
};

// The bytes of a transfer command: those moved so far and those it moves
// in all (0 when not known).
struct TransferBytes {
    std::uint64_t done = 0;
    std::uint64_t total = 0;

    bool operator==(const TransferBytes&) const = default;
};

class CFtpClient : protected CFtpConnection {
public:
    CFtpClient();
    // Asks a running command to end (a pending question is answered with
    // Cancel), waits for it, and closes the sockets.
    ~CFtpClient() override;

    // --- commands (window side) ---

    // Starts a command on a new worker thread, suspended on request (it
    // then waits for Start before it transfers). False while a command
    // runs, when a list can't be copied or the thread can't be started;
    // true for cmd::NONE without starting anything.
    bool DoCommand(const Command& command, bool suspended = false);
    bool CommandFinished() { return fCommand.Get() == cmdNONE; }
    // Called on the worker thread once a command has ended (CommandFinished
    // is true by then), so the window need not wait for its next look: it
    // may only hand the news over to its own thread, and must not touch
    // the engine, which may be gone by the time it runs. Set while no
    // command runs.
    void SetCommandEnded(std::function<void()> callback);
    // Called on the worker thread, under the same terms, once a question is
    // waiting for the window's answer (WaitingQuestion has it by then).
    void SetQuestionAsked(std::function<void()> callback);
    // The running command; cmdNONE when none.
    ECommands RunningCommand() { return fCommand.Get(); }
    // The user's stop request; the command ends at its next check.
    void AbortTransmission() { StopThread(); }
    bool Aborting() { return ThreadShouldStop(); }
    // Releases or holds a command started suspended.
    using CThread::Start;
    using CThread::Suspend;
    // Asks the worker to give up; when connected, answers a pending question
    // with Cancel, waits for the command to end (0.1 s steps), sends QUIT
    // without waiting and closes the sockets. Always true.
    bool Disconnect();
    // Stops the running command as the stop button does (an upload's
    // partial remote file is removed, a download's partial file goes) and
    // waits for its end, answering its questions with Cancel; then closes
    // the connection as Disconnect does.
    void StopAndDisconnect();

    // The last command as its run left it (a walk may have filled in sizes
    // of its entries): the window keeps it to run it again after a
    // reconnect. Read while no command runs.
    Command LastCommand() const;

    // --- questions (window side) ---

    // Whether the running command waits for an answer.
    bool QuestionWaiting() { return fThrMsg.IsWaiting(); }
    // A copy of the question the running command waits on; none when it
    // waits on nothing.
    std::optional<Question> WaitingQuestion();
    // Answers the waiting question, which lets the worker go on; false when
    // none waits (a disconnect may have answered it).
    bool AnswerQuestion(const Answer& answer);

    // --- progress, read at any time (the IfNew forms: only a value stored
    // since the last read) ---
    TransferProgress Progress() { return fProgress.Get(); }
    bool ProgressIfNew(TransferProgress& out) { return fProgress.GetIfNew(out); }
    // Bytes per second.
    unsigned long Rate() { return fRate.Get(); }
    bool RateIfNew(unsigned long& out) { return fRate.GetIfNew(out); }
    TransferBytes Bytes() { return fBytes.Get(); }
    // "<A> " or "<B> " and the name of the file in transfer.
    YString CurrentFile() { return fCurrentFile.Get(); }
    bool CurrentFileIfNew(YString& out) { return fCurrentFile.GetIfNew(out); }

    // --- results of the last command, read at any time ---

    // FtpNoErr when the command succeeded (and while one runs).
    BrimfileError Error() const;
    // The text of Error(): the server's message for FtpReplyErr, else the
    // localized text of the code.
    YString ErrorName() const;
    // The last reply of the command (code, class and message).
    CReply Reply() const;
    // The command's result text: the folder of cmd::PWD, cmd::LOGN and
    // cmd::LIST, the counts of cmd::SIZE and cmd::FIND.
    YString CurrentDir() const;
    // The entries of the last cmd::LIST, and the hits of the last cmd::FIND
    // in list mode (copies: new entries each time).
    CFileInfoList FileList() const;
    // The entries of the last cmd::LIST themselves, taken over (FileList is
    // empty afterwards).
    CFileInfoList TakeFileList();
    CFileInfoList FoundList() const;
    // The host of the last cmd::CONN.
    YString ServerName() const;
    // The (local) name of the file whose transfer failed last in the last
    // transfer command; empty when none failed.
    YString FailedFile() const;
    // The remote name of a partial file that a stop of the last upload
    // left on the server; empty when none was left.
    YString KeptPartialFile() const;
    // The links inside the folders of the last download that it left out:
    // not followed, or leading back into the folders it was walking.
    int LinksLeftOut() const;
    // The system's reason for the last local file that could not be made
    // or written ("No space left on device"); empty when none failed.
    YString LocalReason() const;
    bool Connected() { return fConnected.Get(); }
    EServerType ServerType() const { return fServerType.load(); }
    // "/" and, while the server type is unknown or DOS, a drive root ("C:\").
    bool IsRootDir(const char* path) const;

    // Where the transfer rate and the reply time-outs read the time (the
    // system's clock unless a test gives another); set while no command runs.
    void SetClock(const platform::Clock* clock);

    // --- listing parsers (also used on their own, while no command runs) ---

    // Parses the line into the list with the listing's format, or with the
    // other formats when that one does not fit the line; the first format
    // that fits a line of a new listing becomes its format (the one the
    // SYST text names is tried first). False with FtpListErr when no format
    // fits or the line is "." or "..".
    bool DecodeLine(const char* line, CFileInfoList& list);
    bool UnixListing(const char* line, CFileInfoList& list);
    bool DOSListing(const char* line, CFileInfoList& list);
    bool VMSListing(const char* line, CFileInfoList& list);
    bool MacOSListing(const char* line, CFileInfoList& list);
    // The name that ends a listing line: false (a listing error) for none,
    // "." or ".."; the time of ".." is kept as the folder's own.
    bool AcceptListedName(const std::string& name, const FTIME_T& time);
    static int MonthStringToNumber(const char* word);
    static bool IsMonthName(const char* word) { return MonthStringToNumber(word) != 0; }
    static bool OnlyDigits(const char* word);
    static void ConvertYearOrTime(const char* word, FTIME_T& time);
    static YString ConvertPercent(const char* name);
    // The mode of a downloaded file from a listing's permission text (the
    // download then takes the umask's bits away).
    unsigned GetPermModeT(const char* permission) const;

    // A server may list folders without end (each folder holding another,
    // PWD always the same): the walks of the size, download, remove, find
    // and permission commands go at most this many folder levels deep and
    // then fail with FtpDirDepthErr.
    static constexpr int kMaxFolderDepth = 256;

    // A listing is read up to these limits. A line longer than
    // kMaxListingLine bytes ends the reading with FtpListLongLineErr; past
    // kMaxListingEntries entries or kMaxListingBytes bytes the rest is left
    // out and the command ends with FtpListTooLongErr. Both keep the entries
    // read before, and their texts name the folder.
    static constexpr int kMaxListingLine = 8192;
    static constexpr int kMaxListingEntries = 1000000;
    static constexpr std::uint64_t kMaxListingBytes = std::uint64_t{256} << 20;

    // --- options, set while no command runs ---
    using CFtpConnection::fPassive;        // passive data connections
    using CFtpConnection::fReplyTimeout;   // seconds a control reply may take (120)
    std::uint32_t fBinCre = 0, fBinTyp = 0, fTxtCre = 0, fTxtTyp = 0;
    bool fShowPer = false;      // keep names beginning with "."
    bool fShowAlias = false;    // keep symbolic links
    bool fConvPercent = true;   // decode %XX in MACOS listings
    bool fResolveLinks = true;
    bool fDefPerm = false;   // downloads get mode 0644 (less the umask)
    YString fDownAsTxt;      // ASCII name templates
    bool fUnicode = true;    // the server names in UTF-8 (accents perhaps decomposed), else in Mac Roman
    // The listing limits in force (lower ones serve tests).
    int fListingEntryLimit = kMaxListingEntries;
    std::uint64_t fListingByteLimit = kMaxListingBytes;

protected:
    int RunThreadFunc() override;

private:
    // One file's transfer, run on the worker by the transfer commands.
    friend class CFileTransfer;
    friend class CFileDownload;
    friend class CFileUpload;

    // What the question slot holds: the worker's question, then the
    // window's answer.
    struct ThreadMessage {
        Question question;
        Answer answer;
    };

    // What the window reads after a command; filled in by the worker when
    // the command ends, under fResultLock.
    struct CommandResult {
        BrimfileError error = FtpNoErr;
        CReply reply;
        YString currentDir;
        YString serverName;
        YString connectTarget;
        YString failedFile;
        YString keptPartialFile;
        int linksLeftOut = 0;
        YString localReason;
        YString listedFolder;
        CFileInfoList fileList;
        CFileInfoList foundList;
    };

    // --- command engine ---
    // Runs the command held in fRun on the worker: one overload per
    // command, each naming the function that does the work.
    bool RunCommand();
    bool Run(cmd::NONE&) { return true; }
    bool Run(cmd::CONN& command);
    bool Run(cmd::LOGN& command);
    bool Run(cmd::LIST&);
    bool Run(cmd::CWD& command);
    bool Run(cmd::CDUP&);
    bool Run(cmd::PWD&);
    bool Run(cmd::GET& command);
    bool Run(cmd::PUT& command);
    bool Run(cmd::MKD& command);
    bool Run(cmd::RMV& command);
    bool Run(cmd::REN& command);
    bool Run(cmd::SIZE& command);
    bool Run(cmd::FIND& command);
    bool Run(cmd::PERM& command);
    bool Run(cmd::SDEFP& command);
    bool Run(cmd::GDEFP&);
    bool Run(cmd::GETBBE& command);
    bool Run(cmd::PUTBBE& command);
    bool Run(cmd::CDIFDIR& command);
    bool Run(cmd::NOOP&);
    // Hands the command's results over to the window side.
    void PublishResults(ECommands command);
    // Debug builds: the window side never runs on the worker, and the
    // worker's questions never on the window side.
    void AssertWindowSide() const;
    void AssertWorker() const;
    // Worker's side of a question: posts it with fError as its code and
    // fButtons as its buttons, waits for the window's answer (Cancel when
    // disconnecting) and returns the seconds waited.
    long ForwardMsgAndWait(Question question);
    // The answer to the last question.
    Answer TakeAnswer() { return fThrMsg.Get().answer; }
    // Sets fError and fButtons, asks, keeps the answer's button under the
    // code when asked to, and returns the answer.
    Answer AskFor(BrimfileError code, std::uint32_t buttons, Question question, bool keep = true);
    EQuestionButtons Ask(BrimfileError code, std::uint32_t buttons, const char* text, bool keep = true);
    // A notice: the answer is not kept; fError is left at the notice's code.
    void Notify(BrimfileError code, Question question);
    bool FinishControlCommand();
    // Ends a transfer: ABOR when fError is set, the data connection closed,
    // the transfer's reply and ABOR's read.
    bool FinishDataTransferCommand();
    // How long the reply to ABOR is waited for after the transfer's own
    // reply (seconds on the engine's clock).
    static constexpr double kAbortReplyGrace = 2.0;
    bool UserStopRequest() { return StopRequested() || DisconnectRequested(); }
    // The same for a client given as a walk's user value (null: false).
    static bool UserStopRequestOf(void* client);
    bool UserStop() const { return fError == FtpUserErr || fError == FtpDiscErr; }
    bool ConnectionLost() const { return fError == FtpSendErr || fError == FtpRecvErr || fError == FtpClosedErr; }
    void ReportProgress();
    // The transfer's clock starts now, with what it counted.
    void StartProgress();
    // One more file is done with (sent, skipped or failed).
    void FileDone();
    // Goes back to a remembered folder, or one level up when none was known.
    bool GoBack(const YString& remembered);

    // --- log-in and single commands ---
    bool ConnectCommand(const YString& address);
    // The texts asked for are kept in the command.
    bool Login(cmd::LOGN& texts);
    // Makes sure a log-in text is there, asking the window when it is empty.
    bool EnsureLoginText(YString& text, BrimfileError code);
    bool Noop();
    bool Cwd(const char* folder);
    bool Cdup();
    bool Pwd(YString* out = nullptr);
    bool Syst(YString& out);
    bool Mkd(const char* name, bool fromCommand, YString* madeName = nullptr);
    bool RenameFile(const YString& oldName, const YString& newName);
    // SITE UMASK with the mask, or without an argument for null.
    bool DefPerm(const char* mask);
    bool ChangePerm(const cmd::PERM& command);
    bool ChangePerm(const char* mode, const char* name);
    bool Dele(const char* name);
    bool Rmd(const char* name);
    bool GetLinkSize(const char* name, std::uint64_t& size);
    // Sends the command again with the name in the decomposed UTF-8 form
    // that some servers keep.
    bool TryAgainForUnicodeServer(const char* command, const char* name);
    static YString DecomposedName(const char* macRomanName);

    // --- listings ---
    bool List(CFileInfoList* target = nullptr);
    // Lists with fShowPer on and fShowAlias as given; both are restored.
    bool ListWith(CFileInfoList& target, bool showAlias);
    using LinkTargets = std::unordered_map<const FileInfoClass*, std::string>;
    // Lists a folder of a download's walk (links kept as the options say),
    // with the targets its link lines named.
    bool ListForWalk(CFileInfoList& target, LinkTargets& targets);
    // Whether a walk of the folder `here` goes on into a link found in it:
    // links are followed when the options say so, never into a folder the
    // walk is already in. One not followed is counted when `count`; a
    // followed link to a folder gives the folder's path in `resolved`.
    bool FollowsLink(const FileInfoClass& link, const LinkTargets& targets, const YString& here, bool count,
                     std::string& resolved);
    // Marks a folder reached through a link as walked while it lives.
    class FollowedLink {
    public:
        FollowedLink(CFtpClient& client, std::string path) : fClient(client) {
            fClient.fFollowedLinks.push_back(std::move(path));
        }
        ~FollowedLink() { fClient.fFollowedLinks.pop_back(); }
        FollowedLink(const FollowedLink&) = delete;
        FollowedLink& operator=(const FollowedLink&) = delete;

    private:
        CFtpClient& fClient;
    };
    EServerType UnixOrMacOS(const char* line) const;
    // The format the SYST text names, or unknown.
    EServerType SystemFormat() const;
    // How one line fitted one format's parser.
    enum class LineFit { kEntry, kSkipped, kDotName, kNoFit, kNameAlone, kNoMemory };
    LineFit FitLine(EServerType type, const char* line, CFileInfoList& list);
    LineFit FitUnix(const char* line, CFileInfoList& list);
    LineFit FitDOS(const char* line, CFileInfoList& list);
    // continuing: the line holds the fields of the pending name.
    LineFit FitVMS(const char* line, CFileInfoList& list, bool continuing);
    LineFit FitMacOS(const char* line, CFileInfoList& list);
    // A parser's answer: true for an entry or a skipped line, else false
    // with the listing error that fits.
    bool FitAnswer(LineFit fit);
    bool AddEntry(CFileInfoList& list, FileInfoRef entry);
    void CheckLinks(CFileInfoList& list);

    // --- downloads ---
    bool GetFiles(CFileInfoList& list, ETransferType type);
    // Links below the top are counted only in a download's walk (as
    // fDownloadWalk says), where `targets` holds those of the list.
    std::uint64_t GetTotalFilesSize(CFileInfoList& list, int start, bool* ok = nullptr,
                                    const LinkTargets* targets = nullptr);
    bool RetriveFilesFromList(CFileInfoList& list, const FSRef* target, bool topLevel, const char* newName,
                              const LinkTargets* targets = nullptr);
    // One folder of the list, and one file of it with what follows a
    // failure; false when the download ends there.
    bool RetriveFolder(const FileInfoClass& item, const FSRef* target, const char* newName, bool moreItems,
                       const YString& remembered);
    bool RetriveListedFile(const FileInfoClass& item, const FSRef* target, const char* newName, bool moreItems);
    // One file, moved by a CFileDownload. size is the listing's;
    // listedExactly when that is the file's size in bytes (the transfer is
    // then checked against it, unless the server states a size of its own).
    bool RetriveFile(const char* remoteName, const char* localName, const FSSpec& target, const char* permission,
                     std::uint64_t size, bool listedExactly, bool moreItems, const UTCDateTime& listedTime = {});
    // The question about a file that exists already: the name shown, what
    // this computer's file is, and what the server's is (from its listing
    // when that is exact, else from SIZE and MDTM).
    Question ExistQuestion(const char* shownName, const FSSpec& localFile, const char* remoteName,
                           std::optional<std::uint64_t> listedSize, const UTCDateTime& listedTime);
    // The server's answer to SIZE; false when it has none (fError set only
    // when the connection failed or the command was stopped).
    bool RemoteFileSize(const char* name, std::uint64_t& size);
    // The modification time the server gives for a file (MDTM, UTC), in
    // seconds since 1970; false when it gives none. A server that does not
    // know the command is not asked again.
    bool RemoteFileTime(const char* name, std::int64_t& seconds);
    enum class FolderMade { kStop, kReady, kSkip };
    FolderMade MakeLocalFolder(const FSRef& parent, FSRef& folder, const char* name, bool moreItems);
    void SetCreatorAndType(const FSSpec& file, const char* permission, bool ascii);
    long ConvertBufferFromText(long count);
    // Removes every CR of a block; the new count.
    static long RemoveCR(char* block, long count);
    void PrepareFileNameTemplates();
    bool MatchFileNameTemplates(const char* name) const;
    void RemoveFileNameTemplates() { fNameTemplates.clear(); }
    // TYPE for a binary or an ASCII transfer.
    bool SetTransferType(ETransferType transferType);
    // The argument of TYPE: "A" for ASCII, "I" for binary.
    static const char* TypeArgument(ETransferType transferType);
    // Clears the progress values and takes the head entry of the transfer
    // list; false when there is none.
    bool BeginTransferList(const CFileInfoList& list, FileInfoRef& head);
    // The transfer type of a command: name templates for automatic, the
    // TYPE command otherwise; false for an unknown type or a refused TYPE.
    bool SelectTransferType(ETransferType transferType);
    static bool AnnouncedSize(const char* message, std::uint64_t& size);

    // --- uploads ---
    bool PutFiles(CFileInfoList& list, ETransferType type);
    std::uint64_t GetTotalLocalFilesSize(CFileInfoList& list);
    bool SendFilesFromList(CFileInfoList& list, CFileInfoList& remote, const char* newName);
    // One local item (file or folder) into the current remote folder, with
    // the retry under the decomposed UTF-8 name.
    bool SendItem(const FSSpec& local, const char* localName, const char* remoteName, bool isFolder, std::uint64_t size,
                  bool moreItems, CFileInfoList& remote, bool& makeFirst);
    bool SendFullDirectory(const FSSpec& folder, const char* remoteName, bool moreItems);
    bool TryToSendDirectory(const FSSpec& folder, const char* remoteName, bool moreItems, bool makeFirst,
                            bool noQuestion);
    bool CdOrMdAndCd(bool makeFirst, const char* name, YString& errorText);
    bool ReportNoDirUploadError(bool moreItems, const char* name, const char* errorText);
    enum class ExistenceCheck { kStop, kSkip, kSend, kOverwrite };
    ExistenceCheck CheckFileDirExistence(CFileInfoList& remote, const char* name, bool isFolder, bool& makeFirst,
                                         std::uint64_t size, bool moreItems, const FSSpec& local);
    bool TryToSendFile(const FSSpec& file, const char* localName, const char* remoteName, bool noQuestion);
    // One file, moved by a CFileUpload.
    bool SendFile(const FSSpec& file, const char* localName, const char* remoteName);
    long ConvertBufferIntoText(long count);

    // --- the depth of remote walks ---
    // One level of a walk, for the length of a call of the walk's function.
    class WalkLevel {
    public:
        explicit WalkLevel(CFtpClient& client) : fClient(client) { ++fClient.fWalkDepth; }
        ~WalkLevel() { --fClient.fWalkDepth; }
        WalkLevel(const WalkLevel&) = delete;
        WalkLevel& operator=(const WalkLevel&) = delete;
        // True past the limit, with fError set and the walk marked as cut.
        bool TooDeep() {
            if (fClient.fWalkDepth <= kMaxFolderDepth) return false;
            fClient.fError = FtpDirDepthErr;
            fClient.fWalkTooDeep = true;
            return true;
        }

    private:
        CFtpClient& fClient;
    };
    int fWalkDepth = 0;
    bool fWalkTooDeep = false;   // a walk of this command reached the limit

    // --- recursive remove, size, find and permissions ---
    bool RemoveFiles(CFileInfoList& items);
    bool RemoveFullDirectory(CFileInfoList& list);
    bool GetDirectorySize(const YString& folder);
    // The mode's first letter as cmd::FIND says.
    bool FindFile(const YString& pattern, const YString& folder, char mode);
    bool RecursivelyFindFile(char mode);
    bool ChangePermRecursively(CFileInfoList& list, const char* mode);
    static bool SameName(const char* a, const char* b);

    // --- the command: the engine's own copy, set by DoCommand and run by
    // the worker; the window side reads it only while none runs ---
    Command fRun;

    // --- worker results, handed over by PublishResults ---
    CFileInfoList fFileList;    // the last cmdLIST
    CFileInfoList fFoundList;   // hits of cmdFIND in list mode
    YString fCurrentDir;        // the command's result text
    YString fFailedFile;        // the file whose transfer failed last
    YString fKeptPartialFile;   // a partial file a stop left on the server
    YString fLocalReason;       // why a local file could not be made or written
    YString fListedFolder;      // the folder of the last listing

    // --- read by the window at any time ---
    CProtected<TransferProgress> fProgress;
    CProtected<unsigned long> fRate;        // bytes per second
    CProtected<TransferBytes> fBytes;       // moved so far and in all
    CProtected<YString> fCurrentFile;       // "<A> " or "<B> " and the file's name
    CProtected<ECommands> fCommand;         // the running command; cmdNONE when none
    std::function<void()> fCommandEnded;    // see SetCommandEnded
    std::function<void()> fQuestionAsked;   // see SetQuestionAsked
    mutable std::mutex fResultLock;
    CommandResult fResult;

    // --- the running transfer ---
    double fTotalBytes = 0;
    double fDoneBytes = 0;
    std::uint64_t fTotalFiles = 0;   // files the transfer counted before it began
    std::uint64_t fDoneFiles = 0;    // files it has finished with (sent, skipped or failed)
    CTransferEstimate fEstimate;
    std::uint32_t fButtons = kBtnNotChosen;   // offered by the question being asked
    CProtected<ThreadMessage> fThrMsg;
    EQuestionButtons fAnswers[kBrimfileErrorCount] = {};
    FTIME_T fDirTime{-1, 0, 0, 0, 0, 0};
    // Also read by the window side (ServerType, IsRootDir).
    std::atomic<EServerType> fServerType{kServerUnknown};
    // The type of the running transfer command (automatic: each file's by
    // the name templates).
    ETransferType fTransferType = kTransferBinary;
    bool fSizeUnsupported = false;   // the server refused SIZE as unknown
    bool fTimeUnsupported = false;   // the server refused MDTM as unknown
    // Whether uploads can take their name by RNFR and RNTO: not yet known,
    // seen to work, or refused as unknown (files then go up under their
    // own names).
    enum class RenameSupport { kUnknown, kWorks, kNone };
    RenameSupport fRenameSupport = RenameSupport::kUnknown;
    bool fFileKept = false;   // the last file downloaded is whole on the disk
    CMacFSFinder fFinder;
    std::uint32_t fFilesFound = 0, fFoldersFound = 0;
    double fStartTime = 0;
    std::unique_ptr<CDir> fFindPattern;
    YString fSystemText;
    std::vector<CDir> fNameTemplates;
    YString fPendingVMSName;   // a VMS name whose fields follow on the next line
    // The targets of the link entries of the UNIX lines of the listing being
    // read (empty: the line named none), checked once it is read. The list
    // being read holds the entries.
    std::unordered_map<const FileInfoClass*, std::string> fLinkTargets;
    LinkTargets* fKeptLinkTargets = nullptr;   // receives fLinkTargets after a listing
    // The folders a download's walk went into through links, on its way down.
    std::vector<std::string> fFollowedLinks;
    int fLinksLeftOut = 0;
    bool fDownloadWalk = false;   // GetTotalFilesSize sizes a download
    // Downloads receive in blocks this large: fewer calls per byte.
    static constexpr long kTransferBlock = 1024 * 1024;
    std::unique_ptr<char[]> fTransferBuffer;
};

}   // namespace brimfile
