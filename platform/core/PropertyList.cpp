/*
 * Converts between Value trees and property lists in binary, XML and text form. On input,
 * fromBytes looks at the first bytes and hands binary data to BinaryReader, XML to libplist once
 * its nesting has been measured, and anything else to TextParser; UTF-16 text with a byte order
 * mark becomes UTF-8 first. On output, toData builds a libplist tree for binary and XML, and uses
 * the value's own description for text. A parser object serves one parse: it keeps its position,
 * depth and first error in members, and its functions report failure by an empty result. The file
 * functions wrap these steps, and write encodes the whole value before it touches the file.
 */
#include "platform/core/PropertyList.h"

#include "platform/core/FileManager.h"
#include "platform/core/TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <vector>

namespace platform {

namespace {

// ---- libplist nodes <-> values ----------------------------------------------

struct PlistFree {
    // Frees a whole tree, so a PlistPtr may hold only a root: child nodes belong to their parent
    // and would otherwise be freed twice.
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Copies a libplist tree into a Value and leaves the node with the caller. It recurses once per
// nesting level, which is why fromBytes limits the nesting before the tree is built. A node type
// without a case here becomes a null Value.
Value fromNode(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // The 64 bits are taken over as signed. toNode stores -1 as the unsigned value with all
        // bits set, and this cast turns it back into -1.
        return Value(static_cast<long long>(static_cast<std::int64_t>(u)));
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return Value(static_cast<long long>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t len = 0;
        const char* p = plist_get_string_ptr(node, &len);
        // The pointer still belongs to the node, so the text is copied, with the reported length;
        // a null pointer gives an empty string.
        return Value(std::string(p ? p : "", p ? std::size_t(len) : 0));
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char* p = plist_get_data_ptr(node, &len);
        const auto* b = reinterpret_cast<const std::uint8_t*>(p);
        // With a null pointer the range is b to b + 0, so the result is empty whatever len holds.
        return Value(Data(b, b + (p ? len : 0)));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // The library hands a date before the reference date with a fraction as whole
        // seconds toward zero plus the size of the fraction.
        double t = (sec < 0 && usec > 0) ? double(sec) - usec / 1e6 : double(sec) + usec / 1e6;
        // Worked example: sec -3 with usec 250000 gives -3.25, and sec 3 with usec 250000 gives
        // 3.25.
        return Value(Date::fromReferenceTime(t));
    }
    case PLIST_ARRAY: {
        Array a;
        uint32_t n = plist_array_get_size(node);
        a.reserve(n);
        for (uint32_t i = 0; i < n; ++i) a.push_back(fromNode(plist_array_get_item(node, i)));
        return Value(std::move(a));
    }
    case PLIST_DICT: {
        Dictionary d;
        plist_dict_iter it = nullptr;
        // The library allocates the iterator and a copy of each key, and both are released here
        // with free. The item is only borrowed from the dictionary and must not be freed.
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            // A null item marks the end of the dictionary. The key is freed on this path too,
            // which does nothing when it is still null.
            if (!item) {
                std::free(key);
                break;
            }
            d[key ? key : ""] = fromNode(item);
            std::free(key);
        }
        std::free(it);
        return Value(std::move(d));
    }
    default: return Value();
    }
}

// Earliest and latest dates the library can hold (seconds from the reference date in 32 bits).
constexpr double kMinReference = double(std::numeric_limits<int32_t>::min()) + 1;
// Keeps the casts in toNode within int32_t: the largest whole second it can produce is 2147483646,
// even when a fraction is rounded up to the next second.
constexpr double kMaxReference = double(std::numeric_limits<int32_t>::max()) - 1;

// Builds a new tree that the caller must free, or returns nullptr. A null value fails at the top
// level but is skipped inside a container, so an array of 1, null, 2 is written with two items.
plist_t toNode(const Value& v, bool binary, std::string& error) {
    switch (v.type()) {
    case Value::Type::Null: error = "a property list cannot hold a null value"; return nullptr;
    case Value::Type::String: return plist_new_string(v.asString().c_str());
    case Value::Type::Integer: return plist_new_uint(static_cast<uint64_t>(v.integerValue()));
    case Value::Type::Real: return plist_new_real(v.doubleValue());
    case Value::Type::Boolean: return plist_new_bool(v.boolValue() ? 1 : 0);
    case Value::Type::Date: {
        double t = v.dateValue().referenceTime();
        // The test is written as a negated range so that NaN is refused as well: comparisons with
        // NaN are false, and the cast to int32_t below would be undefined for it.
        if (!(t >= kMinReference && t <= kMaxReference)) {
            error = "date " + v.dateValue().isoString() + " is out of the range a property list can hold";
            return nullptr;
        }
        // Rounding down, not toward zero, keeps the fraction from being negative: -0.25 becomes -1
        // second plus 750000 microseconds. Outside the binary form the fraction is dropped, so the
        // same date is stored as -1.
        double whole = std::floor(t);
        int32_t usec = binary ? int32_t(std::lround((t - whole) * 1e6)) : 0;
        // Rounding can fill the whole second: a fraction of 0.9999996 gives 1000000 microseconds,
        // which is carried into the seconds.
        if (usec >= 1000000) {
            whole += 1;
            usec = 0;
        }
        return plist_new_date(int32_t(whole), usec);
    }
    case Value::Type::Data: {
        const Data& d = v.dataValue();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case Value::Type::Array: {
        plist_t a = plist_new_array();
        for (const Value& item : v.asArray()) {
            if (item.isNull()) continue;
            plist_t n = toNode(item, binary, error);
            if (!n) {
                // Appending hands an item over to its container, so freeing the container also
                // frees the items converted so far. The dictionary case below relies on the same
                // rule.
                plist_free(a);
                return nullptr;
            }
            plist_array_append_item(a, n);
        }
        return a;
    }
    case Value::Type::Dictionary: {
        plist_t d = plist_new_dict();
        for (const auto& [key, item] : v.asDictionary()) {
            if (item.isNull()) continue;
            plist_t n = toNode(item, binary, error);
            if (!n) {
                plist_free(d);
                return nullptr;
            }
            plist_dict_set_item(d, key.c_str(), n);
        }
        return d;
    }
    }
    return nullptr;
}

// ---- nesting ---------------------------------------------------------------------

// Arrays and dictionaries nest at most this deep in any of the three forms:
// deeper input is refused before anything walks it recursively.
constexpr int kMaxNesting = 512;

// The deepest nesting of <array> and <dict> elements in XML text (an upper
// bound: tags inside comments count too).
int xmlNesting(std::string_view xml) {
    // One pass over the tags with a running depth and its maximum:
    // "<array><dict/><array></array></array>" gives 2.
    int depth = 0, deepest = 0;
    for (std::size_t i = xml.find('<'); i != std::string_view::npos; i = xml.find('<', i + 1)) {
        bool closing = i + 1 < xml.size() && xml[i + 1] == '/';
        std::size_t nameStart = i + (closing ? 2 : 1);
        // The name ends at the first character that is not a letter, so "<array>", "<array/>" and
        // a tag with attributes give the same name, while "<?xml" and "<!--" give an empty one and
        // are passed over.
        std::size_t nameEnd = nameStart;
        while (nameEnd < xml.size() && std::isalpha(static_cast<unsigned char>(xml[nameEnd]))) ++nameEnd;
        std::string_view name = xml.substr(nameStart, nameEnd - nameStart);
        if (name != "array" && name != "dict") continue;
        std::size_t close = xml.find('>', nameEnd);
        if (close == std::string_view::npos) break;
        if (closing) {
            // A closing tag with nothing open is ignored, so the depth cannot become negative.
            if (depth > 0) --depth;
        } else if (xml[close - 1] != '/') {
            // A tag that ends in "/>" holds nothing and adds no depth.
            deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
}

// ---- the binary form --------------------------------------------------------------
//
// Read here rather than by the library, which ends the process on some
// malformed input. Every offset, length and reference is checked against
// the data before use; a reference back to an object that is being read
// (a cycle) and nesting deeper than kMaxNesting are refused, and so is
// input whose shared objects would expand into more values than a budget.

class BinaryReader {
public:
    // Keeps just a view, so the bytes must outlive the reader; the Value that read returns holds
    // copies.
    explicit BinaryReader(std::string_view data) : d_(data) {}

    std::optional<Value> read(std::string& error) {
        auto v = readAll();
        if (!v) error = "damaged binary property list: " + error_;
        return v;
    }

private:
    std::string_view d_;
    std::string error_;
    // The width in bytes, 1 to 8, of an entry in the offset table and of a reference to an object.
    unsigned offsetSize_ = 0, refSize_ = 0;
    // The number of objects, the position of the offset table, and the end of the object area,
    // which is where that table starts.
    std::uint64_t count_ = 0, tableAt_ = 0, objectsEnd_ = 0;
    // One flag per object, set while that object is being read, to detect cycles.
    std::vector<char> onPath_;
    // How many more objects may be read; a shared object is charged again for each reference to
    // it.
    std::uint64_t budget_ = 0;
    int depth_ = 0;

    // Returns nullopt so that callers with different optional types can write "return fail(...)".
    // The first reason is kept.
    std::nullopt_t fail(const std::string& what) {
        if (error_.empty()) error_ = what;
        return std::nullopt;
    }

    // Reads size bytes, most significant first: 01 02 gives 258. It checks no bounds, so the
    // caller must have checked the range, and size must not exceed 8.
    std::uint64_t be(std::uint64_t at, unsigned size) const {
        std::uint64_t v = 0;
        for (unsigned k = 0; k < size; ++k) v = (v << 8) | static_cast<unsigned char>(d_[at + k]);
        return v;
    }

    // Whether [at, at + length) lies in the object area.
    bool inObjects(std::uint64_t at, std::uint64_t length) const {
        // Compares length with the space that is left instead of adding it to at, because a length
        // read from the input can be near 2^64 and the sum would wrap. The lower limit of 8 keeps
        // objects out of the header.
        return at >= 8 && at <= objectsEnd_ && length <= objectsEnd_ - at;
    }

    // Reads and checks the trailer, then follows the top object. The other methods rely on these
    // checks: the sizes, the count and the table position must be set before object is called.
    std::optional<Value> readAll() {
        constexpr std::size_t kTrailer = 32;
        // The header and trailer need at least 40 bytes, so the subtraction that finds the trailer
        // cannot wrap.
        if (d_.size() < 8 + kTrailer) return fail("too short");
        if (d_.substr(0, 8) != "bplist00") return fail("unknown version");
        const std::uint64_t trailer = d_.size() - kTrailer;
        offsetSize_ = static_cast<unsigned char>(d_[trailer + 6]);
        refSize_ = static_cast<unsigned char>(d_[trailer + 7]);
        count_ = be(trailer + 8, 8);
        const std::uint64_t top = be(trailer + 16, 8);
        tableAt_ = be(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return fail("bad sizes in the trailer");
        if (count_ == 0 || top >= count_) return fail("bad object count");
        // Dividing the space avoids an overflow in count_ * offsetSize_. With the table at 100,
        // the trailer at 110 and 2-byte entries, at most 5 objects fit. This also bounds the
        // allocation of onPath_ by the input size and lets object read any table entry below
        // count_ unchecked.
        if (tableAt_ < 8 || tableAt_ > trailer || count_ > (trailer - tableAt_) / offsetSize_)
            return fail("the offset table lies outside the data");
        objectsEnd_ = tableAt_;
        onPath_.assign(count_, 0);
        // A base of one million plus 16 per object, so 10 objects allow 1000160 values. Without
        // it, a short chain of arrays that each refer twice to the next would double the work at
        // each level.
        budget_ = 1000000 + 16 * count_;
        return object(top);
    }

    // The length of a container, data or string object whose marker's low
    // nibble is `nibble`, with `at` just after the marker (moved past an
    // extended length).
    std::optional<std::uint64_t> length(unsigned nibble, std::uint64_t& at) {
        // A nibble of 0 to 14 is the length itself; 15 says that an integer object holding the
        // length follows. For the bytes 5F 10 14 the size is 1 << 0 = 1, the length is 20, and at
        // moves on by 2.
        if (nibble != 0xF) return nibble;
        if (!inObjects(at, 1)) return fail("a length runs past the data");
        unsigned marker = static_cast<unsigned char>(d_[at]);
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return fail("a bad length");
        unsigned size = 1u << (marker & 0x0F);
        if (!inObjects(at + 1, size)) return fail("a length runs past the data");
        std::uint64_t n = be(at + 1, size);
        at += 1 + size;
        return n;
    }

    // Reads the object with this number. References from containers come through here too, so the
    // cycle, depth and budget checks cover them. Scalars count as a level as well: a value inside
    // 512 open containers is refused.
    std::optional<Value> object(std::uint64_t index) {
        if (index >= count_) return fail("a reference to a missing object");
        if (onPath_[index]) return fail("an object contains itself");
        if (depth_ >= kMaxNesting) return fail("nested too deeply");
        if (budget_ == 0) return fail("too many values");
        --budget_;
        const std::uint64_t at = be(tableAt_ + index * offsetSize_, offsetSize_);
        if (!inObjects(at, 1)) return fail("an object lies outside the data");
        onPath_[index] = 1;
        ++depth_;
        auto v = parse(at);
        --depth_;
        // Cleared again once the object is read, so two containers may share an object; only a
        // reference to an object still being read counts as a cycle.
        onPath_[index] = 0;
        return v;
    }

    // Decodes the object at a position that object has already found to be in the object area. The
    // high half of the marker selects the type, and the low half gives a size or a length.
    std::optional<Value> parse(std::uint64_t at) {
        const unsigned marker = static_cast<unsigned char>(d_[at]);
        const unsigned kind = marker >> 4, nibble = marker & 0x0F;
        std::uint64_t p = at + 1;
        switch (kind) {
        case 0x0:
            if (marker == 0x08) return Value(false);
            if (marker == 0x09) return Value(true);
            if (marker == 0x00 || marker == 0x0F) return Value();
            return fail("an unknown object");
        case 0x1: {
            // The size is 1, 2, 4, 8 or 16 bytes for the nibbles 0 to 4.
            if (nibble > 4) return fail("a bad integer");
            unsigned size = 1u << nibble;
            if (!inObjects(p, size)) return fail("an integer runs past the data");
            // Sixteen bytes hold an unsigned 64-bit value in their low half.
            std::uint64_t u = size == 16 ? be(p + 8, 8) : be(p, size);
            // Shorter integers are not sign-extended: the single byte FF gives 255, while eight
            // bytes of FF give -1.
            return Value(static_cast<long long>(static_cast<std::int64_t>(u)));
        }
        case 0x2: {
            if (nibble != 2 && nibble != 3) return fail("a bad real");
            unsigned size = 1u << nibble;
            if (!inObjects(p, size)) return fail("a real runs past the data");
            return Value(real(p, size));
        }
        case 0x3:
            if (marker != 0x33 || !inObjects(p, 8)) return fail("a bad date");
            return Value(Date::fromReferenceTime(real(p, 8)));
        case 0x4: {
            auto n = length(nibble, p);
            if (!n) return std::nullopt;
            if (!inObjects(p, *n)) return fail("data run past the end");
            const auto* b = reinterpret_cast<const std::uint8_t*>(d_.data() + p);
            return Value(Data(b, b + *n));
        }
        case 0x5: {
            auto n = length(nibble, p);
            if (!n) return std::nullopt;
            if (!inObjects(p, *n)) return fail("a string runs past the end");
            std::string text(d_.substr(p, *n));
            for (unsigned char c : text)
                if (c >= 0x80) return fail("an ASCII string holds another byte");
            return Value(std::move(text));
        }
        case 0x6: {
            auto n = length(nibble, p);
            if (!n) return std::nullopt;
            // The length counts 16-bit units. It is bounded before it is doubled, since *n * 2
            // could otherwise wrap to a small number and pass the range check.
            if (*n > objectsEnd_ / 2 || !inObjects(p, *n * 2)) return fail("a string runs past the end");
            return Value(utf16(p, *n));
        }
        case 0x8: {
            // The nibble holds the size less one, so marker 0x80 is followed by one byte.
            unsigned size = nibble + 1;
            if (size > 8 || !inObjects(p, size)) return fail("a bad identifier");
            return Value(static_cast<long long>(be(p, size)));
        }
        case 0xA: {
            auto n = length(nibble, p);
            if (!n) return std::nullopt;
            // Bounds the count before the multiplication, for the same reason as with strings. As
            // the references must fit in the data, the reserve below cannot be made huge by a
            // false count.
            if (*n > objectsEnd_ / refSize_ || !inObjects(p, *n * refSize_)) return fail("an array runs past the end");
            Array a;
            a.reserve(static_cast<std::size_t>(*n));
            for (std::uint64_t k = 0; k < *n; ++k) {
                auto item = object(be(p + k * refSize_, refSize_));
                if (!item) return std::nullopt;
                a.push_back(std::move(*item));
            }
            return Value(std::move(a));
        }
        case 0xD: {
            auto n = length(nibble, p);
            if (!n) return std::nullopt;
            if (*n > objectsEnd_ / (2 * refSize_) || !inObjects(p, *n * 2 * refSize_))
                return fail("a dictionary runs past the end");
            Dictionary d;
            // The references to all the keys come first, then those to the values. With 3 entries
            // and 1-byte references, key 1 is at p + 1 and its value at p + 4.
            for (std::uint64_t k = 0; k < *n; ++k) {
                auto key = object(be(p + k * refSize_, refSize_));
                if (!key) return std::nullopt;
                if (!key->isString()) return fail("a dictionary key is not a string");
                auto item = object(be(p + (*n + k) * refSize_, refSize_));
                if (!item) return std::nullopt;
                d[key->asString()] = std::move(*item);
            }
            return Value(std::move(d));
        }
        default: return fail("an unknown object");
        }
    }

    double real(std::uint64_t at, unsigned size) const {
        // The bits are copied into the floating-point type because a plain cast would convert the
        // number. Four-byte values are narrowed first, so the copy does not depend on the
        // machine's byte order.
        std::uint64_t bits = be(at, size);
        if (size == 4) {
            std::uint32_t narrow = static_cast<std::uint32_t>(bits);
            float f;
            std::memcpy(&f, &narrow, sizeof f);
            return f;
        }
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // Big-endian UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
    std::string utf16(std::uint64_t at, std::uint64_t units) const {
        std::string out;
        out.reserve(static_cast<std::size_t>(units));
        for (std::uint64_t k = 0; k < units; ++k) {
            char32_t u = static_cast<char32_t>(be(at + 2 * k, 2));
            // A high surrogate is joined with the next unit only when that is a low one: D83D DE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The test of k + 1 keeps the look
            // ahead inside the string.
            if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
                char32_t low = static_cast<char32_t>(be(at + 2 * (k + 1), 2));
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    appendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    ++k;
                    continue;
                }
            }
            // Only the lone surrogate itself is replaced; the unit after it is read on its own in
            // the next pass.
            appendUTF8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t(0xFFFD) : u);
        }
        return out;
    }
};

// ---- the text form -----------------------------------------------------------

bool isBare(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '/' || c == ':' || c == '.' || c == '-' || c == '+' || c >= 0x80;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A recursive descent parser in which i_ is the next unread character. It yields strings, data,
// arrays and dictionaries; numbers and dates in the text stay strings.
class TextParser {
public:
    explicit TextParser(std::string_view text) : s_(text) {}

    // Reads one value and then looks at what follows. For "a = b;" the first value is "a", the "="
    // shows that this is a strings file, and parsing starts again from the first token as entries.
    std::optional<Value> parseTop(std::string& error) {
        skipSpace();
        if (failed_) return fault(error);
        if (atEnd()) return Value(Dictionary());   // an empty strings file
        std::size_t start = i_;
        auto v = parseValue();
        if (!v) return fault(error);
        skipSpace();
        if (atEnd() && !failed_) return v;
        if (v->isString() && !failed_ && (s_[i_] == '=' || s_[i_] == ';')) {
            // A strings file: a dictionary without its braces.
            i_ = start;
            Dictionary d;
            if (!parseEntries(d, false)) return fault(error);
            return Value(std::move(d));
        }
        if (!failed_) setError("unexpected text after the value");
        return fault(error);
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
    // Set with the first error. skipSpace has no result of its own, so callers learn of an
    // unterminated comment from this flag.
    bool failed_ = false;
    std::string error_;
    int depth_ = 0;

    bool atEnd() const { return i_ >= s_.size(); }

    std::optional<Value> fault(std::string& error) {
        error = error_;
        return std::nullopt;
    }

    void setError(const std::string& what) {
        // Later errors are ignored, so the message names the first cause. The line is counted from
        // the newlines before i_, so i_ must still be at the fault when this is called.
        if (failed_) return;
        failed_ = true;
        int line = 1;
        for (std::size_t k = 0; k < i_ && k < s_.size(); ++k)
            if (s_[k] == '\n') ++line;
        error_ = what + " at line " + std::to_string(line);
    }

    void skipSpace() {
        while (!atEnd()) {
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++i_;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
                while (!atEnd() && s_[i_] != '\n') ++i_;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
                auto end = s_.find("*/", i_ + 2);
                if (end == std::string_view::npos) {
                    // Reported before i_ moves, so the message gives the line where the comment
                    // starts. Moving to the end then stops further reading.
                    setError("unterminated comment");
                    i_ = s_.size();
                    return;
                }
                i_ = end + 2;
            } else {
                break;
            }
        }
    }

    // Parses the value at the next token and leaves i_ just after it. Its first character decides
    // the kind.
    std::optional<Value> parseValue() {
        skipSpace();
        if (failed_) return std::nullopt;
        if (atEnd()) {
            setError("unexpected end of text");
            return std::nullopt;
        }
        char c = s_[i_];
        if (c == '{' || c == '(') {
            if (depth_ >= kMaxNesting) {
                setError("nested too deeply");
                return std::nullopt;
            }
            ++depth_;
            std::optional<Value> v;
            if (c == '{') {
                ++i_;
                Dictionary d;
                if (parseEntries(d, true)) v = Value(std::move(d));
            } else {
                v = parseArray();
            }
            // Reached on success and failure alike, so depth_ stays balanced.
            --depth_;
            return v;
        }
        if (c == '<') return parseData();
        if (c == '"' || c == '\'') return parseQuoted();
        if (isBare(static_cast<unsigned char>(c))) {
            std::size_t start = i_;
            while (!atEnd() && isBare(static_cast<unsigned char>(s_[i_]))) ++i_;
            return Value(std::string(s_.substr(start, i_ - start)));
        }
        setError(std::string("unexpected character '") + c + "'");
        return std::nullopt;
    }

    // Entries "key = value;" up to "}" (braced) or the end of the text.
    bool parseEntries(Dictionary& d, bool braced) {
        for (;;) {
            skipSpace();
            if (failed_) return false;
            if (atEnd()) {
                if (braced) {
                    setError("missing '}'");
                    return false;
                }
                return true;
            }
            if (braced && s_[i_] == '}') {
                ++i_;
                return true;
            }
            // Keys go through parseValue too, which allows both bare and quoted keys; the other
            // kinds of value are refused just below.
            auto key = parseValue();
            if (!key) return false;
            if (!key->isString()) {
                setError("a dictionary key must be a string");
                return false;
            }
            skipSpace();
            if (!atEnd() && s_[i_] == ';') {
                // "key;" stands for "key = key;"
                ++i_;
                d[key->asString()] = *key;
                continue;
            }
            if (atEnd() || s_[i_] != '=') {
                setError("missing '=' after a key");
                return false;
            }
            ++i_;
            auto value = parseValue();
            if (!value) return false;
            d[key->asString()] = std::move(*value);
            skipSpace();
            // Within braces the last entry may leave out its ";". The "}" is not consumed here but
            // in the next pass of the loop. Without braces, each entry needs its ";".
            if (!atEnd() && s_[i_] == ';') {
                ++i_;
            } else if (!(braced && !atEnd() && s_[i_] == '}')) {
                setError("missing ';' after a value");
                return false;
            }
        }
    }

    // Expects i_ on the "(". One comma may follow the last item, so "(a, b,)" has two items, but
    // "(,)" fails because parseValue finds no value at the comma.
    std::optional<Value> parseArray() {
        ++i_;   // (
        Array a;
        skipSpace();
        if (!atEnd() && s_[i_] == ')') {
            ++i_;
            return Value(std::move(a));
        }
        for (;;) {
            auto v = parseValue();
            if (!v) return std::nullopt;
            a.push_back(std::move(*v));
            skipSpace();
            if (failed_) return std::nullopt;
            if (atEnd()) {
                setError("missing ')'");
                return std::nullopt;
            }
            if (s_[i_] == ',') {
                ++i_;
                skipSpace();
                if (!atEnd() && s_[i_] == ')') {   // a comma after the last item
                    ++i_;
                    return Value(std::move(a));
                }
                continue;
            }
            if (s_[i_] == ')') {
                ++i_;
                return Value(std::move(a));
            }
            setError("missing ',' between array items");
            return std::nullopt;
        }
    }

    std::optional<Value> parseData() {
        ++i_;   // <
        Data d;
        // The first digit of a pair, or -1 between pairs. Blanks do not reset it, so "<4 8>" is
        // the single byte 4 * 16 + 8 = 72.
        int high = -1;
        while (!atEnd() && s_[i_] != '>') {
            char c = s_[i_++];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
            int h = hexValue(c);
            if (h < 0) {
                setError("bad character in data");
                return std::nullopt;
            }
            if (high < 0) {
                high = h;
            } else {
                d.push_back(std::uint8_t(high * 16 + h));
                high = -1;
            }
        }
        if (atEnd()) {
            setError("missing '>'");
            return std::nullopt;
        }
        ++i_;
        if (high >= 0) {
            setError("odd number of hex digits in data");
            return std::nullopt;
        }
        return Value(std::move(d));
    }

    // Expects i_ on the opening quote. Only the same kind of quote ends the string, so the other
    // kind may appear in it without a backslash.
    std::optional<Value> parseQuoted() {
        char quote = s_[i_++];
        std::string out;
        char32_t pendingHigh = 0;   // a \U high surrogate waiting for its low half
        // Writes U+FFFD for a high surrogate that no low one followed. It has to run before
        // anything else is added to the string, or the replacement would land in the wrong place.
        auto flushHigh = [&] {
            if (pendingHigh) appendUTF8(out, 0xFFFD);
            pendingHigh = 0;
        };
        for (;;) {
            if (atEnd()) {
                setError("unterminated string");
                return std::nullopt;
            }
            char c = s_[i_++];
            if (c == quote) break;
            if (c != '\\') {
                flushHigh();
                out += c;
                continue;
            }
            if (atEnd()) {
                setError("unterminated string");
                return std::nullopt;
            }
            char e = s_[i_++];
            if (e == 'U' || e == 'u') {
                char32_t cp = 0;
                int digits = 0;
                // Takes up to four hex digits, so \U41 before a character that is not a hex digit
                // gives "A". Without any digit the letter stands for itself.
                while (digits < 4 && !atEnd() && hexValue(s_[i_]) >= 0) {
                    cp = cp * 16 + char32_t(hexValue(s_[i_++]));
                    ++digits;
                }
                if (digits == 0) {
                    flushHigh();
                    out += e;
                } else if (cp >= 0xD800 && cp <= 0xDBFF) {
                    flushHigh();
                    pendingHigh = cp;
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    // Joins the two halves: \UD83D\UDE00 gives U+1F600. A low half with no high
                    // one before it becomes U+FFFD.
                    if (pendingHigh)
                        appendUTF8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (cp - 0xDC00));
                    else
                        appendUTF8(out, 0xFFFD);
                    pendingHigh = 0;
                } else {
                    flushHigh();
                    appendUTF8(out, cp);
                }
                continue;
            }
            flushHigh();
            if (e >= '0' && e <= '7') {
                // Octal: a byte of the NEXTSTEP encoding.
                int v = e - '0';
                // Up to two more digits follow the first: \101 is 65. Three digits can exceed a
                // byte, so \777, which is 511, is cut to 255.
                for (int k = 0; k < 2 && !atEnd() && s_[i_] >= '0' && s_[i_] <= '7'; ++k) v = v * 8 + (s_[i_++] - '0');
                unsigned char byte = static_cast<unsigned char>(v & 0xFF);
                auto text = TextEncoding::decode(&byte, 1, TextEncoding::NEXTSTEP);
                out += text ? *text : "\xEF\xBF\xBD";
                continue;
            }
            switch (e) {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            default: out += e; break;   // \" \' \\ and any other character stand for themselves
            }
        }
        // The string may end just after a high surrogate, which still has to be written.
        flushHigh();
        return Value(std::move(out));
    }
};

}   // namespace

// The encoding is checked once for the whole text, because TextParser copies bytes from 0x80 up
// without looking at them.
std::optional<Value> PropertyList::fromText(std::string_view text, std::string* error) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!TextEncoding::isValidUTF8(text)) {
        if (error) *error = "the text is not valid UTF-8";
        return std::nullopt;
    }
    std::string err;
    TextParser parser(text);
    auto v = parser.parseTop(err);
    if (!v && error) *error = err;
    return v;
}

