/*
 * Defines the defaulted constructor and destructor out of line; isEncoding() starts at 0.
 */
#include "remote/shell/TYRexecOperation.h"

namespace tessaray {

TYRexecOperation::TYRexecOperation() = default;

TYRexecOperation::~TYRexecOperation() = default;

} // namespace tessaray
