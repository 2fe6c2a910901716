/*
 * Renders printf-style format strings against a list of already captured arguments, so no C
 * varargs are involved. FormatArg's constructors reduce each value to a tagged kind, and its as...
 * methods convert that kind to whatever a directive asks for, whatever type was passed. formatList
 * copies literal text, parses each directive into a Spec and picks its argument. Numbers then go
 * to snprintf through a C format rebuilt from the Spec, while text, characters and pointers are
 * padded here with blanks. Directive and argument need not agree: a mismatch is converted or
 * printed as text, and a missing argument prints nothing.
 */
#include "platform/core/Format.h"
#include "platform/core/TextEncoding.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

FormatArg::FormatArg(const char* s) {
    if (s) {
        kind_ = Kind::Text;
        text_ = s;
    }
}

// Null keeps the members' defaults. Booleans become the integers 1 and 0, so true prints as "1"
// even under %@. Types without a case of their own are captured as their description text.
FormatArg::FormatArg(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null: break;
    case Value::Type::Integer:
        kind_ = Kind::Signed;
        i_ = v.integerValue();
        break;
    case Value::Type::Real:
        kind_ = Kind::Real;
        d_ = v.doubleValue();
        break;
    case Value::Type::Boolean:
        kind_ = Kind::Signed;
        i_ = v.boolValue() ? 1 : 0;
        break;
    case Value::Type::String:
        kind_ = Kind::Text;
        text_ = v.asString();
        break;
    default:
        kind_ = Kind::Text;
        text_ = v.description();
        break;
    }
}

FormatArg::FormatArg(const Object* o) {
    if (o) {
        kind_ = Kind::Text;
        // The description is taken now, so later changes to the object do not show in the
        // formatted result.
        text_ = o->description();
    }
}

FormatArg::FormatArg(const Object& o) : kind_(Kind::Text), text_(o.description()) {}

long long FormatArg::asSigned() const {
    switch (kind_) {
    case Kind::Signed: return i_;
    case Kind::Unsigned: return static_cast<long long>(u_);
    // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    case Kind::Real: return static_cast<long long>(d_);
    case Kind::Pointer: return static_cast<long long>(reinterpret_cast<std::uintptr_t>(p_));
    default: return 0;
    }
}

unsigned long long FormatArg::asUnsigned() const {
    switch (kind_) {
    case Kind::Signed: return static_cast<unsigned long long>(i_);
    case Kind::Unsigned: return u_;
    case Kind::Real:
        // Converting a negative double straight to an unsigned type is undefined in C++, so it
        // passes through long long first and wraps: -1.0 gives 18446744073709551615.
        return d_ < 0 ? static_cast<unsigned long long>(static_cast<long long>(d_))
                      : static_cast<unsigned long long>(d_);
    case Kind::Pointer: return reinterpret_cast<std::uintptr_t>(p_);
    default: return 0;
    }
}

double FormatArg::asReal() const {
    switch (kind_) {
    case Kind::Signed: return static_cast<double>(i_);
    case Kind::Unsigned: return static_cast<double>(u_);
    case Kind::Real: return d_;
    default: return 0;
    }
}

std::string FormatArg::asText() const {
    char buf[64];
    switch (kind_) {
    case Kind::Null: return "(null)";
    case Kind::Signed: std::snprintf(buf, sizeof buf, "%lld", i_); return buf;
    case Kind::Unsigned: std::snprintf(buf, sizeof buf, "%llu", u_); return buf;
    // %g keeps six significant digits, so 1234567.0 under %@ reads "1.23457e+06".
    case Kind::Real: std::snprintf(buf, sizeof buf, "%g", d_); return buf;
    case Kind::Text: return text_;
    case Kind::Pointer: std::snprintf(buf, sizeof buf, "%p", p_); return buf;
    }
    return {};
}

namespace {

// One parsed directive. A width or precision of -1 means it was not given, which differs from an
// explicit 0: "%.0f" drops the decimals, "%f" prints six.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;
    int precision = -1;
    std::string length;   // "", "hh", "h", "l", "ll", "q", "L", "j", "z", "t"
    char conv = 0;
};

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts
// once.
std::size_t utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The first `count` code points of s.
std::string_view utf8Prefix(std::string_view s, std::size_t count) {
    // The cut falls just before the lead byte of code point count + 1, so no sequence is split.
    // For "héllo" and 2 it stops at byte 3 and returns "hé". A shorter string comes back whole.
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == count) return s.substr(0, i);
            ++n;
        }
    }
    return s;
}

// Pads `body` (whose display length is `len`) to the directive's width with blanks.
void appendPadded(std::string& out, std::string_view body, std::size_t len, const Spec& spec) {
    // The width is tested before the subtraction because the sizes are unsigned: an unset width or
    // a body wider than the field must give 0, not wrap to a huge count. Width 5 and length 3 give
    // two blanks.
    std::size_t pad = spec.width > 0 && std::size_t(spec.width) > len ? std::size_t(spec.width) - len : 0;
    if (!spec.left) out.append(pad, ' ');
    out.append(body);
    if (spec.left) out.append(pad, ' ');
}

