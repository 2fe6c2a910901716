// Property-list files: reading the XML, binary and old text forms, writing
// XML or binary, atomically.
//
// The text form is the one Value::description() writes:
//     { key = value; "quoted key" = ( a, "b c", <0a0b0c> ); }
// with strings bare or in double (or single) quotes, C-style escapes and
// \Uxxxx, arrays in parentheses, dictionaries in braces, data as hex digits in
// angle brackets, and // and /* */ comments. Every scalar of the text form is
// a string. A strings file (a dictionary without its braces: "key" = "value";)
// reads as a dictionary too.
//
// Values that a property list cannot hold: null items inside arrays and
// dictionaries are left out when writing; a null value at the top is refused.
// Dates are kept to whole seconds in XML and to microseconds in binary
// between the years 1933 and 2069 (a date outside is refused when writing).
#pragma once

#include "platform/core/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

enum class PropertyListFormat { XML, Binary, Text };

class PropertyList {
public:
    // Reads a file in any of the three forms; nullopt with an error text when it cannot
    // be read or parsed. `format` receives the form found.
    static std::optional<Value> read(const std::string& path, std::string* error = nullptr,
                                     PropertyListFormat* format = nullptr);
    // The same for bytes: binary by its "bplist" header, XML by "<?xml", "<!DOCTYPE" or
    // "<plist", otherwise text (UTF-8, or UTF-16 with a byte-order mark).
    static std::optional<Value> fromBytes(const void* bytes, std::size_t length, std::string* error = nullptr,
                                          PropertyListFormat* format = nullptr);
    static std::optional<Value> fromData(const Data& data, std::string* error = nullptr,
                                         PropertyListFormat* format = nullptr);
    // The text form alone (a strings file included).
    static std::optional<Value> fromText(std::string_view text, std::string* error = nullptr);

    // The bytes of the value in XML or binary form (Text gives the description's UTF-8);
    // nullopt with an error text for a value that cannot be written.
    static std::optional<Data> toData(const Value& value, PropertyListFormat format = PropertyListFormat::XML,
                                      std::string* error = nullptr);
    static std::string toXML(const Value& value);   // "" when it cannot be written

    // Writes the value to the file atomically (FileManager::writeAtomically): on any failure
    // the old file stays as it was. `permissions` as there.
    static bool write(const Value& value, const std::string& path, PropertyListFormat format = PropertyListFormat::XML,
                      std::string* error = nullptr, std::optional<mode_t> permissions = std::nullopt);
};

}   // namespace platform
