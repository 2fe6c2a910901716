// The commands of the FTP engine and their parameters. Each command has a
// parameter struct of its own (in brimfile::cmd, named as the command
// without its "cmd" prefix); a Command holds one of them, and the struct's
// type says which command runs:
//
//   client.DoCommand(cmd::CWD{"/pub"});
//   client.DoCommand(cmd::LOGN{user, password, account});
//   client.DoCommand(cmd::GET{transferList, kTransferBinary});
//
// The engine always copies the command, so the caller may drop its own
// right after the start, and runs the copy to its end as it is typed: each
// command has its own Run overload in CFtpClient. An empty text is the
// empty text (the log-in texts are then asked for).
//
// What the window needs to know of a command besides its parameters lives
// on its type too (kTraits): the status text while it runs, whether it
// moves files, whether it is a step of connecting. ServerTexts() lists the
// texts of a command that the window checks for line breaks before it
// starts it (the log-in texts come from the site and only the engine
// checks them).
#pragma once

#include "brimfile/engine/CFileInfoList.h"
#include "brimfile/engine/YString.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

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
    cmdCDIFDIR = 19,
    cmdNOOP = 20,
};

// What the window needs to know of a command besides its parameters.
struct CommandTraits {
    // The key of the localized status text while it runs; null: the status
    // text stays as it is.
    const char* statusKey = nullptr;
    // It moves files: a failure of it is always told, once.
    bool transfer = false;
    // The window's poll shows its progress (the file, the bytes, the time left).
    bool showsProgress = false;
    // A step of connecting (connect, log in): never kept to run again after
    // a reconnect, and a lost connection names the server's reply.
    bool connectStep = false;
};

namespace cmd {

// Starts nothing.
struct NONE {
    static constexpr ECommands kCode = cmdNONE;
    static constexpr CommandTraits kTraits{};
};
// Connects and reads the greeting.
struct CONN {
    static constexpr ECommands kCode = cmdCONN;
    static constexpr CommandTraits kTraits{.statusKey = "StatCONN", .connectStep = true};
    YString address;   // host, optionally ":" and a port
};
// Logs in, then asks for the system type and the current folder.
struct LOGN {
    static constexpr ECommands kCode = cmdLOGN;
    static constexpr CommandTraits kTraits{.statusKey = "StatLOGN", .connectStep = true};
    YString user, password, account;
};
// Lists the current remote folder (read with CFtpClient::FileList).
struct LIST {
    static constexpr ECommands kCode = cmdLIST;
    static constexpr CommandTraits kTraits{.statusKey = "StatLIST"};
};
struct CWD {
    static constexpr ECommands kCode = cmdCWD;
    static constexpr CommandTraits kTraits{.statusKey = "StatCWD"};
    auto ServerTexts() const { return std::array{&folder}; }
    YString folder;
};
struct CDUP {
    static constexpr ECommands kCode = cmdCDUP;
    static constexpr CommandTraits kTraits{.statusKey = "StatCDUP"};
};
// The current folder into the result text (CFtpClient::CurrentDir).
struct PWD {
    static constexpr ECommands kCode = cmdPWD;
    static constexpr CommandTraits kTraits{.statusKey = "StatPWD"};
};
// Downloads; the head entry names the local target folder (and a new name
// for a single file), the items follow it.
struct GET {
    static constexpr ECommands kCode = cmdGET;
    static constexpr CommandTraits kTraits{.statusKey = "StatGET", .transfer = true, .showsProgress = true};
    CFileInfoList list;
    ETransferType type = kTransferAuto;
};
// Uploads; the head entry's name is empty, a new name, or "folder/new name",
// the items follow it.
struct PUT {
    static constexpr ECommands kCode = cmdPUT;
    static constexpr CommandTraits kTraits{.statusKey = "StatPUT", .transfer = true, .showsProgress = true};
    CFileInfoList list;
    ETransferType type = kTransferAuto;
};
struct MKD {
    static constexpr ECommands kCode = cmdMKD;
    static constexpr CommandTraits kTraits{.statusKey = "StatMKD"};
    auto ServerTexts() const { return std::array{&name}; }
    YString name;
};
// Removes files and whole folders; the list has no head entry.
struct RMV {
    static constexpr ECommands kCode = cmdRMV;
    static constexpr CommandTraits kTraits{.statusKey = "StatRMV"};
    CFileInfoList items;
};
struct REN {
    static constexpr ECommands kCode = cmdREN;
    static constexpr CommandTraits kTraits{.statusKey = "StatREN"};
    auto ServerTexts() const { return std::array{&oldName, &newName}; }
    YString oldName, newName;
};
// Bytes, files and folders below a folder, as "bytes files folders" in the
// result text.
struct SIZE {
    static constexpr ECommands kCode = cmdSIZE;
    static constexpr CommandTraits kTraits{.statusKey = "StatSIZE"};
    auto ServerTexts() const { return std::array{&folder}; }
    YString folder;
};
// Finds items whose names match the pattern below the folder. The mode's
// first letter: "y" or "Y" searches the sub-folders too; an upper-case
// letter collects the hits (CFtpClient::FoundList), a lower-case one hands
// each hit to the window as an FtpFileFound notice.
struct FIND {
    static constexpr ECommands kCode = cmdFIND;
    static constexpr CommandTraits kTraits{.statusKey = "StatFIND"};
    auto ServerTexts() const { return std::array{&pattern, &folder, &mode}; }
    YString pattern, folder, mode;
};
// SITE CHMOD with the octal mode text; recursive "Y" goes through the
// folder's whole tree.
struct PERM {
    static constexpr ECommands kCode = cmdPERM;
    static constexpr CommandTraits kTraits{.statusKey = "StatPERM"};
    auto ServerTexts() const { return std::array{&path, &mode, &recursive}; }
    YString path, mode, recursive;
};
// SITE UMASK with the octal mask text.
struct SDEFP {
    static constexpr ECommands kCode = cmdSDEFP;
    static constexpr CommandTraits kTraits{.statusKey = "StatSDEFP"};
    auto ServerTexts() const { return std::array{&mask}; }
    YString mask;
};
// SITE UMASK without an argument.
struct GDEFP {
    static constexpr ECommands kCode = cmdGDEFP;
    static constexpr CommandTraits kTraits{.statusKey = "StatGDEFP"};
};
// Downloads for the outside editor: a blank head entry, then the items,
// each carrying its own local file.
struct GETBBE {
    static constexpr ECommands kCode = cmdGETBBE;
    static constexpr CommandTraits kTraits{.statusKey = "StatGETBBE", .transfer = true, .showsProgress = true};
    CFileInfoList list;
    ETransferType type = kTransferAuto;
};
// Uploads from the outside editor, as PUT.
struct PUTBBE {
    static constexpr ECommands kCode = cmdPUTBBE;
    static constexpr CommandTraits kTraits{.statusKey = "StatPUTBBE", .transfer = true};
    CFileInfoList list;
    ETransferType type = kTransferAuto;
};
// Changes into a link's target (a failure means it leads to no folder).
struct CDIFDIR {
    static constexpr ECommands kCode = cmdCDIFDIR;
    static constexpr CommandTraits kTraits{.statusKey = "StatCDIFDIR"};
    auto ServerTexts() const { return std::array{&path}; }
    YString path;
};
struct NOOP {
    static constexpr ECommands kCode = cmdNOOP;
    static constexpr CommandTraits kTraits{.statusKey = "StatNOOP"};
};

}   // namespace cmd

