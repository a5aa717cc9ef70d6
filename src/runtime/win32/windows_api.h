// The one include of the Windows API: lean, and without the min and max macros.
#pragma once

#include "runtime/win32/windows_api.h"
