#include "platform/core/URL.h"

#include <cctype>

namespace platform {

namespace {

bool isSchemeStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

bool isSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool allDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}   // namespace

std::string removePercentEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::optional<URLParts> splitURL(std::string_view text) { return splitURL(text, nullptr); }

std::optional<URLParts> splitURL(std::string_view text, std::string* problem) {
    const auto refuse = [problem](const char* why) -> std::optional<URLParts> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return refuse("control character");
    }
    URLParts url;
    url.text = std::string(text);

    // scheme ":"
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isSchemeStart(text[0])) return refuse("no scheme");
    for (std::size_t i = 0; i < colon; ++i)
        if (!isSchemeChar(text[i])) return refuse("no scheme");
    for (std::size_t i = 0; i < colon; ++i)
        url.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));

    // "//" authority
    std::string_view rest = text.substr(colon + 1);
    if (!rest.starts_with("//")) return refuse("no \"//\" after the scheme");
    const std::size_t authorityStart = colon + 3;
    rest.remove_prefix(2);
    const auto authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view tail = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

    // user ":" password "@" (the last "@" ends the user part)
    std::string_view hostPort = authority;
    url.hostOffset = authorityStart;
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        const auto separator = userInfo.find(':');
        url.hasUser = true;
        url.user = removePercentEscapes(userInfo.substr(0, separator));
        if (separator != std::string_view::npos) {
            url.hasPassword = true;
            url.password = removePercentEscapes(userInfo.substr(separator + 1));
        }
        hostPort = authority.substr(at + 1);
        url.hostOffset = authorityStart + at + 1;
    }

    // host ":" port, with an IPv6 literal in brackets
    std::string_view host = hostPort;
    std::string_view port;
    if (hostPort.starts_with('[')) {
        const auto close = hostPort.find(']');
        if (close == std::string_view::npos) return refuse("unclosed [");
        host = hostPort.substr(1, close - 1);
        std::string_view after = hostPort.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return refuse("text after ]");
            port = after.substr(1);
        }
    } else if (const auto portColon = hostPort.rfind(':'); portColon != std::string_view::npos) {
        host = hostPort.substr(0, portColon);
        port = hostPort.substr(portColon + 1);
    }
    // A signed number is out of range; anything else is no number at all.
    if (!allDigits(port) && !(port.starts_with('-') && port.size() > 1 && allDigits(port.substr(1))))
        return refuse("port is not a number");
    if (!allDigits(port) || port.size() > 5 || (!port.empty() && std::stoi(std::string(port)) > 65535))
        return refuse("port out of range");
    url.host = removePercentEscapes(host);
    url.port = std::string(port);

    // path "?" query "#" fragment
    if (const auto hash = tail.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(tail.substr(hash + 1));
        tail = tail.substr(0, hash);
    }
    if (const auto question = tail.find('?'); question != std::string_view::npos) {
        url.query = std::string(tail.substr(question + 1));
        tail = tail.substr(0, question);
    }
    url.encodedPath = std::string(tail);
    url.path = removePercentEscapes(tail);
    return url;
}

std::string URLParts::lastEncodedPathComponent() const {
    const auto slash = encodedPath.rfind('/');
    return slash == std::string::npos ? encodedPath : encodedPath.substr(slash + 1);
}

std::string URLParts::maskedText() const {
    if (!hasPassword) return text;
    const std::size_t userStart = scheme.size() + 3;
    const std::size_t userEnd = text.find(':', userStart);
    if (userEnd == std::string::npos || userEnd >= hostOffset) return text;
    return text.substr(0, userEnd) + ":***@" + text.substr(hostOffset);
}

std::string URLParts::textWithoutPassword() const {
    const auto range = hasPassword ? passwordRange(text) : std::nullopt;
    if (!range) return text;
    // The ":" before the password goes with it.
    return text.substr(0, range->first - 1) + text.substr(range->first + range->second);
}

std::optional<std::pair<std::size_t, std::size_t>> passwordRange(std::string_view text) {
    const auto separator = text.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    const std::size_t start = separator + 3;
    const auto end = text.find_first_of("/?#", start);
    const std::string_view authority = text.substr(start, end == std::string_view::npos ? end : end - start);
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return std::nullopt;
    const auto colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return std::make_pair(start + colon + 1, at - colon - 1);
}

std::string maskPassword(std::string_view text) {
    const auto range = passwordRange(text);
    if (!range) return std::string(text);
    return std::string(text.substr(0, range->first)) + "***" + std::string(text.substr(range->first + range->second));
}

}   // namespace platform
