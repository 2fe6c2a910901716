/*
 * Turns one command template into a line on a shell session and the session's answer into a value.
 * Control runs from runWithConnection to executeCommand, then to readTillPrompt or
 * readDataTilEndSequence, which share the loop in readReply and let a TYReplyEnd decide when the
 * reply is complete. Text replies then go through a TYReplyScanner, whose position
 * parseReturnLineWithFormat moves on record by record. The session is the state these steps share:
 * a reply must be read to its end before the next line goes out, so a partial write or a failed
 * read closes the handle. The reply limit is held once for the whole process.
 */
#include "tessaray/remote/shell/CommandParser.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/framework/ZNUtil.h"
#include "platform/core/Bundle.h"
#include "platform/core/ErrorText.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tessaray {

namespace {

constexpr int kReadSize = 32767;

// Counts the carriage return as a blank, which spaceSet() does not. This set splits replies, where
// the word in "abc\r\n" must come out as "abc"; spaceSet() splits the formats of the templates.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A value that is not a string reads as empty, so callers need no test but empty().
std::string templateField(const platform::Ref<TYFileSystemRep>& site, const std::string& field,
                          const std::string& command) {
    const platform::Value value = site->valueForCommandKey(field, command);
    return value.isString() ? value.asString() : std::string();
}

std::string networkError(int number) {
    return platform::format(platform::localizedString("Network Error:%s"), platform::errorText(number));
}

std::string asText(const platform::Data& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A text with its CR and LF bytes shown as "\r" and "\n".
std::string escapedLineBreaks(const std::string& text) {
    std::string shown;
    for (char c : text) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else
            shown += c;
    }
    return shown;
}

}   // namespace

// ---- the reply scanner -----------------------------------------------------------------------------------

void TYReplyScanner::skipSpace() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
}

// Looks ahead with a copy of the position, so asking does not move the scanner and location()
// stays as it was.
bool TYReplyScanner::isAtEnd() {
    std::size_t p = pos_;
    while (p < text_.size() && isSpace(text_[p])) ++p;
    return p >= text_.size();
}

// Takes the longest run of digits after an optional sign: "12abc" gives 12 and leaves "abc". When
// no digit follows, as in "-rw", the answer is none and the scanner stays on the sign, with only
// the blanks before it passed over. A number too large for long long comes back as the nearest
// limit, as strtoll defines it.
std::optional<long long> TYReplyScanner::scanInteger() {
    skipSpace();
    std::size_t p = pos_;
    if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) ++p;
    const std::size_t digits = p;
    while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9') ++p;
    if (p == digits) return std::nullopt;
    const std::string number = text_.substr(pos_, p - pos_);
    errno = 0;
    const long long value = std::strtoll(number.c_str(), nullptr, 10);
    pos_ = p;
    return value;
}

// Finds the extent of the number by hand, so the position moves over exactly the characters
// accepted here.
std::optional<double> TYReplyScanner::scanReal() {
    skipSpace();
    std::size_t p = pos_;
    if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) ++p;
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers while
    // "." and "-" are not.
    std::size_t digits = 0;
    while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9') ++p, ++digits;
    if (p < text_.size() && text_[p] == '.') {
        ++p;
        while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9') ++p, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
        // The exponent is tried with a second position and taken only when it has a digit: "3e5"
        // is read whole, but "3em" gives 3 and leaves "em" for the next item.
        std::size_t q = p + 1;
        if (q < text_.size() && (text_[q] == '-' || text_[q] == '+')) ++q;
        const std::size_t exponent = q;
        while (q < text_.size() && text_[q] >= '0' && text_[q] <= '9') ++q;
        if (q > exponent) p = q;
    }
    const std::string number = text_.substr(pos_, p - pos_);
    pos_ = p;
    return std::strtod(number.c_str(), nullptr);
}

std::optional<std::string> TYReplyScanner::scanWord() {
    skipSpace();
    std::size_t p = pos_;
    while (p < text_.size() && !isSpace(text_[p])) ++p;
    // After the blanks are skipped, an empty word can only mean the end of the text.
    if (p == pos_) return std::nullopt;
    std::string word = text_.substr(pos_, p - pos_);
    pos_ = p;
    return word;
}

// Matches a prefix, not a whole word: the literal "total" also matches "totals" and leaves the
// "s". A text shorter than the literal is a mismatch. The blanks before the literal are passed
// over even when it does not match.
bool TYReplyScanner::scanLiteral(const std::string& literal) {
    skipSpace();
    if (literal.empty() || text_.compare(pos_, literal.size(), literal) != 0) return false;
    pos_ += literal.size();
    return true;
}

