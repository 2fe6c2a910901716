// The FTP engine of one main window. The window starts one command at a time
// with DoCommand; the engine copies the command's parameters and runs it on
// a new worker thread. While it runs, the window polls the protected values
// (fCommand, fProgress, fRate, fCurrentFile, fThrMsg); a question from the
// worker blocks it until the window answers through fThrMsg. After the
// command the window reads the results (fError, fReply, fCurrentDir, the
// lists) and decides what to start next.
//
// Parameters of DoCommand, by command (the engine always copies them):
//   one text (const YString*):              cmdCONN, cmdCWD, cmdMKD, cmdSIZE, cmdSDEFP, cmdCDIFDIR
//   two texts (const YString* const[2]):    cmdREN (old name, new name)
//   three texts (const YString* const[3]):  cmdLOGN (user, password, account),
//                                           cmdFIND (pattern, folder, mode), cmdPERM (path, mode, "Y")
//   a list (const CFileInfoList*):          cmdGET, cmdPUT, cmdGETBBE, cmdPUTBBE (with a head
//                                           entry), cmdRMV (no head entry)
//   nothing:                                cmdLIST, cmdCDUP, cmdPWD, cmdGDEFP, cmdNOOP, cmdRERUN
// A null text pointer counts as the empty text.
//
// Questions and notices (fThrMsg, a CProtected<const void*>): the worker sets
// fError to the code and fButtons to the offered buttons, then waits with a
// payload; the window sees IsWaiting(), reads the payload with Get() and
// answers with SetAndSignal(). Payloads: the engine's const CFileInfoList*
// for FtpSetSize, a const FSSpec* for FtpBBEReady, the empty text for the
// log-in prompts, and a const char* text for every other code (the name or
// reply concerned; "L", "D" or "F" and the path for FtpFileFound; for
// FtpCdMakeErr a whole message with one "%s" left for the window's continue
// text). The payload lives until the answer is given. Answers: a button value
// turned into a pointer (AnswerPointer(kBtnOK)); for the log-in prompts a
// const char* to the entered text (Mac Roman), which the worker copies at
// once, or null to cancel.
#pragma once

#include "ftpclient/engine/CDir.h"
#include "ftpclient/engine/CFileInfoList.h"
#include "ftpclient/engine/CFtpConnection.h"
#include "ftpclient/engine/CMacFSFinder.h"
#include "ftpclient/engine/MacFSTypes.h"
#include "ftpclient/engine/YString.h"

#include "platform/core/Clock.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace brimfile {

enum ECommands : int {
    cmdNONE = 0,
    cmdCONN = 1,
    cmdLOGN = 2,
    cmdLIST = 3,
    cmdCWD = 4,
    cmdCDUP = 5,
    cmdPWD = 6,
    cmdGET = 7,
    cmdPUT = 8,
    cmdMKD = 9,
    cmdRMV = 10,
    cmdREN = 11,
    cmdSIZE = 12,
    cmdFIND = 13,
    cmdPERM = 14,
    cmdSDEFP = 15,
    cmdGDEFP = 16,
    cmdGETBBE = 17,
    cmdPUTBBE = 18,
    cmdRERUN = 19,
    cmdCDIFDIR = 20,
    cmdNOOP = 21,
};

// The buttons a question offers (a bit set), and the answer (one bit).
enum EQuestionButtons : std::uint32_t {
    kBtnOK = 1,          // OK or Yes
    kBtnCancel = 2,
    kBtnYesToAll = 4,
    kBtnNo = 8,          // No (skip)
    kBtnNoToAll = 16,
    kBtnBrowse = 32,     // the window's own dialogs
    kBtnNotChosen = 255,
};

// The format of the last listing.
enum EServerType : int {
    kServerUnknown = 0,
    kServerUNIX = 1,
    kServerDOS = 2,
    kServerVMS = 3,
    kServerMACOS = 4,
};

class CFtpClient : public CFtpConnection {
public:
    CFtpClient();
    // Asks a running command to end (a pending question is answered with
    // Cancel), waits for it, and closes the sockets.
    ~CFtpClient() override;

    // --- for the window side (main thread) ---

    // Starts a command on a new worker thread. False while a command runs,
    // when the list can't be copied or the thread can't be started; true for
    // cmdNONE without starting anything. outList (when given) receives the
    // engine's copy of a list parameter.
    bool DoCommand(ECommands command, const void* parameter, bool suspended = false,
                   CFileInfoList** outList = nullptr);
    bool CommandFinished() { return fCommand.Get() == cmdNONE; }
    // The user's stop request; the command ends at its next check.
    void AbortTransmission() { StopThread(); }
    bool Aborting() { return ThreadShouldStop(); }
    // Asks the worker to give up; when connected, answers a pending question
    // with Cancel, waits for the command to end (0.1 s steps), sends QUIT
    // without waiting and closes the sockets. Always true.
    bool Disconnect();

