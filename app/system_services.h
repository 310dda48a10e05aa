#pragma once

#include "app/services.h"

// The system's own services for the real program, on either system, the HTTP client over
// libcurl included.
Services SystemServices();
