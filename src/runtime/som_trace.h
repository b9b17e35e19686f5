// The runtime's trace switch and its print service, as the method bodies use
// them: with SOM_TraceLevel above 0 each method announces itself first.
#pragma once

#include "quillbox/som.h"
