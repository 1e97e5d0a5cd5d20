// environment.h - expansion of one environment-variable reference.
#ifndef KD_PLATFORM_ENVIRONMENT_H
#define KD_PLATFORM_ENVIRONMENT_H

#include "platform/system_text.h"

namespace kdplatform {

// Expands `reference`, a text of the form "%NAME%", with the process
// environment, as the system's expansion of such a text does: a defined
// variable gives its value, an undefined one (and the empty name of "%%")
// leaves the reference unchanged. Texts are system text; on Linux names are
// matched with case, on Windows without. Returns false, leaving `expanded`
// empty, when the text is not one reference.
bool ExpandEnvironmentReference(const SystemString& reference, SystemString& expanded);

}  // namespace kdplatform

#endif
