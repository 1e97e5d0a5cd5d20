// host_connection.h - the host's object handed over through KDSetHost.
#ifndef KD_COMPONENT_HOST_CONNECTION_H
#define KD_COMPONENT_HOST_CONNECTION_H

#include "kd_ogg_reader/kd_ogg_reader.h"

namespace kdcomponent {

// KDSetHost: keeps the host's IKDHost and asks it the one question the
// module puts. Calls must not overlap.
HRESULT SetHost(IUnknown* host);

// Releases the held host interface, if any. Runs at unload.
void ReleaseHost();

}  // namespace kdcomponent

#endif