// Lets the parser leave a word that did not match, so a later read starts behind it. On a blank or
// at the end it does not move.
void TYReplyScanner::skipToSpace() {
    while (pos_ < text_.size() && !isSpace(text_[pos_])) ++pos_;
}

// ---- the runner ------------------------------------------------------------------------------------------

const std::string& CommandParser::spaceSet() {
    static const std::string set = " \n\t";
    return set;
}

// Works in one pass over the format, and inserted text is not scanned again, so a "%@" inside a
// name stays as it is. For example "ls %@ 5%%" with the argument "a%@b" gives "ls a%@b 5%". A "%"
// before another character, or at the very end, is copied, and surplus arguments are ignored.
std::optional<std::string> CommandParser::fillFormat(const std::string& format, const Arguments& arguments) {
    std::string line;
    line.reserve(format.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '@') {
                if (next >= arguments.size()) return std::nullopt;
                line += arguments[next++].text();
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                line += '%';
                ++i;
                continue;
            }
        }
        line += format[i];
    }
    return line;
}

// The template's fields are tested in a fixed order, and the first that applies settles the
// result: needs_empty_return, "data", result_header, a missing result_format, then result_index
// together with result_object. Moving one test changes which fields a template can combine.
int CommandParser::runWithConnection(const platform::Ref<TYFileSystemRep>& site, const HandleRef& handle,
                                     platform::Value* returnObject, int useLocalEncoding, const std::string& command,
                                     const Arguments& arguments) {
    const std::string resultObject = templateField(site, "result_object", command);
    const std::string resultFormat = templateField(site, "result_format", command);
    const int encoded = truthValue(templateField(site, "encoded", command));
    const int needsEmptyReturn = truthValue(templateField(site, "needs_empty_return", command));
    std::string prompt = templateField(site, "command_prompt", command);
    const std::string format = templateField(site, "command_format", command);
    const int needData = resultObject == "data";
    // Tells executeCommand whether to read at all. When it is 0 the reply stays unread on the
    // session for the caller.
    const int needReturn = !resultObject.empty() || !resultFormat.empty();
    if (prompt.empty()) prompt = site->promptSequence();

    // Checked before anything is sent, so an unknown command leaves the session as it was.
    if (format.empty()) {
        if (returnObject)
            *returnObject =
                platform::format(platform::localizedString("Cannot find template for command \"%@\""), command);
        return kCommandFailed;
    }

    platform::Value reply;
    std::string error;
    const int sent = executeCommand(format, handle, prompt, site->characterEncoding(), arguments, needData, needReturn,
                                    encoded, &reply, useLocalEncoding, &error);
    if (sent != kCommandOK) {
        if (returnObject) {
            // The error takes the type of the expected result, so the caller of a "data" template
            // finds Data on failure too.
            if (needData)
                *returnObject = platform::TextEncoding::encodeLossy(error, site->characterEncoding());
            else
                *returnObject = error;
        }
        return kCommandFailed;
    }
    if (reply.isNull()) return kCommandFailed;

    if (needsEmptyReturn) {
        // Nothing printed: a data reply of the closing zero byte alone, or no text.
        bool empty = false;
        // readDataTilEndSequence adds one zero byte to what was printed, so a lone zero byte means
        // no output. A command that printed a zero byte itself gives two bytes and does not count
        // as empty.
        if (reply.isData())
            empty = reply.dataValue().size() == 1 && reply.dataValue()[0] == 0;
        else if (reply.isString())
            empty = reply.asString().empty();
        // Handed over before the verdict, so the caller can show the output that made the command
        // fail.
        if (returnObject) *returnObject = reply;
        return empty ? kCommandOK : kCommandFailed;
    }
    // Bytes are returned as they came, closing zero byte included; result_header and result_format
    // are not looked at for them.
    if (needData) {
        if (returnObject) *returnObject = reply;
        return kCommandOK;
    }

    const std::string text = reply.isString() ? reply.asString() : std::string();
    // The scanner owns a copy. Reading the header moves only the scanner's position, so the
    // branches below that return text still return it with the header in it.
    TYReplyScanner scanner(text);
    const std::string header = templateField(site, "result_header", command);
    if (!header.empty()) {
        platform::Value ignored;
        if (parseReturnLineWithFormat(header, scanner, 0, &ignored) != kCommandOK) {
            if (returnObject) *returnObject = text;
            return kCommandFailed;
        }
    }
    if (resultFormat.empty()) {
        // The reply ends with its prompt; the same characters earlier are the reply's own.
        const bool ends =
            text.size() >= prompt.size() && text.compare(text.size() - prompt.size(), prompt.size(), prompt) == 0;
        // With the prompt "$ " the text "done\n$ " becomes "done\n": the line end before the
        // prompt belongs to the output and stays.
        if (returnObject) *returnObject = ends ? text.substr(0, text.size() - prompt.size()) : text;
        return kCommandOK;
    }
    if (text.empty()) return kCommandFailed;
    const std::string indexText = templateField(site, "result_index", command);
    // Fields are numbered from 0, so -1 matches none of them and the format is only tested against
    // the reply.
    const int index = indexText.empty() ? -1 : std::atoi(indexText.c_str());
    if (indexText.empty() && resultObject == "string") {
        if (returnObject) *returnObject = text;
        return kCommandOK;
    }
    // A single record is read here, and what follows it in the reply is not examined. With an
    // index of -1 the value stays null even when the record matches.
    if (resultObject != "array") {
        platform::Value value;
        const int result = parseReturnLineWithFormat(resultFormat, scanner, index, &value);
        if (returnObject) *returnObject = value;
        return result;
    }
    if (index >= 0) {
        platform::Array values;
        for (;;) {
            platform::Value value;
            // Both tests are needed: a mismatch ends the list, and at the end of the text the
            // parser answers 1 with a null value, which without isNull() would repeat for ever.
            // With the format "%d %s", index 1 and the reply "1 a\n2 b\n$ ", two rounds give "a"
            // and "b", and the third stops because "$" is no integer.
            if (parseReturnLineWithFormat(resultFormat, scanner, index, &value) != kCommandOK || value.isNull()) break;
            values.push_back(std::move(value));
        }
        // Asked before the array is moved into *returnObject, since a moved-from array no longer
        // tells.
        const bool empty = values.empty();
        if (returnObject) *returnObject = platform::Value(std::move(values));
        return empty ? kCommandFailed : kCommandOK;
    }
    // An array template without an index gives the lines of the reply, not fields of records.
    platform::Array lines;
    for (const auto& line : lineArray(text)) lines.emplace_back(line);
    if (returnObject) *returnObject = platform::Value(std::move(lines));
    return kCommandOK;
}