// Rebuilds the directive up to its conversion letter. The length modifier is left out because
// callers add the one that matches the C type they actually pass.
std::string cFlags(const Spec& spec) {
    std::string f = "%";
    if (spec.left) f += '-';
    if (spec.plus) f += '+';
    if (spec.space) f += ' ';
    if (spec.alt) f += '#';
    if (spec.zero) f += '0';
    if (spec.width >= 0) f += std::to_string(spec.width);
    if (spec.precision >= 0) f += "." + std::to_string(spec.precision);
    return f;
}

// Width in bits to which an integer is cut before printing. With no modifier it is 32, as for a C
// int, so 5000000000 prints as 705032704 under %d and whole under %lld.
int lengthBits(const std::string& length) {
    if (length == "hh") return 8;
    if (length == "h") return 16;
    if (length.empty() || length == "L") return 32;
    return 64;
}

// The conversion in cfmt must match T, since snprintf cannot check it.
template <class T> void appendC(std::string& out, const std::string& cfmt, T value) {
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, cfmt.c_str(), value);
    if (n < 0) return;
    // snprintf returns the full length even when it had to truncate. A result of 128 characters or
    // more is therefore formatted again into a string of exactly that size plus one for the
    // terminator, which is not appended.
    if (std::size_t(n) < sizeof buf) {
        out.append(buf, std::size_t(n));
    } else {
        std::string big(std::size_t(n) + 1, '\0');
        std::snprintf(big.data(), big.size(), cfmt.c_str(), value);
        out.append(big.data(), std::size_t(n));
    }
}

void appendInteger(std::string& out, const Spec& spec, const FormatArg& arg) {
    const int bits = lengthBits(spec.length);
    const bool isSigned = spec.conv == 'd' || spec.conv == 'i';
    std::string cfmt = cFlags(spec);
    if (isSigned) {
        long long v = arg.asSigned();
        if (bits == 8)
            v = static_cast<signed char>(v);
        else if (bits == 16)
            v = static_cast<short>(v);
        else if (bits == 32)
            v = static_cast<int>(v);
        // After narrowing, the value is widened back to long long, so "ll" is right for every
        // modifier. A captured -1 prints as 255 under %hhu and 4294967295 under %u.
        appendC(out, cfmt + "lld", v);
    } else {
        unsigned long long v = arg.asUnsigned();
        if (bits == 8)
            v = static_cast<unsigned char>(v);
        else if (bits == 16)
            v = static_cast<unsigned short>(v);
        else if (bits == 32)
            v = static_cast<unsigned>(v);
        appendC(out, cfmt + "ll" + spec.conv, v);
    }
}

}   // namespace

