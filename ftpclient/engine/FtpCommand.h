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
#pragma once

#include "ftpclient/engine/CFileInfoList.h"
#include "ftpclient/engine/YString.h"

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

namespace cmd {

// Starts nothing.
struct NONE {
    static constexpr ECommands kCode = cmdNONE;
};
// Connects and reads the greeting.
struct CONN {
    static constexpr ECommands kCode = cmdCONN;
    YString address;   // host, optionally ":" and a port
};
// Logs in, then asks for the system type and the current folder.
struct LOGN {
    static constexpr ECommands kCode = cmdLOGN;
    YString user, password, account;
};
// Lists the current remote folder (read with CFtpClient::FileList).
struct LIST {
    static constexpr ECommands kCode = cmdLIST;
};
struct CWD {
    static constexpr ECommands kCode = cmdCWD;
    YString folder;
};
struct CDUP {
    static constexpr ECommands kCode = cmdCDUP;
};
// The current folder into the result text (CFtpClient::CurrentDir).
struct PWD {
    static constexpr ECommands kCode = cmdPWD;
};
// Downloads; the head entry names the local target folder (and a new name
// for a single file), the items follow it.
struct GET {
    static constexpr ECommands kCode = cmdGET;
    CFileInfoList list;
    ETransferType type = kTransferAuto;
};
// Uploads; the head entry's name is empty, a new name, or "folder/new name",
// the items follow it.
struct PUT {
    static constexpr ECommands kCode = cmdPUT;
    CFileInfoList list;
    ETransferType type = kTransferAuto;
};
struct MKD {
    static constexpr ECommands kCode = cmdMKD;
    YString name;
};
// Removes files and whole folders; the list has no head entry.
struct RMV {
    static constexpr ECommands kCode = cmdRMV;
    CFileInfoList items;
};
struct REN {
    static constexpr ECommands kCode = cmdREN;
    YString oldName, newName;
};
// Bytes, files and folders below a folder, as "bytes files folders" in the
// result text.
struct SIZE {
    static constexpr ECommands kCode = cmdSIZE;
    YString folder;
};
// Finds items whose names match the pattern below the folder. The mode's
// first letter: "y" or "Y" searches the sub-folders too; an upper-case
// letter collects the hits (CFtpClient::FoundList), a lower-case one hands
// each hit to the window as an FtpFileFound notice.
struct FIND {
    static constexpr ECommands kCode = cmdFIND;
    YString pattern, folder, mode;
};
// SITE CHMOD with the octal mode text; recursive "Y" goes through the
// folder's whole tree.
struct PERM {
    static constexpr ECommands kCode = cmdPERM;
    YString path, mode, recursive;
};
// SITE UMASK with the octal mask text.
struct SDEFP {
    static constexpr ECommands kCode = cmdSDEFP;
    YString mask;
};
// SITE UMASK without an argument.
struct GDEFP {
    static constexpr ECommands kCode = cmdGDEFP;
};
// Downloads for the outside editor: a blank head entry, then the items,
// each carrying its own local file.
struct GETBBE {
    static constexpr ECommands kCode = cmdGETBBE;
    CFileInfoList list;
    ETransferType type = kTransferAuto;
};
// Uploads from the outside editor, as PUT.
struct PUTBBE {
    static constexpr ECommands kCode = cmdPUTBBE;
    CFileInfoList list;
    ETransferType type = kTransferAuto;
};
// Changes into a link's target (a failure means it leads to no folder).
struct CDIFDIR {
    static constexpr ECommands kCode = cmdCDIFDIR;
    YString path;
};
struct NOOP {
    static constexpr ECommands kCode = cmdNOOP;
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

// The list a command carries (GET, PUT, GETBBE, PUTBBE, RMV); null for the
// others.
inline const CFileInfoList* TransferListOf(const Command& command) {
    return std::visit(
        [](const auto& parameters) -> const CFileInfoList* {
            using P = std::decay_t<decltype(parameters)>;
            if constexpr (std::is_same_v<P, cmd::GET> || std::is_same_v<P, cmd::PUT> ||
                          std::is_same_v<P, cmd::GETBBE> || std::is_same_v<P, cmd::PUTBBE>)
                return &parameters.list;
            else if constexpr (std::is_same_v<P, cmd::RMV>)
                return &parameters.items;
            else
                return nullptr;
        },
        command);
}

}   // namespace brimfile