// The carriage return is shown as the two characters "\r", so the message stays on one line and
// ends with the line end added here.
std::string CommandParser::unsendableArgument(const std::string& argument) {
    if (argument.find('\r') == std::string::npos) return "";
    return platform::format(platform::localizedString("The name \"%@\" holds a carriage return and cannot be sent "
                                                      "to the host"),
                            escapedLineBreaks(argument)) +
           "\n";
}

// Every reason to refuse the line is tested before writeBytes, so a failure up to there leaves the
// session in step and usable. After the write, a failure to send or read closes the handle. Error
// text is appended to *errorString, so what the caller has collected is kept.
int CommandParser::executeCommand(const std::string& format, const HandleRef& handle, const std::string& prompt,
                                  platform::StringEncoding encoding, const Arguments& arguments, int needData,
                                  int needReturn, int /*encoded*/, platform::Value* retObj, int useLocalEncoding,
                                  std::string* errorString) {
    if (!handle || !handle->isValidHandle()) return kCommandFailed;
    // A carriage return inside an argument (a name holding one) does not
    // reach the shell as it is: a terminal on the host's side turns it into
    // a line feed, which names another file or ends the command line there.
    // Such a line is never sent. (A quoted line feed reaches the shell as
    // part of the word.)
    for (const TYCommandArgument& argument : arguments) {
        const std::string refusal = unsendableArgument(argument.text());
        if (refusal.empty()) continue;
        if (errorString) *errorString += refusal;
        return kCommandFailed;
    }
    // Too few arguments yield no line at all, so a half-filled command cannot reach the shell.
    const std::optional<std::string> filled = fillFormat(format, arguments);
    if (!filled) return kCommandFailed;
    const std::string line = *filled + "\n";

    // The line goes out whole; a line the site's encoding cannot hold is not sent.
    std::string bytes;
    // useLocalEncoding concerns only the line that is sent; a text reply is still decoded with the
    // site's encoding.
    if (useLocalEncoding || encoding == platform::TextEncoding::UTF8) {
        bytes = localString(line);
    } else {
        // Bytes of a listed name that were not valid in the encoding go back unchanged.
        const std::optional<platform::Data> converted = siteBytes(line, encoding, false);
        if (!converted) return kCommandFailed;
        bytes = asText(*converted);
    }
    // Fetched before the write because the traces below also run after a failed read has closed
    // the handle.
    const int fd = handle->writeFD();
    const int written = handle->writeBytes(bytes.data(), static_cast<unsigned>(bytes.size()));
    if (debuglevel() > 0)
        TYTrace(0, platform::format("COMMAND[%d]:|%.*s|\n", fd, static_cast<int>(bytes.size()), bytes));
    if (written != static_cast<int>(bytes.size())) {
        // Part of a line may have gone out: the session is out of step.
        handle->closeFile();
        return kCommandFailed;
    }
    // The line has gone out, but there is no reply to hand back, so the answer is 2 with no error
    // text. Here 2 does not mean that nothing was sent.
    if (!needReturn) return kCommandFailed;

    // Collected apart from *errorString, so the trace shows only this read's error.
    std::string error;
    int result;
    if (needData) {
        platform::Data data;
        result = readDataTilEndSequence(prompt, &data, handle, &error);
        if (result == kCommandOK && retObj) *retObj = std::move(data);
    } else {
        std::string text;
        result = readTillPrompt(handle, prompt, encoding, &text, &error);
        if (result == kCommandOK) {
            TYTrace(1, platform::format("RETURN[%d]:|%s|(%d)\n", fd, text, static_cast<int>(text.size())));
            if (retObj) *retObj = std::move(text);
        }
    }
    if (result != kCommandOK)
        TYTrace(1, platform::format("ERROR[%d]:|%s|(%d)\n", fd, error, static_cast<int>(error.size())));
    if (errorString) *errorString += error;
    return result;
}

