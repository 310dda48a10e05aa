#pragma once

#include "app/services.h"

// The system's own services for the real program, on either system; the HTTP client is
// left to the caller.
Services SystemServices();
