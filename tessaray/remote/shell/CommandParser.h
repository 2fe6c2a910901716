// Runs the command templates of the bundle resource "CommandTemplate.xml" on
// a shell session: looks the template up by name, fills its format with the
// arguments, sends the line, reads the reply up to the prompt (or the
// template's end sequence) and turns it into what the template asks for:
// bytes ("data"), text, one field of a record, or an array of fields.
//
// Template fields (strings; a missing one counts as empty):
//   command_format      the line; "%@" takes the next argument, "%%" is "%"
//   command_prompt      what ends the reply (empty: the site's prompt)
//   result_object       "data", "string", "array" or other (text)
//   result_format       a record format: blank-separated tokens, "%d" an
//                       integer, "%f" a real, "%s" a word, others literals
//   result_header       a record the reply must begin with (skipped)
//   result_index        which "%" field of a record is the result
//   encoded             marks an encoded reply (changes no result)
//   needs_empty_return  the command succeeds only when it printed nothing
// A template with neither result_object nor result_format only sends its
// line; the caller reads the session itself.
//
// Threads: called on worker threads, each with a session of its own.
#pragma once

#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/Value.h"
#include "tessaray/remote/shell/TYCommandArgument.h"
#include "tessaray/remote/shell/TYRemoteFileHandle.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tessaray {

// Results of the runner.
inline constexpr int kCommandOK = 1;
inline constexpr int kCommandFailed = 2;

// Finds where a shell reply ends: its prompt (or end sequence) at the start
// of a line, the start of the reply counting as one, with nothing after it.
// The shell prints its prompt only once the command is done, after the
// command's own last line, and then waits; the same characters inside a
// line (in a name, in encoded data), or at the start of a line that goes
// on, are part of the reply. Each call searches only the bytes that are new
// since the last call, plus enough of the old ones for a prompt cut by a
// read.
class TYReplyEnd {
public:
    explicit TYReplyEnd(std::string prompt);
    // The offset of the prompt in the reply received so far (which only
    // grows between calls), or npos.
    std::size_t find(std::string_view received);
    const std::string& prompt() const { return prompt_; }

private:
    std::string prompt_;
    std::string needle_;   // a line end and the prompt
    std::size_t searched_ = 0;
    bool startChecked_ = false;
};

// A reader over a reply text, positioned between records. Blanks, tabs and
// line ends before each item are skipped.
class TYReplyScanner {
public:
    explicit TYReplyScanner(std::string text) : text_(std::move(text)) {}
    // Whether only blanks and line ends are left.
    bool isAtEnd();
    std::optional<long long> scanInteger();
    std::optional<double> scanReal();
    // A word up to the next blank, tab or line end (at least one character).
    std::optional<std::string> scanWord();
    // Whether the literal comes next (it is then passed over).
    bool scanLiteral(const std::string& literal);
    // Passes over everything up to the next blank, tab or line end.
    void skipToSpace();
    std::size_t location() const { return pos_; }

private:
    void skipSpace();
    std::string text_;
    std::size_t pos_ = 0;
};

class CommandParser {
public:
    using HandleRef = platform::Ref<TYRemoteFileHandle>;
    using Arguments = std::vector<TYCommandArgument>;

    // Runs the named template on the session with the arguments; 1 or 2.
    // *returnObject (when given) receives the reply as the template says:
    // Data for "data" templates (the printed bytes and a closing zero byte;
    // a single zero byte when nothing was printed), a string, a number, or
    // an array; on failure the error text (as Data for "data" templates).
    static int runWithConnection(const platform::Ref<TYFileSystemRep>& site, const HandleRef& handle,
                                 platform::Value* returnObject, int useLocalEncoding, const std::string& command,
                                 const Arguments& arguments = {});

    // The message that refuses an argument a command line cannot carry as
    // it is (one holding a carriage return, which a terminal on the host's
    // side turns into a line feed), ending with a line end; "" when it can.
    static std::string unsendableArgument(const std::string& argument);

    // Sends the format filled with the arguments and a line end (an
    // argument unsendableArgument refuses fails the call unsent); when a
    // reply is wanted, reads it up to the prompt (bytes up to the end
    // sequence with needData). 1 with the reply in *retObj, else 2.
    static int executeCommand(const std::string& format, const HandleRef& handle, const std::string& prompt,
                              platform::StringEncoding encoding, const Arguments& arguments, int needData,
                              int needReturn, int encoded, platform::Value* retObj, int useLocalEncoding,
                              std::string* errorString);

    // Reads text until the prompt arrives at the start of a line; the text
    // ends with that prompt. A closed or failed connection appends "Network
    // Error:%s" and answers 2; so does a reply longer than replyLimit().
    // A failed read leaves the session out of step with its commands, so it
    // is closed then.
    static int readTillPrompt(const HandleRef& handle, const std::string& prompt, platform::StringEncoding encoding,
                              std::string* buf, std::string* errorString);

    // Reads bytes until the end sequence arrives at the start of a line.
    // *retObj receives the bytes before it and a zero byte (a single zero
    // byte when nothing came before it); what follows the sequence is
    // dropped. An empty sequence answers 2. Failures close the session as
    // readTillPrompt's do.
    static int readDataTilEndSequence(const std::string& endSequence, platform::Data* retObj, const HandleRef& handle,
                                      std::string* errorString);

    // Reads one record of the format from the scanner. The value of the
    // field numbered index (0 the first "%" field) goes to *returnObject; an
    // index of -1 only tests that the reply matches. 1, or 2 on a mismatch
    // or an unknown field type (logged "Unknown type argument:%@\n").
    static int parseReturnLineWithFormat(const std::string& format, TYReplyScanner& scanner, int index,
                                         platform::Value* returnObject);

    // The most bytes a reply may have; a longer one fails the command (and
    // closes the session). Settable for tests.
    static std::size_t replyLimit();
    static void replyLimit(std::size_t bytes);

    // Blank, line end and tab.
    static const std::string& spaceSet();

    // The format with each "%@" replaced by the next argument's text and
    // "%%" by "%"; other text is copied as it is. None when the format has
    // more "%@" than there are arguments.
    static std::optional<std::string> fillFormat(const std::string& format, const Arguments& arguments);
};

}   // namespace tessaray