namespace {

// 256 shifted left by 20 is 268435456 bytes, or 256 MiB. Atomic because workers on several threads
// read it while it may be set.
std::atomic<std::size_t> replyLimitBytes{std::size_t(256) << 20};

// Whether the bytes received so far end with the shell's prompt at the start
// of a line (or are that prompt alone): the shell then waits for the next
// command.
bool endsWithPrompt(std::string_view received, const std::string& prompt) {
    // With the prompt "$ ", "x\n$ " passes because a line end stands before the prompt, and "cost$
    // " does not because a "t" does.
    if (prompt.empty() || received.size() < prompt.size()) return false;
    if (received.compare(received.size() - prompt.size(), prompt.size(), prompt) != 0) return false;
    return received.size() == prompt.size() || received[received.size() - prompt.size() - 1] == '\n';
}

// Reads one reply into *data until its end is found: the offset of the end,
// or npos with the reason in *error (the session is closed then). shellPrompt
// (when not empty) is the prompt the end ends with: a shell prints it only
// once the command is done, so when it comes without the rest of the end,
// the reply is not the command's. More of the reply may still be on its way;
// when none comes within the network time-out, the session is closed.
std::size_t readReply(const CommandParser::HandleRef& handle, TYReplyEnd& end, platform::Data* data, std::string* error,
                      const std::string& shellPrompt = std::string()) {
    // Read once, so a change of the limit takes effect with the next reply, not within this one.
    const std::size_t limit = CommandParser::replyLimit();
    // Holds the handle's own wait policy while a shorter one is in force. Each way out of the loop
    // goes through restore(), which puts it back and does nothing when none was saved.
    std::optional<ZNWaitPolicy> saved;
    const auto restore = [&] {
        if (saved && handle) handle->waitPolicy(*saved);
        saved.reset();
    };
    for (;;) {
        if (!handle || !handle->isValidHandle()) {
            *error += networkError(errno);
            restore();
            return std::string_view::npos;
        }
        // Cleared so that a failed read does not report a number left over from an earlier call.
        errno = 0;
        const int n = handle->appendData(data, kReadSize);
        if (n <= 0) {
            // Must be worked out before restore(), which empties saved. Only a time-out under the
            // shortened policy means that the shell is back at its prompt without the expected
            // end; other failures are reported as network errors, a closed connection (0 bytes) as
            // ECONNRESET.
            const bool notUnderstood = saved && handle->waitTimedOut();
            restore();
            // A line of its own: the operation reports the lines of an error text.
            *error += notUnderstood ? platform::localizedString("The host's reply was not understood") + "\n"
                                    : networkError(n == 0 ? ECONNRESET : errno);
            handle->closeFile();
            return std::string_view::npos;
        }
        // Built anew in each round, because appending may move the buffer.
        const std::string_view received(reinterpret_cast<const char*>(data->data()), data->size());
        // Looked for before the length is tested, so a reply whose end came with this read is
        // accepted even when it is over the limit.
        const std::size_t at = end.find(received);
        if (at != std::string_view::npos) {
            restore();
            return at;
        }
        if (data->size() > limit) {
            restore();
            *error += platform::format(platform::localizedString("The reply is longer than %@ bytes"),
                                       platform::format("%zu", limit));
            handle->closeFile();
            return std::string_view::npos;
        }
        // For the end "END\n$ " and a reply "error\n$ ", the shell prompt is there but the end is
        // not. The characters may still be part of a longer reply, so the loop reads on, but with
        // a limited wait.
        if (endsWithPrompt(received, shellPrompt)) {
            const double timeout = TYRemoteFileSystemRep::networkTimeout();
            // The policy is saved only the first time; saving again would take the shortened one
            // for the handle's own.
            if (!saved && timeout > 0) {
                saved = handle->waitPolicy();
                ZNWaitPolicy policy = *saved;
                // A time-out of 0 or less counts as no limit here. With a network time-out of 60,
                // a policy of 600 or of 0 becomes 60, and one of 20 stays 20.
                policy.timeout = policy.timeout > 0 ? std::min(policy.timeout, timeout) : timeout;
                handle->waitPolicy(policy);
            }
        } else {
            // The bytes no longer end with the prompt, so the command is still printing and gets
            // its full wait back.
            restore();
        }
    }
}

}   // namespace