    // Keeps the running command's parameters for a re-run (cmdRERUN).
    void StoreCommandParams();
    void RestoreCommand();
    ECommands GetStoredCommand() const { return fStoredCommand; }
    bool IsStoredCmdToDo() const { return fStoredCmdToDo; }

    // "/" and, while the server type is unknown or DOS, a drive root ("C:\").
    bool IsRootDir(const char* path) const;

    YString ServerName() const { return fServerAddress; }
    bool Connected() { return fConnected.Get(); }
    CProtected<const void*>& ThrMsg() { return fThrMsg; }
    EServerType ServerType() const { return fServerType; }
    std::uint32_t Buttons() const { return fButtons; }

    // A button value as the pointer that answers a question, and back.
    static const void* AnswerPointer(std::uintptr_t button) { return reinterpret_cast<const void*>(button); }
    static std::uintptr_t AnswerValue(const void* answer) { return reinterpret_cast<std::uintptr_t>(answer); }

    // Where the transfer rate reads the time (the system's clock unless a
    // test gives another); set while no command runs.
    void SetClock(const platform::Clock* clock) { fClock = clock; }

    // --- listing parsers (also used on their own) ---

    // Detects the format while fServerType is 0, then parses the line into
    // the list. False with FtpListErr when no format fits.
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
    // The mode of a downloaded file from a listing's permission text.
    unsigned GetPermModeT(const char* permission) const;

    // --- results, read while no command runs ---
    CFileInfoList fFileList;     // the last cmdLIST
    CFileInfoList fFoundList;    // hits of cmdFIND in list mode
    YString fCurrentDir;         // the command's result text

    // --- read at any time ---
    CProtected<unsigned long> fProgress;   // percent (low 16 bits), seconds left (high 16 bits)
    CProtected<unsigned long> fRate;       // bytes per second
    CProtected<YString> fCurrentFile;      // "<A> " or "<B> " and the file's name
    CProtected<ECommands> fCommand;        // the running command; cmdNONE when none

    // --- options, set while no command runs ---
    std::uint32_t fBinCre = 0, fBinTyp = 0, fTxtCre = 0, fTxtTyp = 0;
    bool fShowPer = false;       // keep names beginning with "."
    bool fShowAlias = false;     // keep symbolic links
    bool fConvPercent = true;    // decode %XX in MACOS listings
    bool fResolveLinks = true;
    bool fDefPerm = false;       // downloads get mode 0644
    YString fDownAsTxt;          // ASCII name templates
    bool fUnicode = true;        // the server uses decomposed UTF-8 names

    // --- the question in progress (read by the window while fThrMsg waits) ---
    std::uint32_t fButtons = kBtnNotChosen;

protected:
    int RunThreadFunc() override;

private:
    // --- command engine ---
    bool RunCommand(ECommands command);
    void FreeParams();
    // Worker's side of a question: waits for the window's answer (Cancel
    // when disconnecting) and returns the seconds waited.
    long ForwardMsgAndWait(const void* payload);
    // Sets fError and fButtons, asks, keeps the answer under the code when
    // asked to, and returns it.
    std::uintptr_t Ask(std::uint32_t code, std::uint32_t buttons, const void* payload, bool keep = true);
    // A notice: the answer is not kept; fError is left at the notice's code.
    void Notify(std::uint32_t code, const void* payload);
    bool FinishControlCommand();
    bool FinishDataTransferCommand();
    bool UserStopRequest() { return StopRequested() || DisconnectRequested(); }
    // The same for a client given as a walk's user value (null: false).
    static bool UserStopRequestOf(void* client);
    bool UserStop() const { return fError == FtpUserErr || fError == FtpDiscErr; }
    bool ConnectionLost() const { return fError == FtpSendErr || fError == FtpRecvErr || fError == FtpClosedErr; }
    double Now() const;
    void ReportProgress();
    // Goes back to a remembered folder, or one level up when none was known.
    bool GoBack(const YString& remembered);

    // --- log-in and single commands ---
    bool ConnectCommand();
    bool Login();
    // Makes sure a log-in text is there, asking the window when it is empty.
    bool EnsureLoginText(YString& text, std::uint32_t code);
    bool Noop();
    bool Cwd(const char* folder);
    bool Cdup();
    bool Pwd(YString* out = nullptr);
    bool Syst(YString& out);
    bool Mkd(const char* name, bool fromCommand, YString* madeName = nullptr);
    bool RenameFile();
    bool DefPerm(bool withMask);
    bool ChangePerm();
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
    int UnixOrMacOS(const char* line) const;
    bool AddEntry(CFileInfoList& list, FileInfoRef entry);
    void CheckLinks(CFileInfoList& list);

