#pragma once

// The system's headers as this backend uses them: without the min and max macros, and
// without the macro that would rename every MessageBox of the program to the system's.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include "ui/win32/windows_api.h"
#undef MessageBox
