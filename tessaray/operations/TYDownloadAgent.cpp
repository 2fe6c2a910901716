/*
 * Builds the command line and the standard input for an outside download tool, and turns the
 * progress lines it prints into numbers. No state is kept between calls; only proxyFor looks
 * outside its arguments, at the user defaults. argumentVector checks neither the URL nor the new
 * name, so acceptsURL and isFileName have to be asked first, and its proxy argument has the form
 * proxyFor returns. argumentVector and configText must get the same tool path and URL: one
 * announces a config on standard input, the other supplies its text.
 */
#include "tessaray/operations/TYDownloadAgent.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "platform/core/Format.h"
#include "platform/core/UserDefaults.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace tessaray {

namespace {

// The non-empty pieces of the text between the delimiter bytes.
std::vector<std::string> splitAt(const std::string& text, const char* delimiters) {
    // A run of delimiters yields no empty piece: "a\r\nb" gives "a" and "b". After the last piece
    // start may be one past the end, which the loop condition catches before any search.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find_first_of(delimiters, start);
        const auto stop = end == std::string::npos ? text.size() : end;
        if (stop > start) pieces.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return pieces;
}

// curl is given a URL's password on its standard input, never as an argument.
bool passesCredentialsOnInput(const std::string& agentPath, const std::optional<platform::URLParts>& url) {
    // Both argumentVector and configText decide by this test, so "-K -" is passed exactly when
    // there is config text to write. A true answer also means that url holds a value, which lets
    // both dereference it.
    return lastPathComponent(agentPath) == "curl" && url && url->hasPassword;
}

// The URL without its user part ("scheme://host..."), as curl then needs it.
std::string withoutUser(const platform::URLParts& url) {
    const auto slashes = url.text.find("//");
    if (slashes == std::string::npos || url.hostOffset <= slashes + 2 || url.hostOffset > url.text.size())
        return url.text;
    return url.text.substr(0, slashes + 2) + url.text.substr(url.hostOffset);
}

// A double-quoted string of curl's config: backslash, quote and the line
// ends escaped.
std::string configQuoted(const std::string& text) {
    // Unescaped, a quote in a password would end the value early and a line end would start
    // another config line.
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

}   // namespace

bool TYDownloadAgent::acceptsURL(const std::optional<platform::URLParts>& url) {
    if (!url || url->host.empty()) return false;
    return url->scheme == "http" || url->scheme == "https" || url->scheme == "ftp";
}

bool TYDownloadAgent::isFileName(const std::string& name) {
    // A slash would lead out of the folder, and a zero byte would cut the name short in C calls.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string TYDownloadAgent::fileNameOf(const platform::URLParts& url) { return url.lastEncodedPathComponent(); }

std::string TYDownloadAgent::displayText(const std::string& url) {
    const auto parts = platform::splitURL(url);
    return parts ? parts->maskedText() : url;
}

std::string TYDownloadAgent::proxyFor(const std::string& scheme) {
    auto& defaults = platform::standardUserDefaults();
    std::string host;
    std::string port;
    if (scheme == "ftp" && defaults.boolean("TYUseFirewallToolkit")) {
        host = defaults.string("TYFTPProxyServer");
        port = defaults.string("TYDefaultFTPFirewallPort");
    } else if (scheme == "http" && defaults.boolean("TYUseHTTPProxy")) {
        host = defaults.string("TYHTTPProxyServer");
        port = defaults.string("TYDefaultHTTPProxyPort");
    }
    // An https URL ends here too, since neither branch above sets a host for it; a port without a
    // host is ignored.
    if (host.empty()) return "";
    return port.empty() ? host : platform::format("%@:%@", host, port);
}

std::vector<std::string> TYDownloadAgent::argumentVector(const std::string& agentPath, const std::string& url,
                                                         const std::string& newName, double resumeLocation,
                                                         const std::string& proxy) {
    const auto parts = platform::splitURL(url);
    const bool onInput = passesCredentialsOnInput(agentPath, parts);
    std::vector<std::string> arguments{lastPathComponent(agentPath), onInput ? withoutUser(*parts) : url};
    if (!newName.empty()) {
        arguments.emplace_back("-o");
        arguments.push_back(newName);
    } else {
        arguments.emplace_back("-O");
    }
    if (resumeLocation > 1.0) {
        char offset[32];
        // "%.0f" alone would round, so 2.7 would become 3 and skip a byte; floor makes it 2.
        std::snprintf(offset, sizeof offset, "%.0f", std::floor(resumeLocation));
        arguments.emplace_back("-C");
        arguments.emplace_back(offset);
    }
    if (!proxy.empty()) {
        arguments.emplace_back("-x");
        arguments.push_back(proxy);
    }
    if (onInput) {
        arguments.emplace_back("-K");
        arguments.emplace_back("-");
    }
    // curl would save a server's error page (an HTTP 404) under the file's
    // name and end as if the download had worked.
    if (lastPathComponent(agentPath) == "curl") arguments.emplace_back("--fail");
    return arguments;
}

std::string TYDownloadAgent::configText(const std::string& agentPath, const std::string& url) {
    const auto parts = platform::splitURL(url);
    if (!passesCredentialsOnInput(agentPath, parts)) return "";
    return "user = " + configQuoted(parts->user + ":" + parts->password) + "\n";
}

std::optional<TYDownloadAgent::Progress> TYDownloadAgent::parseProgress(const std::string& chunk) {
    // The last line: the tool rewrites its progress line after a carriage
    // return, so "\r" ends a line as "\n" does; empty lines are passed over.
    const auto lines = splitAt(chunk, "\n\r");
    if (lines.empty()) return std::nullopt;
    const std::string& line = lines.back();
    if (line.size() <= 1) return std::nullopt;
    const auto words = splitAt(line, " \t");
    // Guards the fixed indexes 0, 1 and 10 below. A line cut off before its twelfth field is
    // dropped, and the next chunk can report instead.
    if (words.size() != 12) return std::nullopt;

    Progress progress;
    progress.percent = intValue(stripLeadingTrailingSpaces(words[0]));
    progress.timeLeft = stripLeadingTrailingSpaces(words[10]);

    const std::string sizeText = lowercaseString(stripLeadingTrailingSpaces(words[1]));
    std::string number;
    char unit = 0;
    // Stops at the first character that is neither digit nor point; only g, m or k there sets a
    // unit, otherwise the number counts as bytes.
    for (char c : sizeText) {
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            number.push_back(c);
            continue;
        }
        if (c == 'g' || c == 'm' || c == 'k') unit = c;
        break;
    }
    if (number.empty()) return std::nullopt;
    // The fraction is dropped before scaling: "10.5M" gives 10 * 1048576 = 10485760, and ".5k"
    // gives 0.
    const std::string whole = number.substr(0, number.find('.'));
    double size = 0;
    // Summing in a double keeps a long row of digits from overflowing an integer.
    for (char c : whole) size = size * 10 + (c - '0');
    switch (unit) {
    case 'g': size *= 1073741824.0; break;
    case 'm': size *= 1048576.0; break;
    case 'k': size *= 1024.0; break;
    default: break;
    }
    progress.size = size;
    return progress;
}

}   // namespace tessaray