    // --- downloads ---
    bool GetFiles();
    std::uint64_t GetTotalFilesSize(CFileInfoList& list, int start, bool* ok = nullptr);
    bool RetriveFilesFromList(CFileInfoList& list, const FSRef* target, bool topLevel, const char* newName);
    bool RetriveFile(const char* remoteName, const char* localName, const FSSpec& target, const char* permission,
                     std::uint64_t size, bool moreItems);
    // 0 stop, 1 folder ready, 2 skip the folder.
    int MakeLocalFolder(const FSRef& parent, FSRef& folder, const char* name, bool moreItems);
    void SetCreatorAndType(const FSSpec& file, const char* permission, bool ascii);
    long ConvertBufferFromText(long count);
    // Removes every CR of a block; the new count.
    static long RemoveCR(char* block, long count);
    void PrepareFileNameTemplates();
    bool MatchFileNameTemplates(const char* name) const;
    void RemoveFileNameTemplates() { fNameTemplates.clear(); }
    bool SetTransferType(const char* type);
    // "X" automatic, "I" binary, "A" ASCII from a head entry's ETransferType; null for others.
    static const char* TypeText(std::uint64_t transferType);
    // Clears the progress values and takes the head entry of the transfer
    // list; false when there is none.
    bool BeginTransferList(FileInfoRef& head);
    // The transfer type of a head entry: name templates for automatic, the
    // TYPE command otherwise; false for an unknown type or a refused TYPE.
    bool SelectTransferType(std::uint64_t transferType);
    static bool AnnouncedSize(const char* message, std::uint64_t& size);

    // --- uploads ---
    bool PutFiles();
    std::uint64_t GetTotalLocalFilesSize(CFileInfoList& list);
    bool SendFilesFromList(CFileInfoList& list, CFileInfoList& remote, const char* newName);
    // One local item (file or folder) into the current remote folder, with
    // the retry under the decomposed UTF-8 name.
    bool SendItem(const FSSpec& local, const char* localName, const char* remoteName, bool isFolder,
                  std::uint64_t size, bool moreItems, CFileInfoList& remote, bool& makeFirst);
    bool SendFullDirectory(const FSSpec& folder, const char* remoteName, bool moreItems);
    bool TryToSendDirectory(const FSSpec& folder, const char* remoteName, bool moreItems, bool makeFirst,
                            bool noQuestion);
    bool CdOrMdAndCd(bool makeFirst, const char* name, YString& errorText);
    bool ReportNoDirUploadError(bool moreItems, const char* name, const char* errorText);
    // -1 stop, 0 skip, 1 send, 2 overwrite.
    int CheckFileDirExistence(CFileInfoList& remote, const char* name, bool isFolder, bool& makeFirst,
                              std::uint64_t size, bool moreItems);
    bool TryToSendFile(const FSSpec& file, const char* localName, const char* remoteName, bool noQuestion);
    bool SendFile(const FSSpec& file, const char* localName, const char* remoteName);
    long ConvertBufferIntoText(long count);

    // --- recursive remove, size, find and permissions ---
    bool RemoveFiles();
    bool RemoveFullDirectory(CFileInfoList& list);
    bool GetDirectorySize();
    bool FindFile();
    bool RecursivelyFindFile();
    bool ChangePermRecursively(CFileInfoList& list, const char* mode);
    static bool SameName(const char* a, const char* b);

    // --- parameters and the stored command ---
    YString fParam1, fParam2, fParam3;
    std::unique_ptr<CFileInfoList> fListParam;
    ECommands fStoredCommand = cmdNONE;
    YString fStoredParam1, fStoredParam2, fStoredParam3;
    std::unique_ptr<CFileInfoList> fStoredList;
    bool fStoredCmdToDo = false;

    // --- the running transfer ---
    double fTotalBytes = 0;
    double fDoneBytes = 0;
    CProtected<const void*> fThrMsg;
    std::uint32_t fAnswers[kBrimfileErrorCount] = {};
    FTIME_T fDirTime{-1, 0, 0, 0, 0, 0};
    EServerType fServerType = kServerUnknown;
    YString fTypeText;
    CMacFSFinder fFinder;
    std::uint32_t fFilesFound = 0, fFoldersFound = 0;
    double fStartTime = 0;
    std::unique_ptr<CDir> fFindPattern;
    YString fSystemText;
    std::vector<CDir> fNameTemplates;
    YString fPendingVMSName;     // a VMS name whose fields follow on the next line
    const platform::Clock* fClock;
    // Downloads receive in blocks this large: fewer calls per byte.
    static constexpr long kTransferBlock = 1024 * 1024;
    std::unique_ptr<char[]> fTransferBuffer;
};

} // namespace brimfile
