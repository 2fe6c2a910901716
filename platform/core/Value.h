// Property-list values: string, integer, real, boolean, date, data, array and
// dictionary, plus null for "no value". Values have value semantics: copying a
// Value copies its array or dictionary.
#pragma once

#include "platform/core/Date.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

class Value;
using Data = std::vector<std::uint8_t>;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

class Value {
public:
    enum class Type { Null, String, Integer, Real, Boolean, Date, Data, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(int i) : v_(std::int64_t(i)) {}
    Value(long i) : v_(std::int64_t(i)) {}
    Value(long long i) : v_(std::int64_t(i)) {}
    Value(unsigned i) : v_(std::int64_t(i)) {}
    Value(unsigned long i) : v_(std::int64_t(i)) {}
    Value(unsigned long long i) : v_(std::int64_t(i)) {}
    Value(double d) : v_(d) {}
    Value(bool b) : v_(b) {}
    Value(Date d) : v_(d) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Array a);
    Value(Dictionary d);

    Value(const Value& o);
    Value(Value&&) noexcept = default;
    Value& operator=(const Value& o);
    Value& operator=(Value&&) noexcept = default;

    static Value array(std::initializer_list<Value> items = {});
    static Value dictionary(std::initializer_list<std::pair<const std::string, Value>> items = {});

    Type type() const {
        // The type is the index of the stored alternative: the enum and the
        // variant must list the kinds in the same order.
        static_assert(std::variant_size_v<Storage> == std::size_t(Type::Dictionary) + 1);
        static_assert(std::is_same_v<Alternative<Type::Null>, std::monostate>);
        static_assert(std::is_same_v<Alternative<Type::String>, std::string>);
        static_assert(std::is_same_v<Alternative<Type::Integer>, std::int64_t>);
        static_assert(std::is_same_v<Alternative<Type::Real>, double>);
        static_assert(std::is_same_v<Alternative<Type::Boolean>, bool>);
        static_assert(std::is_same_v<Alternative<Type::Date>, Date>);
        static_assert(std::is_same_v<Alternative<Type::Data>, Data>);
        static_assert(std::is_same_v<Alternative<Type::Array>, std::unique_ptr<Array>>);
        static_assert(std::is_same_v<Alternative<Type::Dictionary>, std::unique_ptr<Dictionary>>);
        return static_cast<Type>(v_.index());
    }
    bool isNull() const { return type() == Type::Null; }
    bool isString() const { return type() == Type::String; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal() || isBoolean(); }
    bool isBoolean() const { return type() == Type::Boolean; }
    bool isDate() const { return type() == Type::Date; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Conversions in the manner of the platform's string and number types:
    // stringValue of a number is its decimal text; intValue of a string reads
    // leading digits ("12abc" -> 12, "x" -> 0); boolValue of a string is true
    // for a first non-blank character of Y, y, T, t or a digit 1-9, after an
    // optional sign and leading zeros ("-7" and "007" are true, "0.5" false).
    std::string stringValue() const;
    std::int64_t integerValue() const;
    int intValue() const { return static_cast<int>(integerValue()); }
    double doubleValue() const;
    bool boolValue() const;
    Date dateValue() const;          // a null date when not a date
    const Data& dataValue() const;   // empty when not data

    // Strict access; an empty/static value when the type differs.
    const std::string& asString() const;
    const Array& asArray() const;
    const Dictionary& asDictionary() const;
    // Mutable access; turns a null value into an empty array or dictionary.
    // Any other type is replaced.
    Array& mutableArray();
    Dictionary& mutableDictionary();

    // Dictionary helpers: a null Value when missing or not a dictionary.
    const Value& operator[](const std::string& key) const;
    bool contains(const std::string& key) const;
    void set(const std::string& key, Value value);   // makes this a dictionary
    void remove(const std::string& key);
    // Array helpers.
    std::size_t count() const;                  // items of an array or dictionary
    const Value& at(std::size_t index) const;   // null when out of range
    void append(Value value);                   // makes this an array

    // Deep equality. Numbers compare by value whatever their kind (1 == 1.0 == true),
    // as the platform's number objects do; a number never equals a string.
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

    // The old property-list text form: strings quoted when needed,
    // arrays "( a, b )", dictionaries "{ key = value; }", data "<0a0b>".
    // Arrays and dictionaries span lines with four blanks of indent per level.
    // At the top level a string is the string itself and a date reads
    // "2001-01-01 00:00:00 +0000"; numbers are decimal text, booleans 1 or 0.
    // The text of an array or dictionary reads back through PropertyList::fromText.
    std::string description() const;

    static const Value& null();

private:
    using Storage = std::variant<std::monostate, std::string, std::int64_t, double, bool, Date, Data,
                                 std::unique_ptr<Array>, std::unique_ptr<Dictionary>>;
    // What a value of the type stores.
    template <Type T> using Alternative = std::variant_alternative_t<std::size_t(T), Storage>;

    Storage v_;
};

// A string as it stands in the text form: bare when it holds only letters,
// digits and _ $ / : . -, otherwise in double quotes with \" \\ \n \t \r escapes.
std::string quotedPropertyListString(const std::string& s);

}   // namespace platform
