// Small functions of the framework used across the program: reading a
// setting's text as a flag, the internal-error alert, document-file
// extensions, and the handler of uncaught exceptions.
#pragma once

#include "platform/core/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace tessaray {

// 1 when the text's first byte, lower-cased, is one of "a", "1", "t" or "y"
// ("YES", "true", "1", "always"); otherwise 0 (the empty text too).
int truthValue(const std::string& text);
// The same for a setting's value, and a C text; none gives 0.
int truthValue(const platform::Value& value);
int truthValue(const char* text);

// Shows the application-modal alert "Internal Error" with the message and
// one default button; answers the button pressed. The alert is shown by the
// presenter the window code installs (ZNAppController does); without one
// the message is logged and the answer is the default button's, 1.
int internalError(const std::string& message);
// Installs the presenter of internalError: it shows the title and the
// message and answers the button pressed. An empty one removes it.
using ZNInternalErrorPresenter = std::function<int(const std::string& title, const std::string& message)>;
void setInternalErrorPresenter(ZNInternalErrorPresenter presenter);

// Whether the path's extension is exactly the extension (case counts);
// 0 when either is missing.
int extCheck(const std::optional<std::string>& path, const std::optional<std::string>& extension);
// The path with "." and the extension appended unless it has that extension
// already; a missing path logs "bad path in insertExt" and answers nothing.
std::optional<std::string> insertExt(const std::optional<std::string>& path, const std::string& extension);

// Logs an exception that nobody caught ("<name>: <reason>").
void MyTopLevelErrorHandler(const std::string& name, const std::string& reason);

}   // namespace tessaray