// One command with its parameters; the alternatives stand in the order of
// the codes, so that the index is the command's code.
using Command = std::variant<cmd::NONE, cmd::CONN, cmd::LOGN, cmd::LIST, cmd::CWD, cmd::CDUP, cmd::PWD, cmd::GET,
                             cmd::PUT, cmd::MKD, cmd::RMV, cmd::REN, cmd::SIZE, cmd::FIND, cmd::PERM, cmd::SDEFP,
                             cmd::GDEFP, cmd::GETBBE, cmd::PUTBBE, cmd::CDIFDIR, cmd::NOOP>;

static_assert(std::variant_size_v<Command> == cmdNOOP + 1, "one parameter struct per command");

// The code of a command.
inline ECommands CommandCode(const Command& command) {
    return std::visit([](const auto& parameters) { return std::decay_t<decltype(parameters)>::kCode; }, command);
}

namespace detail {
template <std::size_t... I> constexpr bool CodesFollowTheOrder(std::index_sequence<I...>) {
    return ((std::variant_alternative_t<I, Command>::kCode == static_cast<ECommands>(I)) && ...);
}
}   // namespace detail
static_assert(detail::CodesFollowTheOrder(std::make_index_sequence<std::variant_size_v<Command>>()),
              "the alternatives of Command stand in the order of their codes");

namespace detail {
template <std::size_t... I> constexpr std::array<CommandTraits, sizeof...(I)> TraitsByCode(std::index_sequence<I...>) {
    return {std::variant_alternative_t<I, Command>::kTraits...};
}
inline constexpr auto kTraitsByCode = TraitsByCode(std::make_index_sequence<std::variant_size_v<Command>>());
}   // namespace detail

// The traits of a command, and those of a command's code (none for a code
// outside the table).
inline const CommandTraits& TraitsOf(ECommands code) {
    static constexpr CommandTraits kNoTraits{};
    return code >= 0 && static_cast<std::size_t>(code) < detail::kTraitsByCode.size() ? detail::kTraitsByCode[code]
                                                                                      : kNoTraits;
}
inline const CommandTraits& TraitsOf(const Command& command) { return TraitsOf(CommandCode(command)); }

// The list a command carries (the transfers' list, the items RMV removes);
// null for the others.
inline const CFileInfoList* TransferListOf(const Command& command) {
    return std::visit(
        [](const auto& parameters) -> const CFileInfoList* {
            if constexpr (requires { parameters.list; })
                return &parameters.list;
            else if constexpr (requires { parameters.items; })
                return &parameters.items;
            else
                return nullptr;
        },
        command);
}

}   // namespace brimfile