// needle_ is built from the member, not from the parameter, which has been moved from by then.
// This relies on prompt_ being declared before needle_.
TYReplyEnd::TYReplyEnd(std::string prompt) : prompt_(std::move(prompt)), needle_("\n" + prompt_) {}

// Checks the start of the reply first, where no line end precedes the prompt, then searches for
// the line end and prompt together. One object serves one reply, because startChecked_ and
// searched_ describe the bytes seen so far.
std::size_t TYReplyEnd::find(std::string_view received) {
    if (prompt_.empty()) return std::string_view::npos;
    // The shell sends nothing after its prompt: a match that more bytes
    // follow is a line of the reply that begins like the prompt.
    if (!startChecked_) {
        if (received.size() < prompt_.size()) {
            // Perhaps the prompt alone, cut by the read: wait for more.
            if (prompt_.compare(0, received.size(), received) == 0) return std::string_view::npos;
            // The start is settled once it differs from the prompt or goes on after it. As the
            // reply only grows, it need not be compared again.
            startChecked_ = true;
        } else if (received.compare(0, prompt_.size(), prompt_) == 0) {
            if (received.size() == prompt_.size()) return 0;
            startChecked_ = true;
        } else {
            startChecked_ = true;
        }
    }
    for (std::size_t at = received.find(needle_, searched_); at != std::string_view::npos;
         at = received.find(needle_, at + 1)) {
        // Only a match that closes the received bytes counts; an earlier one is passed over and
        // the search goes on one byte later. The offset returned is that of the prompt, so the
        // line end before it stays in the reply.
        if (at + needle_.size() == received.size()) return at + 1;
    }
    // Keeps back the last needle size minus one bytes, where a cut needle may begin. With the
    // prompt "$ " the needle has 3 bytes, so after 10 bytes the next search starts at 8. The size
    // test keeps the unsigned subtraction from wrapping.
    if (received.size() >= needle_.size()) searched_ = std::max(searched_, received.size() - needle_.size() + 1);
    return std::string_view::npos;
}

std::size_t CommandParser::replyLimit() { return replyLimitBytes.load(); }

void CommandParser::replyLimit(std::size_t bytes) { replyLimitBytes.store(bytes); }