std::optional<Value> PropertyList::fromBytes(const void* bytes, std::size_t length, std::string* error,
                                             PropertyListFormat* format) {
    std::string_view s(static_cast<const char*>(bytes), length);
    // libplist takes a 32-bit length, and a larger one would be cut short by the cast below. The
    // limit applies to all three forms.
    if (length > std::numeric_limits<uint32_t>::max()) {
        if (error) *error = "property list too large";
        return std::nullopt;
    }
    // Holds the UTF-8 text that s points to after a conversion, so it must live until parsing is
    // done.
    std::string converted;
    if (s.starts_with("\xFE\xFF") || s.starts_with("\xFF\xFE")) {
        auto text = TextEncoding::decode(s.data(), s.size(), TextEncoding::UTF16);
        if (!text) {
            if (error) *error = "the text is not valid UTF-16";
            return std::nullopt;
        }
        converted = std::move(*text);
        s = converted;
    }
    // Takes ownership of the root and frees it once fromNode has copied the tree.
    auto parsed = [&](plist_t root, const char* damaged) -> std::optional<Value> {
        if (!root) {
            if (error) *error = damaged;
            return std::nullopt;
        }
        PlistPtr holder(root);
        return fromNode(root);
    };
    // Only the name is matched here, so data with another version number reach BinaryReader and
    // are refused there instead of being read as text. In each form *format is set before parsing,
    // so it tells the detected form even when parsing fails.
    if (s.starts_with("bplist")) {
        if (format) *format = PropertyListFormat::Binary;
        std::string err;
        auto v = BinaryReader(s).read(err);
        if (!v && error) *error = err;
        return v;
    }
    // A shortened view for recognising and reading XML. The text form below gets s in full, so
    // blank lines at the top still count in its error lines.
    std::string_view head = s;
    if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
    while (!head.empty() && (head[0] == ' ' || head[0] == '\t' || head[0] == '\r' || head[0] == '\n'))
        head.remove_prefix(1);
    if (head.starts_with("<?xml") || head.starts_with("<!DOCTYPE") || head.starts_with("<plist")) {
        if (format) *format = PropertyListFormat::XML;
        // Must come before the library call: the tree that it builds is walked by fromNode, one
        // call per level.
        if (xmlNesting(head) > kMaxNesting) {
            if (error) *error = "damaged XML property list: nested too deeply";
            return std::nullopt;
        }
        plist_t root = nullptr;
        plist_from_xml(head.data(), uint32_t(head.size()), &root);
        return parsed(root, "damaged XML property list");
    }
    if (format) *format = PropertyListFormat::Text;
    return fromText(s, error);
}

