// Connecting, logging in and the commands that need no data connection.
#include "brimfile/engine/CFtpClient.h"

#include "platform/core/TextEncoding.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace brimfile {

// --- connecting and logging in -----------------------------------------------

bool CFtpClient::ConnectCommand(const YString& address) {
    fLoggingIn = true;
    fDisconnecting.Set(false);
    // What an earlier server lacked says nothing about this one. Once set, these flags keep
    // RemoteFileSize and RemoteFileTime from sending their command, so they have to start clear
    // for each connection.
    fSizeUnsupported = false;
    fTimeUnsupported = false;
    fRenameSupport = RenameSupport::kUnknown;
    // A server without Unicode names names its files in Mac Roman.
    fMacRomanNames = !fUnicode;
    // The greeting is read only once the connection stands. When either step fails, fError is left
    // as it is, while a refused greeting further down sets FtpReplyErr.
    if (!Connect(address.c_str()) || GetCommandReply() <= 0) {
        fLoggingIn = false;
        fControlSocket.close();
        fConnected.Set(false);
        return false;
    }
    fLoggingIn = false;
    if (fReply.fClass == kReplyCompletion) {
        fConnected.Set(true);
        return true;
    }
    // A refused greeting leaves no connection behind.
    fError = FtpReplyErr;
    fControlSocket.close();
    fConnected.Set(false);
    return false;
}

// Leaves a text that is already there alone and asks the user only for an empty one. The code
// names the question and is also the error left behind on a cancel. Since text is a reference, the
// answer stays in the caller's command.
bool CFtpClient::EnsureLoginText(YString& text, BrimfileError code) {
    if (!text.IsEmpty()) return true;
    Answer answer = AskFor(code, kBtnOK | kBtnCancel, Question{}, false);
    if (answer.button == kBtnNone || answer.button == kBtnCancel) {
        fError = code;
        return false;
    }
    text = answer.text;
    fError = FtpNoErr;
    return true;
}

// Goes only as far as the server asks. A 230 after USER ends the exchange at once, a 331 leads to
// PASS, and a further 332 leads to ACCT. An intermediate reply after ACCT has no next step and
// fails as FtpReplyErr.
bool CFtpClient::Login(cmd::LOGN& texts) {
    fLoggingIn = true;
    auto fail = [this] {
        fLoggingIn = false;
        return false;
    };
    if (!EnsureLoginText(texts.user, FtpUserNameErr)) return fail();
    if (SendCmd("USER", texts.user.c_str()) <= 0 || GetCommandReply() <= 0) return fail();
    if (fReply.fClass == kReplyIntermediate) {
        if (!EnsureLoginText(texts.password, FtpUserPassErr)) return fail();
        if (SendCmd("PASS", texts.password.c_str()) <= 0 || GetCommandReply() <= 0) return fail();
        if (fReply.fClass == kReplyIntermediate) {
            if (!EnsureLoginText(texts.account, FtpUserAcctErr)) return fail();
            if (SendCmd("ACCT", texts.account.c_str()) <= 0 || GetCommandReply() <= 0) return fail();
        }
    }
    fLoggingIn = false;
    if (fReply.fClass != kReplyCompletion) {
        fError = FtpReplyErr;
        return false;
    }
    // The system text and the starting folder are extras. A server may refuse either and the login
    // still stands, which is why fError is cleared after them.
    YString system;
    if (Syst(system)) fSystemText = system;
    Pwd();
    fError = FtpNoErr;
    return true;
}

// --- single commands ---------------------------------------------------------

bool CFtpClient::Noop() { return SendCmd("NOOP") > 0 && FinishControlCommand(); }

bool CFtpClient::Cwd(const char* folder) { return SendCmd("CWD", folder) > 0 && FinishControlCommand(); }

bool CFtpClient::Cdup() { return SendCmd("CDUP") > 0 && FinishControlCommand(); }

// Takes the folder from between the first two quotes of the reply. With "/pub/in" is current, the
// quotes stand at 0 and 8, so 8 - 0 - 1 = 7 characters are copied. A good reply without two quotes
// still fails as FtpReplyErr.
bool CFtpClient::Pwd(YString* out) {
    if (SendCmd("PWD") <= 0 || !FinishControlCommand()) return false;
    const char* message = fReply.Message();
    const char* first = std::strchr(message, '"');
    const char* second = first ? std::strchr(first + 1, '"') : nullptr;
    if (!second) {
        fError = FtpReplyErr;
        return false;
    }
    YString folder(first + 1, 0, static_cast<int>(second - first - 1));
    // With out given, fCurrentDir stays untouched. The folder walks rely on this to remember where
    // they stand without changing the current folder.
    if (out)
        *out = folder;
    else
        fCurrentDir = folder;
    return true;
}

// The caller's text changes only on success; a blank reply returns false and leaves it alone.
bool CFtpClient::Syst(YString& out) {
    if (SendCmd("SYST") <= 0 || !FinishControlCommand()) return false;
    YString message(fReply.Message());
    message.TrimWhite();
    if (message.IsEmpty()) return false;
    out = message;
    return true;
}

