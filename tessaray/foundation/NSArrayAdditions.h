// Extension methods on arrays: text-file lines, token lists, searches by an
// element's answer, set-like helpers and key values.
//
// Arrays are std::vector: of strings (StringArray), of property-list values
// (platform::Array) or of objects (std::vector<platform::Ref<T>>). "Equal"
// is == for strings and values and isEqual() for objects; "identical" is the
// same object. A selector that answers something is a callable here.
#pragma once

#include "tessaray/foundation/NSStringAdditions.h"
#include "platform/core/Object.h"
#include "platform/core/Selector.h"
#include "platform/core/Value.h"

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace tessaray {

// The lines of a text file (lineArray); none when it cannot be read or is empty.
std::optional<StringArray> lineArrayFromTextFile(const std::string& path);
// Tokens of the text separated by any run of white space, line ends and commas.
StringArray parseList(const std::string& text);
// Each string followed by a line feed, written atomically (on failure the old
// file is unchanged). Answers whether the write succeeded.
bool writeLinesToTextFile(const StringArray& lines, const std::string& path);
// Removes, from the last element to the first, every path whose extension
// differs from the given one.
void filterByExtension(StringArray& paths, const std::string& extension);

namespace nsarray_detail {

template <class T> bool equalElements(const T& a, const T& b) { return a == b; }
template <class T> bool equalElements(const platform::Ref<T>& a, const platform::Ref<T>& b) {
    return platform::isEqual(a, b);
}

inline std::string describe(const std::string& s) { return s; }
inline std::string describe(const platform::Value& v) { return v.isString() ? v.asString() : v.description(); }
template <class T> std::string describe(const platform::Ref<T>& o) { return o ? o->description() : "(null)"; }
template <class T>
requires std::is_arithmetic_v<T> std::string describe(T n) { return std::to_string(n); }

template <class T> int asInt(const T& v) {
    if constexpr (std::is_arithmetic_v<T>)
        return static_cast<int>(v);
    else if constexpr (std::is_same_v<T, platform::Value>)
        return v.intValue();
    else
        return intValue(std::string(v));
}

}   // namespace nsarray_detail

// The elements' descriptions with the separator between them.
template <class C> std::string componentsJoinedByString(const C& array, const std::string& separator) {
    std::string out;
    bool first = true;
    for (const auto& e : array) {
        if (!first) out += separator;
        out += nsarray_detail::describe(e);
        first = false;
    }
    return out;
}

// The elements' descriptions joined by "," with nothing between them.
template <class C> std::string textDescription(const C& array) { return componentsJoinedByString(array, ","); }

// For every element, in order, whose test answers true, runs the action.
template <class C, class Action, class Test> void send(const C& array, Action action, Test test) {
    for (const auto& e : array)
        if (test(e)) action(e);
}

// The first element whose getter answer equals the text; a null element when none.
template <class C, class Getter>
typename C::value_type firstFor(const C& array, Getter getter, const std::string& value) {
    for (const auto& e : array)
        if (getter(e) == value) return e;
    return typename C::value_type{};
}

// The first element whose getter answer, taken as an int, equals the int.
template <class C, class Getter> typename C::value_type firstFor(const C& array, Getter getter, int value) {
    for (const auto& e : array)
        if (nsarray_detail::asInt(getter(e)) == value) return e;
    return typename C::value_type{};
}

// The first element for which test(element) answers true.
template <class C, class Test> typename C::value_type firstReturningTrueFor(const C& array, Test test) {
    for (const auto& e : array)
        if (test(e)) return e;
    return typename C::value_type{};
}

// The first element for which test(element, object) answers true.
template <class C, class Test, class Obj>
typename C::value_type firstReturningTrueFor(const C& array, Test test, const Obj& object) {
    for (const auto& e : array)
        if (test(e, object)) return e;
    return typename C::value_type{};
}

// Runs fn(element, object) on every element, in order.
template <class C, class Fn, class Obj>
requires std::invocable<Fn&, const typename C::value_type&, const Obj&>
void makeObjectsPerform(const C& array, Fn fn, const Obj& object) {
    for (const auto& e : array) fn(e, object);
}
template <class C, class Fn, class Obj1, class Obj2>
requires std::invocable<Fn&, const typename C::value_type&, const Obj1&, const Obj2&>
void makeObjectsPerform(const C& array, Fn fn, const Obj1& object1, const Obj2& object2) {
    for (const auto& e : array) fn(e, object1, object2);
}
// Performs the selector with the argument on every object, in order.
template <class T>
void makeObjectsPerform(const std::vector<platform::Ref<T>>& array, const platform::Selector& selector,
                        const platform::Ref<platform::Object>& argument) {
    for (const auto& e : array) selector.perform(e.get(), argument);
}

// Whether an element equals the object.
template <class C, class T> bool hasObject(const C& array, const T& object) {
    const typename C::value_type& wanted = object;
    for (const auto& e : array)
        if (nsarray_detail::equalElements(e, wanted)) return true;
    return false;
}

// The receiver's elements, in its order, that are identical to some element
// of other (an element present twice is taken twice); none when empty.
template <class T>
std::optional<std::vector<platform::Ref<T>>> intersectWithArray(const std::vector<platform::Ref<T>>& array,
                                                                const std::vector<platform::Ref<T>>& other) {
    std::vector<platform::Ref<T>> result;
    for (const auto& e : array) {
        for (const auto& o : other) {
            if (e.get() == o.get()) {
                result.push_back(e);
                break;
            }
        }
    }
    if (result.empty()) return std::nullopt;
    return result;
}

// A copy of the receiver with every element of other that it does not hold
// yet (by equality) appended in other's order; none when the result is empty.
template <class C> std::optional<C> unionWithArray(const C& array, const C& other) {
    C result = array;
    for (const auto& e : other)
        if (!hasObject(result, e)) result.push_back(e);
    if (result.empty()) return std::nullopt;
    return result;
}

// Appends the object unless an equal one is present; 1 when it appended.
template <class C, class T> int tyAddObjectIfAbsent(C& array, const T& object) {
    if (hasObject(array, object)) return 0;
    array.push_back(object);
    return 1;
}

template <class C> void addObjectsFromArrayIfAbsent(C& array, const C& other) {
    for (const auto& e : other) tyAddObjectIfAbsent(array, e);
}

// Every element's value for the key (elements are dictionaries), in order;
// null for an element without one.
platform::Array tyValueForKey(const platform::Array& array, const std::string& key);
// Every element's answer to the getter, in order.
template <class C, class Getter>
requires std::invocable<Getter&, const typename C::value_type&>
auto tyValueForKey(const C& array, Getter getter) {
    std::vector<std::decay_t<decltype(getter(*array.begin()))>> out;
    out.reserve(array.size());
    for (const auto& e : array) out.push_back(getter(e));
    return out;
}

}   // namespace tessaray
