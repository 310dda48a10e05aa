#pragma once

#include "ui/backend.h"

// Runs Vesmo on backend with the system's own services, on either system (the HTTP client
// over libcurl among them), as both real programs do; returns the exit code.
int RunWithSystemServices(ui::Backend& backend);
