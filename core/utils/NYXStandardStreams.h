// The standard streams of the programs: descriptors 0 to 2 a program was started without, and a
// standard output that does not take what was written to it.
#pragma once

// Opens each of the descriptors 0 to 2 that is closed on /dev/null (input for reading, the others for
// writing), so that nothing the program opens later gets a standard stream's number and, with it, what
// is meant for that stream. The programs call it before anything else is opened.
void NYXOpenClosedStandardStreams();

// Flushes and closes standard output, the program's last use of it. When what was written could not
// all be written, says so on standard error ("PROGRAM: cannot write standard output: REASON") and
// answers false.
bool NYXCloseStandardOutput(const char *program);
