// The entry-point table and the fragment path rule.
#include "base/gl_extensions.h"

#include <cstring>
#include <initializer_list>

// Filled once by detection; the driver's entry points serve every context of the process.
QuarnExtensionTable glExt {};

bool UseNVFragmentPrograms (const QuarnCapabilities* capabilities)
{
    return capabilities != nullptr && capabilities->status[kNV_fragment_program] == FOUND;
}

bool IsSoftwareRenderer (const char* renderer)
{
    if (renderer == nullptr)
        return false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (strcasestr (renderer, name) != nullptr)
            return true;
    return false;
}
