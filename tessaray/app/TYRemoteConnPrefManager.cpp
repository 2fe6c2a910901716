#include "tessaray/app/TYRemoteConnPrefManager.h"