int CommandParser::readTillPrompt(const HandleRef& handle, const std::string& prompt, platform::StringEncoding encoding,
                                  std::string* buf, std::string* errorString) {
    // An empty prompt is refused because TYReplyEnd would never find it and the read would go on
    // until an error or the limit. This refusal adds no error text and does not close the session.
    if (!handle || !handle->isValidHandle() || prompt.empty()) {
        if (buf) buf->clear();
        return kCommandFailed;
    }
    TYReplyEnd end(prompt);
    platform::Data data;
    std::string error;
    const std::size_t at = readReply(handle, end, &data, &error);
    if (at == std::string_view::npos) {
        if (errorString) *errorString += error;
        if (buf) buf->clear();
        return kCommandFailed;
    }
    // The reply's text: up to its first zero byte, in the encoding.
    std::string bytes(reinterpret_cast<const char*>(data.data()), at);
    bytes.resize(std::strlen(bytes.c_str()));
    std::string text = getStringFromCharBuffer(bytes.c_str(), encoding).value_or(std::string());
    // The offset leaves the prompt out, so it is added again: "a\n$ " is cut at 2 to "a\n" and
    // returned as "a\n$ ". runWithConnection relies on this when it takes the prompt off.
    if (buf) *buf = std::move(text) + prompt;
    return kCommandOK;
}

int CommandParser::readDataTilEndSequence(const std::string& endSequence, platform::Data* retObj,
                                          const HandleRef& handle, std::string* errorString) {
    if (endSequence.empty()) return kCommandFailed;
    TYReplyEnd end(endSequence);
    platform::Data data;
    std::string error;
    // An end of several lines ends with the shell's prompt.
    const std::size_t lastLine = endSequence.rfind('\n');
    // For "END\n$ " the last line end is at 3 and the shell's prompt is "$ ". An end of one line
    // gives an empty prompt, which turns the early test in readReply off.
    const std::string shellPrompt = lastLine == std::string::npos ? std::string() : endSequence.substr(lastLine + 1);
    const std::size_t at = readReply(handle, end, &data, &error, shellPrompt);
    if (at == std::string_view::npos) {
        if (errorString) *errorString += error;
        return kCommandFailed;
    }
    // Cuts the end sequence off and closes with a zero byte: "ab\nEND\n$ " is cut at 3 and becomes
    // "ab\n" and a zero byte, 4 bytes in all.
    data.resize(at);
    data.push_back(0);
    if (retObj) *retObj = std::move(data);
    return kCommandOK;
}

// Splits the format into tokens, then matches them one after another against the scanner.
// *returnObject is written only on success. After a mismatch the scanner stands behind the word
// that failed, and the fields read before it stay consumed.
int CommandParser::parseReturnLineWithFormat(const std::string& format, TYReplyScanner& scanner, int index,
                                             platform::Value* returnObject) {
    std::vector<std::string> tokens;
    {
        std::size_t i = 0;
        while (i < format.size()) {
            while (i < format.size() && spaceSet().find(format[i]) != std::string::npos) ++i;
            const std::size_t start = i;
            while (i < format.size() && spaceSet().find(format[i]) == std::string::npos) ++i;
            if (i > start) tokens.push_back(format.substr(start, i - start));
        }
    }
    platform::Value value;
    // Counts "%" fields only: in "total %d %s" the integer is field 0 and the word is field 1.
    int field = 0;
    for (const auto& token : tokens) {
        // A reply that ends within a record is no mismatch. The answer is still 1, and the value
        // stays null when nothing was stored before the end.
        if (scanner.isAtEnd()) break;
        // Only a token of exactly two characters is a field; "%d," is compared as a literal.
        if (token.size() == 2 && token[0] == '%') {
            platform::Value read;
            bool ok = false;
            switch (token[1]) {
            case 'd':
                if (auto v = scanner.scanInteger()) read = static_cast<long long>(*v), ok = true;
                break;
            case 'f':
                if (auto v = scanner.scanReal()) read = *v, ok = true;
                break;
            case 's':
                if (auto v = scanner.scanWord()) read = *v, ok = true;
                break;
            default: platform::logLine(0, platform::format("Unknown type argument:%@\n", token)); return kCommandFailed;
            }
            if (!ok) {
                scanner.skipToSpace();
                return kCommandFailed;
            }
            // Also replaces a literal stored earlier in the record: for "total %d" with index 0
            // and the text "total 12", the value is first "total" and then 12.
            if (field == index) value = std::move(read);
            ++field;
        } else {
            if (!scanner.scanLiteral(token)) {
                scanner.skipToSpace();
                return kCommandFailed;
            }
            // A record of literals only still yields a value; a field's value
            // is not replaced by a literal after it.
            if (index >= 0 && value.isNull()) value = token;
        }
    }
    if (returnObject) *returnObject = value;
    return kCommandOK;
}

}   // namespace tessaray
