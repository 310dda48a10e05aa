#pragma once

// The numbers of the Windows executable's resources, shared by the resource script and
// the code. The program icon has the lowest number, so the shell shows it for the file.
#define kProgramIconId 1
#define kTrayIdleIconId 2
#define kTrayRunningIconId 3