std::optional<Value> PropertyList::fromData(const Data& data, std::string* error, PropertyListFormat* format) {
    return fromBytes(data.data(), data.size(), error, format);
}

// Errors from parsing get the path put in front; an error from reading the file is passed on as
// FileManager gave it.
std::optional<Value> PropertyList::read(const std::string& path, std::string* error, PropertyListFormat* format) {
    auto data = FileManager::contentsOfFile(path, error);
    if (!data) return std::nullopt;
    std::string err;
    auto v = fromData(*data, &err, format);
    if (!v && error) *error = path + ": " + err;
    return v;
}

// Text is made without libplist. Arrays, dictionaries and data use their description as it is,
// while other values are quoted, so a number written as text comes back from fromText as a string.
std::optional<Data> PropertyList::toData(const Value& value, PropertyListFormat format, std::string* error) {
    if (format == PropertyListFormat::Text) {
        if (value.isNull()) {
            if (error) *error = "a property list cannot hold a null value";
            return std::nullopt;
        }
        std::string text = value.isArray() || value.isDictionary() || value.isData()
                               ? value.description()
                               : quotedPropertyListString(value.description());
        text += '\n';
        return Data(text.begin(), text.end());
    }
    std::string err;
    plist_t root = toNode(value, format == PropertyListFormat::Binary, err);
    if (!root) {
        if (error) *error = err;
        return std::nullopt;
    }
    // Frees the tree on both returns below. When toNode fails there is nothing to free, as it has
    // already released its partial containers.
    PlistPtr holder(root);
    char* out = nullptr;
    uint32_t length = 0;
    if (format == PropertyListFormat::Binary)
        plist_to_bin(root, &out, &length);
    else
        plist_to_xml(root, &out, &length);
    if (!out) {
        if (error) *error = "the property list could not be encoded";
        return std::nullopt;
    }
    // Copied so that the library's buffer can go back at once through the free function that
    // belongs to its encoder.
    Data data(reinterpret_cast<std::uint8_t*>(out), reinterpret_cast<std::uint8_t*>(out) + length);
    if (format == PropertyListFormat::Binary)
        plist_to_bin_free(out);
    else
        plist_to_xml_free(out);
    return data;
}

// Gives an empty string when the value cannot be encoded; the reason is dropped.
std::string PropertyList::toXML(const Value& value) {
    auto data = toData(value, PropertyListFormat::XML);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

bool PropertyList::write(const Value& value, const std::string& path, PropertyListFormat format, std::string* error,
                         std::optional<mode_t> permissions) {
    std::string err;
    // Encoding comes first, so a value that cannot be encoded leaves an existing file at the path
    // as it was.
    auto data = toData(value, format, &err);
    if (!data) {
        if (error) *error = "Cannot write " + path + ": " + err;
        return false;
    }
    return FileManager::writeAtomically(path, *data, error, permissions);
}

}   // namespace platform
