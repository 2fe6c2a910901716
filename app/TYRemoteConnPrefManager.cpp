#include "app/TYRemoteConnPrefManager.h"
