// The entry-point table and the fragment path rule.
#include "base/gl_extensions.h"

QuarnExtensionTable glExt {};

bool UseNVFragmentPrograms (const QuarnCapabilities* capabilities)
{
    return capabilities != nullptr && capabilities->status[kNV_fragment_program] == FOUND;
}
