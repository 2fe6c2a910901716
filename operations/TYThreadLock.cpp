#include "operations/TYThreadLock.h"

std::recursive_mutex _threadLock;
