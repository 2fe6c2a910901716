// Filling printf-style formats from typed arguments.
//
//   format("%@:%s - %@", className, method, message)
//   format("COMMAND[%d]:|%.*s|\n", fd, int(len), buffer)
//
// The format is the only text read for directives: an argument's text is
// always copied as it is, so file names and server texts are passed as
// arguments, never as the format. Arguments carry their own types, so a
// directive that does not fit its argument cannot read memory it should not:
//
//   %@        an object's description(), a text, a Value (a string value as
//             its text, others as their description), a number in decimal;
//             a null object or text gives "(null)"
//   %s %S     a text (precision limits bytes); other arguments as for %@
//   %d %i     signed integer; %u %o %x %X unsigned (two's complement of the
//             length given: none = 32 bits, hh = 8, h = 16, l ll q j z t = 64)
//   %f %F %e %E %g %G %a %A   floating point (integers are converted)
//   %c        one byte of the value (0..255 stay single bytes, e.g. Telnet
//             commands); %C and %lc the character as UTF-8
//   %p        a pointer; %% a percent sign; %n writes nothing
// Flags - + space # 0, widths and precisions (also * taken from the
// arguments) and positions (%2$@) work as in C. A numeric directive given a
// text writes the text; a missing argument writes nothing; an unknown
// directive is copied literally. Widths of %@ count characters (UTF-8 code
// points), widths of %s bytes.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

class FormatArg {
public:
    enum class Kind { Null, Signed, Unsigned, Real, Text, Pointer };

    FormatArg(std::nullptr_t) {}
    FormatArg(bool v) : kind_(Kind::Signed), i_(v ? 1 : 0) {}
    FormatArg(char v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(signed char v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(unsigned char v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(short v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(unsigned short v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(int v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(unsigned v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(long v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(unsigned long v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(long long v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(unsigned long long v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(float v) : kind_(Kind::Real), d_(v) {}
    FormatArg(double v) : kind_(Kind::Real), d_(v) {}
    FormatArg(long double v) : kind_(Kind::Real), d_(static_cast<double>(v)) {}
    FormatArg(const char* s);
    FormatArg(const std::string& s) : kind_(Kind::Text), text_(s) {}
    FormatArg(std::string_view s) : kind_(Kind::Text), text_(s) {}
    FormatArg(const Value& v);
    FormatArg(const Object* o);
    FormatArg(const Object& o);
    template <class T>
    requires std::is_base_of_v<Object, T> FormatArg(const Ref<T>& o) : FormatArg(static_cast<const Object*>(o.get())) {}
    FormatArg(const void* p) : kind_(Kind::Pointer), p_(p) {}

    Kind kind() const { return kind_; }
    long long asSigned() const;
    unsigned long long asUnsigned() const;
    double asReal() const;
    // The argument as text for %@ and %s.
    std::string asText() const;
    const void* asPointer() const { return p_; }

private:
    Kind kind_ = Kind::Null;
    long long i_ = 0;
    unsigned long long u_ = 0;
    double d_ = 0;
    std::string text_;
    const void* p_ = nullptr;
};

// Fills `fmt` from a list of arguments (for callers that pass a format and
// its arguments along).
std::string formatList(std::string_view fmt, const std::vector<FormatArg>& args);

template <class... Args> std::string format(std::string_view fmt, const Args&... args) {
    return formatList(fmt, std::vector<FormatArg>{FormatArg(args)...});
}

}   // namespace platform
