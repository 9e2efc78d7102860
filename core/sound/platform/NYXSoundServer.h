// SDL's audio calls that wait for a sound server, kept within a time limit. A server that stops answering
// (its process stopped, a network link lost) would otherwise hold the calling thread for ever: SDL's audio
// thread waits for the server, and closing a device waits for that thread.
#pragma once

#include <functional>

// How long a sound server is given to answer a new connection, and a closing device to close.
constexpr int NYXSoundServerLimitMs = 2000;

// Runs `call` (an SDL audio call that may wait for the sound server) on a thread of its own and waits for
// it at most the limit. True when it ended in time. Otherwise SDL's audio is left to that thread: no
// SDL audio call is made from then on (NYXAudioLeft()), the application's end leaves SDL as it is, and
// the process ends without waiting for that thread.
bool NYXCallAudioWithinLimit(const std::function<void()> &call);
bool NYXAudioLeft();
// Lets go of one start of SDL's audio subsystem, within the limit (the last one closes the devices left open).
void NYXQuitSDLAudioWithinLimit();

// False when the driver list (SDL's hint; null or empty: SDL's own choice) may take PulseAudio and its
// server is there but does not answer a new connection within the limit. True when it answers, when
// there is no server (SDL then fails at once), or when the client library cannot be loaded.
bool NYXSoundServerAnswers(const char *drivers);
