// The security options block. It is kept as text in the executable's data and read at run time, so that a
// shipped executable's block can be edited in place. The release block makes the game come from an
// archive; the development block (the default build) lets folders be run.
#include "NYXProjectChoice.h"

#if defined(WYFR_RELEASE_SECURITY) && WYFR_RELEASE_SECURITY
extern const char NYXSystemSecurityOptions[] =
    "-- NYXSystemSecurityOptions disablemsgmap(0):forcedataqb8(1):acceptfilenameargument(0) --";
#else
extern const char NYXSystemSecurityOptions[] =
    "-- NYXSystemSecurityOptions disablemsgmap(0):forcedataqb8(0):acceptfilenameargument(0) --";
#endif
