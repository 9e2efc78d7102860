// The program's version, as the build gives it (the project version).
#pragma once

const char *WyfrProgramVersion();
