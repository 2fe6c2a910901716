// File names as the windows show them, and back. Names are bytes; a name
// shows each byte of a sequence that is not valid UTF-8, and each control
// character (a line break, a tab), as "\xHH", so that it can be read, and an
// edit of that shown text must give the name's bytes back, never the shown
// text.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Valid UTF-8 as it is, each byte of a sequence that is not valid UTF-8 and
// each control character (below 20, and 7F) as "\xHH" (upper-case hex).
std::string shownText(std::string_view bytes);

// Text that is not a name (a message of several lines, a label): as
// shownText, but control characters are kept as they are.
std::string shownMessageText(std::string_view text);

// The bytes of a name whose shown text (shownText(original)) was edited
// into `edited`: the original bytes when the text is unchanged; else the
// parts the user left as they were keep their bytes, and in the part typed
// anew a shown byte ("\xHH" above 7F, or of a control character) stands
// for that byte when the original was shown escaped (so "\xE9" left as
// shown is the byte E9, never the four characters). An original shown as
// its own bytes gives the text as typed.
std::string bytesForShownText(std::string_view original, std::string_view edited);

}   // namespace platform
