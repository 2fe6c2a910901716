// The arguments of a command template. Each is one of two kinds, and a plain
// std::string is neither, so the compiler sees to it that a path or a name
// reaches a command line only as a quoted word:
// - a quoted word (BourneWord), made only by bourneString, for paths and
//   names;
// - plain text (TYPlainText), for flags and commands that come from the
//   bundle or the site document (never for anything the remote host printed).
#pragma once

#include "tessaray/foundation/NSStringAdditions.h"

#include <string>
#include <utility>

namespace tessaray {

class TYPlainText {
public:
    explicit TYPlainText(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

class TYCommandArgument {
public:
    TYCommandArgument(const BourneWord& word) : text_(word.text()) {}    // NOLINT: implicit on purpose
    TYCommandArgument(const TYPlainText& text) : text_(text.text()) {}   // NOLINT: implicit on purpose
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}   // namespace tessaray
