#pragma once

#include "app/services.h"
#include "ui/application.h"

// Starts the program on app, runs it until it ends and returns the exit code (always 0).
int VesmoMain(ui::Application& app, const Services& services);
