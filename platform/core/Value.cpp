/*
 * Implements a variant type for property-list data: copying, lenient conversions, strict access,
 * comparison and a text form. Scalars sit directly in the variant, while arrays and dictionaries
 * are owned through pointers, so copying is written by hand and recurses through the nested
 * values. Conversions never fail but fall back to zero, false or empty text, and strict accessors
 * return shared empty objects on a type mismatch. The text form comes from a recursive writer that
 * uses stringValue() for numbers, while stringValue() uses that writer for dates, data and
 * containers.
 */
#include "platform/core/Value.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace platform {

namespace {

// The strict accessors return references to these when the type differs, so callers get a valid
// reference without a check.
const std::string kEmptyString;
const Array kEmptyArray;
const Dictionary kEmptyDictionary;
const Data kEmptyData;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Characters that may stand unquoted in the text form.
bool isBareChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '/' || c == ':' || c == '.' || c == '-';
}

std::string realText(double d) {
    // Handled before the loop because NaN never equals itself, so the read-back test could not
    // succeed.
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[40];
    // The shortest form that reads back to the same number.
    for (int precision = 15; precision <= 17; ++precision) {
        // 0.1 passes at 15 digits and gives "0.1"; 0.1 + 0.2 needs 17 and gives
        // "0.30000000000000004". A whole number such as 2.0 gives "2", without a point.
        std::snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    return buf;
}

std::string dateText(const Date& date) {
    // Rounds down rather than toward zero, so times before 1970 fall in the right second: -0.5
    // becomes -1, which is 23:59:59 on 1969-12-31.
    double t = std::floor(date.unixTime());
    std::time_t secs = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[48];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

std::string dataText(const Data& data) {
    static const char hex[] = "0123456789abcdef";
    std::string s = "<";
    for (std::size_t i = 0; i < data.size(); ++i) {
        // A blank goes before every fifth, ninth and later fourth byte: the bytes 1 to 5 give
        // "<01020304 05>".
        if (i > 0 && i % 4 == 0) s += ' ';
        s += hex[data[i] >> 4];
        s += hex[data[i] & 15];
    }
    s += '>';
    return s;
}

void appendIndent(std::string& out, int level) { out.append(std::size_t(level) * 4, ' '); }

}   // namespace

// Quotes a string for the text form when it holds anything but bare characters.
std::string quotedPropertyListString(const std::string& s) {
    // An empty string has to be quoted, or it would leave nothing in the text.
    bool bare = !s.empty();
    for (unsigned char c : s)
        if (!isBareChar(c)) {
            bare = false;
            break;
        }
    if (bare) return s;
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            // Other control characters become a four-digit escape, so byte 1 gives \U0001. Bytes
            // from 0x80 up pass through unchanged, which keeps UTF-8 sequences whole, though they
            // do force the quotes.
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\U%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
    return out;
}

namespace {

// Appends the text of v to out. The caller has already written the indent for the first line, so
// level serves the inner lines and the closing bracket. nested is false just for the outermost
// value, where strings and dates stay unquoted and null gives no text.
void describe(const Value& v, std::string& out, int level, bool nested) {
    switch (v.type()) {
    case Value::Type::Null: out += nested ? "<null>" : ""; break;
    case Value::Type::String: out += nested ? quotedPropertyListString(v.asString()) : v.asString(); break;
    case Value::Type::Integer:
    case Value::Type::Real:
    case Value::Type::Boolean: out += v.stringValue(); break;
    case Value::Type::Date:
        out += nested ? quotedPropertyListString(dateText(v.dateValue())) : dateText(v.dateValue());
        break;
    case Value::Type::Data: out += dataText(v.dataValue()); break;
    case Value::Type::Array: {
        const Array& a = v.asArray();
        if (a.empty()) {
            out += "()";
            break;
        }
        out += "(\n";
        for (std::size_t i = 0; i < a.size(); ++i) {
            appendIndent(out, level + 1);
            describe(a[i], out, level + 1, true);
            // Commas separate array items, so the last has none; dictionary entries below each end
            // in a semicolon.
            if (i + 1 < a.size()) out += ',';
            out += '\n';
        }
        appendIndent(out, level);
        out += ')';
        break;
    }
    case Value::Type::Dictionary: {
        const Dictionary& d = v.asDictionary();
        if (d.empty()) {
            out += "{}";
            break;
        }
        out += "{\n";
        // The map iterates in key order, so equal dictionaries with the same kinds of values give
        // the same text.
        for (const auto& [key, item] : d) {
            appendIndent(out, level + 1);
            out += quotedPropertyListString(key);
            out += " = ";
            describe(item, out, level + 1, true);
            out += ";\n";
        }
        appendIndent(out, level);
        out += '}';
        break;
    }
    }
}

}   // namespace

// The variant owns the container through a unique_ptr, so moving a Value moves a pointer and not
// the items.
Value::Value(Array a) : v_(std::make_unique<Array>(std::move(a))) {}
Value::Value(Dictionary d) : v_(std::make_unique<Dictionary>(std::move(d))) {}

// A unique_ptr cannot be copied, so each kind is copied by hand. Copying a container copies its
// items through this same constructor, which makes the copy deep. Null needs no step, as v_ starts
// out as monostate.
Value::Value(const Value& o) {
    switch (o.type()) {
    case Type::Array: v_ = std::make_unique<Array>(*std::get<std::unique_ptr<Array>>(o.v_)); break;
    case Type::Dictionary: v_ = std::make_unique<Dictionary>(*std::get<std::unique_ptr<Dictionary>>(o.v_)); break;
    case Type::Null: break;
    case Type::String: v_ = std::get<std::string>(o.v_); break;
    case Type::Integer: v_ = std::get<std::int64_t>(o.v_); break;
    case Type::Real: v_ = std::get<double>(o.v_); break;
    case Type::Boolean: v_ = std::get<bool>(o.v_); break;
    case Type::Date: v_ = std::get<Date>(o.v_); break;
    case Type::Data: v_ = std::get<Data>(o.v_); break;
    }
}

Value& Value::operator=(const Value& o) {
    if (this != &o) {
        // In v = v.asArray()[0], replacing v_ directly would destroy the array that holds o before
        // it was read. A copy that throws also leaves this value unchanged.
        Value copy(o);   // o may live inside this value
        v_ = std::move(copy.v_);
    }
    return *this;
}

Value Value::array(std::initializer_list<Value> items) { return Value(Array(items)); }

Value Value::dictionary(std::initializer_list<std::pair<const std::string, Value>> items) {
    return Value(Dictionary(items));
}

const Value& Value::null() {
    // Built on first use and shared by all callers, so a returned reference stays valid after the
    // looked-up container is gone.
    static const Value n;
    return n;
}

std::string Value::stringValue() const {
    switch (type()) {
    case Type::String: return std::get<std::string>(v_);
    case Type::Integer: return std::to_string(std::get<std::int64_t>(v_));
    case Type::Real: return realText(std::get<double>(v_));
    case Type::Boolean: return std::get<bool>(v_) ? "1" : "0";
    case Type::Null: return "";
    // Dates, data and containers. This cannot loop, because describe() calls stringValue() just
    // for numbers and booleans.
    default: return description();
    }
}

std::int64_t Value::integerValue() const {
    switch (type()) {
    case Type::Integer: return std::get<std::int64_t>(v_);
    case Type::Boolean: return std::get<bool>(v_) ? 1 : 0;
    case Type::Real: {
        double d = std::get<double>(v_);
        if (std::isnan(d)) return 0;
        // This bound is 2 to the power 63, one above the largest int64. Casting a double outside
        // the range is undefined, so both ends are clamped first; the cast below then cuts toward
        // zero, -2.9 giving -2.
        if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    case Type::String: {
        const std::string& s = std::get<std::string>(v_);
        std::size_t i = 0;
        while (i < s.size() && isBlank(s[i])) ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        std::uint64_t n = 0;
        bool overflow = false;
        // The negative side reaches one further: 9223372036854775808 fits with a minus sign, but
        // not without.
        const std::uint64_t limit = negative ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            std::uint64_t digit = std::uint64_t(s[i] - '0');
            // Tests whether n * 10 + digit would pass the limit without computing it. For a
            // positive number with n = 922337203685477580, digit 7 passes, as (limit - 7) / 10
            // equals n, while digit 8 gives a quotient one smaller and overflows.
            if (overflow || n > (limit - digit) / 10) {
                overflow = true;
                continue;
            }
            n = n * 10 + digit;
        }
        if (overflow)
            return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        // Negating while unsigned lets the smallest int64 through, whose magnitude has no positive
        // int64.
        return negative ? static_cast<std::int64_t>(0 - n) : static_cast<std::int64_t>(n);
    }
    default: return 0;
    }
}

double Value::doubleValue() const {
    switch (type()) {
    case Type::Real: return std::get<double>(v_);
    case Type::Integer: return double(std::get<std::int64_t>(v_));
    case Type::Boolean: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Type::String: {
        const std::string& s = std::get<std::string>(v_);
        std::size_t i = 0;
        while (i < s.size() && isBlank(s[i])) ++i;
        // Only decimal text counts ("0x10", "inf" and "nan" read as far as they are decimal).
        std::size_t j = i;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        // Requires a digit or point after the sign, which keeps strtod from accepting words such
        // as "inf".
        if (j >= s.size() || !((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) return 0.0;
        std::string digits;
        // Collects from the sign onward and leaves the grammar to strtod, which stops at the first
        // misfit: "1.5e3kg" gives 1500 and "1-2" gives 1. "0x10" is cut to "0" here, so it is not
        // read as hexadecimal.
        for (std::size_t k = i; k < s.size(); ++k) {
            char c = s[k];
            if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')
                digits += c;
            else
                break;
        }
        return std::strtod(digits.c_str(), nullptr);
    }
    default: return 0.0;
    }
}

bool Value::boolValue() const {
    switch (type()) {
    case Type::Boolean: return std::get<bool>(v_);
    case Type::Integer: return std::get<std::int64_t>(v_) != 0;
    case Type::Real: return std::get<double>(v_) != 0.0;
    case Type::String: {
        const std::string& s = std::get<std::string>(v_);
        std::size_t i = 0;
        while (i < s.size() && isBlank(s[i])) ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        while (i < s.size() && s[i] == '0') ++i;
        // Nothing is left after blanks, sign and zeros, as with "" or "-00".
        if (i >= s.size()) return false;
        char c = s[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default: return false;
    }
}

Date Value::dateValue() const { return isDate() ? std::get<Date>(v_) : Date(); }

const Data& Value::dataValue() const { return isData() ? std::get<Data>(v_) : kEmptyData; }

const std::string& Value::asString() const { return isString() ? std::get<std::string>(v_) : kEmptyString; }

const Array& Value::asArray() const { return isArray() ? *std::get<std::unique_ptr<Array>>(v_) : kEmptyArray; }

const Dictionary& Value::asDictionary() const {
    return isDictionary() ? *std::get<std::unique_ptr<Dictionary>>(v_) : kEmptyDictionary;
}

Array& Value::mutableArray() {
    // A type change frees the old content, so references into it end here.
    if (!isArray()) v_ = std::make_unique<Array>();
    return *std::get<std::unique_ptr<Array>>(v_);
}

Dictionary& Value::mutableDictionary() {
    if (!isDictionary()) v_ = std::make_unique<Dictionary>();
    return *std::get<std::unique_ptr<Dictionary>>(v_);
}

const Value& Value::operator[](const std::string& key) const {
    if (!isDictionary()) return null();
    const Dictionary& d = asDictionary();
    // find() leaves the dictionary alone when the key is missing. The returned reference lasts
    // only while that entry does.
    auto it = d.find(key);
    return it == d.end() ? null() : it->second;
}

bool Value::contains(const std::string& key) const { return isDictionary() && asDictionary().count(key) > 0; }

// value is taken by copy or move before the dictionary changes, so passing one of this value's own
// entries works.
void Value::set(const std::string& key, Value value) { mutableDictionary()[key] = std::move(value); }

void Value::remove(const std::string& key) {
    // The type test keeps mutableDictionary() from replacing another kind of value with an empty
    // dictionary.
    if (isDictionary()) mutableDictionary().erase(key);
}

std::size_t Value::count() const {
    if (isArray()) return asArray().size();
    if (isDictionary()) return asDictionary().size();
    return 0;
}

const Value& Value::at(std::size_t index) const {
    // Anything but an array reads as the empty one, so every index then gives null.
    const Array& a = asArray();
    return index < a.size() ? a[index] : null();
}

void Value::append(Value value) { mutableArray().push_back(std::move(value)); }

bool Value::operator==(const Value& o) const {
    // Numbers compare by value whatever their kind, as the platform's number objects do.
    if (isNumber() && o.isNumber()) {
        // Compared as integers because doubles cannot tell 9007199254740993 from 9007199254740992.
        if (!isReal() && !o.isReal()) return integerValue() == o.integerValue();
        return doubleValue() == o.doubleValue();
    }
    if (type() != o.type()) return false;
    switch (type()) {
    case Type::Null: return true;
    case Type::String: return asString() == o.asString();
    case Type::Date: return dateValue() == o.dateValue();
    case Type::Data: return dataValue() == o.dataValue();
    // Items are compared with this same operator, so an array holding 1 equals one holding 1.0.
    case Type::Array: return asArray() == o.asArray();
    case Type::Dictionary: return asDictionary() == o.asDictionary();
    default: return false;
    }
}

std::string Value::description() const {
    std::string out;
    describe(*this, out, 0, false);
    return out;
}

}   // namespace platform
