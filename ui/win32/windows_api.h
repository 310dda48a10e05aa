#pragma once

// The system's headers as this backend uses them: without the min and max macros, and
// without the macro that would rename every MessageBox of the program to the system's.
#ifndef NOMINMAX
#define NOMINMAX
#endif
// Winsock 2 first: <windows.h> alone would bring in the old Winsock declarations.
#include <winsock2.h>
// Then the rest of the system's declarations.
#include <windows.h>
#undef MessageBox