bool CFtpClient::Mkd(const char* name, bool fromCommand, YString* madeName) {
    if (SendCmd("MKD", name) > 0 && FinishControlCommand()) {
        if (madeName) {
            // A 257 reply names the folder as the server made it.
            *madeName = name;
            const char* message = fReply.Message();
            const char* first = std::strchr(message, '"');
            const char* second = first ? std::strchr(first + 1, '"') : nullptr;
            if (fReply.fCode == 257 && second && second > first + 1)
                *madeName = YString(first + 1, 0, static_cast<int>(second - first - 1));
        }
        return true;
    }
    // Only a refusal by the server is worth a second try with the decomposed name; after a send or
    // receive error the command could not get through either.
    if (fError == FtpReplyErr && fUnicode && fromCommand) return TryAgainForUnicodeServer("MKD", name);
    return false;
}

// A rename is a pair: RNFR names the old file and must get an intermediate reply before RNTO may
// give the new name.
bool CFtpClient::RenameFile(const YString& oldName, const YString& newName) {
    if (SendCmd("RNFR", oldName.c_str()) <= 0 || GetCommandReply() <= 0) return false;
    if (fReply.fClass == kReplyIntermediate) {
        if (SendCmd("RNTO", newName.c_str()) <= 0 || GetCommandReply() <= 0) return false;
        if (fReply.fClass == kReplyCompletion) return true;
        if (fUnicode && !(DecomposedName(newName.c_str()) == newName.c_str())) {
            // The refused RNTO used up the first RNFR, so the old name has to be announced again
            // before the other form of the new name is sent.
            if (SendCmd("RNFR", oldName.c_str()) <= 0 || GetCommandReply() <= 0) return false;
            if (fReply.fClass == kReplyIntermediate) {
                if (TryAgainForUnicodeServer("RNTO", newName.c_str()) && fReply.fClass == kReplyCompletion) return true;
                fError = FtpReplyErr;
                return false;
            }
        }
    }
    if (fReply.fClass == kReplyCompletion) return true;
    // A refused RNFR ends here, and so does a refused RNTO whose name has no other form to try.
    fError = FtpReplyErr;
    return false;
}

bool CFtpClient::DefPerm(const char* mask) {
    if (SendCmd("SITE UMASK", mask) <= 0) return false;
    return FinishControlCommand();
}

bool CFtpClient::ChangePerm(const cmd::PERM& command) {
    if (command.recursive == "Y") {
        CFileInfoList list;
        // The recursive walk works on lists, so the single path is wrapped as a one-entry list
        // holding a folder.
        list.Add(std::make_shared<FileInfoClass>(command.path.c_str(), 0, kAttrFolder,
                                                 static_cast<const UTCDateTime*>(nullptr)));
        bool changed = ChangePermRecursively(list, command.mode.c_str());
        // The depth limit is looked at before the result, so that the user gets this error and not
        // a plain failure.
        if (fWalkTooDeep) {
            fError = FtpDirDepthErr;
            return false;
        }
        return changed && !UserStopRequest();
    }
    return ChangePerm(command.mode.c_str(), command.path.c_str());
}

bool CFtpClient::ChangePerm(const char* mode, const char* name) {
    std::string argument = std::string(mode ? mode : "") + " " + (name ? name : "");
    return SendCmd("SITE CHMOD", argument.c_str()) > 0 && FinishControlCommand();
}

bool CFtpClient::Dele(const char* name) { return SendCmd("DELE", name) > 0 && FinishControlCommand(); }

bool CFtpClient::Rmd(const char* name) { return SendCmd("RMD", name) > 0 && FinishControlCommand(); }

// Reads the number that opens the reply text, so 213 5120 gives 5120. On failure size is 0, and
// fReply still holds the refusal, whose code RemoteFileSize looks at.
bool CFtpClient::GetLinkSize(const char* name, std::uint64_t& size) {
    size = 0;
    if (SendCmd("SIZE", name) <= 0) return false;
    if (!FinishControlCommand()) {
        // A server without SIZE (or a folder) is no error.
        if (fError == FtpReplyErr) fError = FtpNoErr;
        return false;
    }
    const char* message = fReply.Message();
    while (*message == ' ') ++message;
    if (!std::isdigit(static_cast<unsigned char>(*message))) return false;
    size = std::strtoull(message, nullptr, 10);
    return true;
}

bool CFtpClient::IsRootDir(const char* path) const {
    if (!path) return false;
    if (std::strcmp(path, "/") == 0) return true;
    const EServerType type = fServerType.load();
    if (type == kServerUnknown || type == kServerDOS)
        return std::strlen(path) == 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
               path[2] == '\\';
    return false;
}

// --- names in the decomposed UTF-8 form ---------------------------------------

YString CFtpClient::DecomposedName(const char* name) {
    // An empty result means that there is no usable other form, for a null name as well as for
    // bytes that are not UTF-8. An é held as one character comes back as e followed by a combining
    // accent.
    if (!name || !platform::TextEncoding::isValidUTF8(name)) return YString();
    return YString(platform::TextEncoding::decomposeUnicode(name).c_str());
}

bool CFtpClient::TryAgainForUnicodeServer(const char* command, const char* name) {
    // The form a file system that decomposes accents would store the name
    // in; computed directly instead of through a scratch file. A name that
    // has no other form is not tried again.
    YString decomposed = DecomposedName(name);
    // Nothing is sent here and fError is not touched, so the refusal of the first try remains the
    // caller's error.
    if (decomposed.IsEmpty() || decomposed == name) return false;
    if (SendCmd(command, decomposed.c_str()) <= 0) return false;
    fError = FtpNoErr;
    return FinishControlCommand();
}

}   // namespace brimfile