std::string formatList(std::string_view fmt, const std::vector<FormatArg>& args) {
    std::string out;
    out.reserve(fmt.size() + 16 * args.size());
    std::size_t next = 0;   // next sequential argument
    const FormatArg* none = nullptr;
    // Only sequential requests advance the counter; an explicit position leaves it alone. An index
    // past the end gives null.
    auto take = [&](std::size_t position) -> const FormatArg* {
        // position: 1-based explicit position, or 0 for the next one
        std::size_t index = position ? position - 1 : next++;
        return index < args.size() ? &args[index] : none;
    };

    std::size_t i = 0;
    while (i < fmt.size()) {
        std::size_t pct = fmt.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(fmt.substr(i));
            break;
        }
        out.append(fmt.substr(i, pct - i));
        std::size_t p = pct + 1;
        Spec spec;

        // %n$ position
        std::size_t position = 0;
        {
            std::size_t q = p;
            std::size_t num = 0;
            while (q < fmt.size() && fmt[q] >= '0' && fmt[q] <= '9') num = num * 10 + std::size_t(fmt[q++] - '0');
            // Digits are a position only when '$' follows, as in "%2$s". Otherwise p stays put and
            // they are read again as flags and width: "%05d" becomes the zero flag and width 5.
            if (q > p && q < fmt.size() && fmt[q] == '$' && num > 0) {
                position = num;
                p = q + 1;
            }
        }
        for (; p < fmt.size(); ++p) {
            char c = fmt[p];
            if (c == '-')
                spec.left = true;
            else if (c == '+')
                spec.plus = true;
            else if (c == ' ')
                spec.space = true;
            else if (c == '#')
                spec.alt = true;
            else if (c == '0')
                spec.zero = true;
            else if (c == '\'') {
            }   // grouping: not used with the C locale
            else
                break;
        }
        if (p < fmt.size() && fmt[p] == '*') {
            ++p;
            // A '*' takes its value from the sequential arguments ahead of the one to print: "%*d"
            // with 5 and 42 gives 42 in a field of five. A negative width means left alignment.
            const FormatArg* a = take(0);
            int w = a ? int(a->asSigned()) : 0;
            if (w < 0) {
                spec.left = true;
                w = -w;
            }
            spec.width = w;
        } else {
            int w = -1;
            while (p < fmt.size() && fmt[p] >= '0' && fmt[p] <= '9') w = (w < 0 ? 0 : w * 10) + (fmt[p++] - '0');
            spec.width = w;
        }
        if (p < fmt.size() && fmt[p] == '.') {
            ++p;
            if (p < fmt.size() && fmt[p] == '*') {
                ++p;
                const FormatArg* a = take(0);
                int pr = a ? int(a->asSigned()) : 0;
                // A negative precision from '*' counts as not given.
                spec.precision = pr < 0 ? -1 : pr;
            } else {
                // A dot with no digits means precision 0.
                int pr = 0;
                while (p < fmt.size() && fmt[p] >= '0' && fmt[p] <= '9') pr = pr * 10 + (fmt[p++] - '0');
                spec.precision = pr;
            }
        }
        // These caps bound how much padding or how many digits one directive can produce.
        if (spec.width > 100000) spec.width = 100000;
        if (spec.precision > 100000) spec.precision = 100000;
        // "hh" and "ll" come before "h" and "l"; otherwise the shorter one would match and the
        // second letter would be taken as the conversion.
        for (const char* l : {"hh", "ll", "h", "l", "q", "L", "j", "z", "t"}) {
            std::string_view lv(l);
            if (fmt.substr(p, lv.size()) == lv) {
                spec.length = l;
                p += lv.size();
                break;
            }
        }
        if (p >= fmt.size()) {   // a lone directive at the end: copy it
            out.append(fmt.substr(pct));
            break;
        }
        spec.conv = fmt[p++];
        // Set before the switch because several cases continue the loop from there.
        i = p;

        switch (spec.conv) {
        case '%': out += '%'; continue;
        // Writes nothing and stores nothing, but uses up its argument so that later directives
        // stay aligned.
        case 'n': take(position); continue;
        default: break;
        }
        const bool known = std::string_view("@sSdiuoxXfFeEgGaAcCp").find(spec.conv) != std::string_view::npos;
        if (!known) {
            // An unknown directive is copied as written and takes no value argument.
            out.append(fmt.substr(pct, p - pct));
            continue;
        }
        const FormatArg* arg = take(position);
        if (!arg) continue;

        switch (spec.conv) {
        case '@': {
            std::string text = arg->asText();
            std::string_view body = text;
            // Precision and width count code points here, but bytes under %s.
            if (spec.precision >= 0) body = utf8Prefix(body, std::size_t(spec.precision));
            appendPadded(out, body, utf8Length(body), spec);
            break;
        }
        case 's':
        case 'S': {
            std::string text = arg->asText();
            std::string_view body = text;
            if (spec.precision >= 0 && body.size() > std::size_t(spec.precision))
                body = body.substr(0, std::size_t(spec.precision));
            appendPadded(out, body, body.size(), spec);
            break;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            // Text and null under a numeric directive print as text, padded with blanks; precision
            // and the zero flag have no effect.
            if (arg->kind() == FormatArg::Kind::Text || arg->kind() == FormatArg::Kind::Null) {
                std::string text = arg->asText();
                appendPadded(out, text, utf8Length(text), spec);
            } else {
                appendInteger(out, spec, *arg);
            }
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (arg->kind() == FormatArg::Kind::Text || arg->kind() == FormatArg::Kind::Null) {
                std::string text = arg->asText();
                appendPadded(out, text, utf8Length(text), spec);
            } else {
                // The length modifier is dropped because the value is always passed as a double,
                // which a kept "L" would misdescribe.
                appendC(out, cFlags(spec) + spec.conv, arg->asReal());
            }
            break;
        case 'c':
        case 'C': {
            std::string body;
            if (arg->kind() == FormatArg::Kind::Text) {
                std::string text = arg->asText();
                if (!text.empty()) body = text.substr(0, 1);
            } else if (spec.conv == 'C' || spec.length == "l") {
                appendUTF8(body, static_cast<char32_t>(arg->asUnsigned() & 0xFFFFFFFFu));
            } else {
                body += static_cast<char>(static_cast<unsigned char>(arg->asUnsigned()));
            }
            // The length is given as 1 because a character encoded in several bytes still fills
            // one place: width 3 adds two blanks.
            appendPadded(out, body, 1, spec);
            break;
        }
        case 'p': {
            char buf[40];
            // Formatted without the flags; only width and left alignment apply, through
            // appendPadded.
            std::snprintf(buf, sizeof buf, "%p", arg->asPointer());
            appendPadded(out, buf, std::char_traits<char>::length(buf), spec);
            break;
        }
        }
    }
    return out;
}

}   // namespace platform
