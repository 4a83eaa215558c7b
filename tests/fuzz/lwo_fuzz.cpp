// The LWO2 object reader: layer 1, then layer 2 of the same bytes.
#include <cstdint>
#include <initializer_list>

#include "assets/lwo_object.h"
#include "base/archive.h"
#include "base/status.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (!OpenInputAsEntry ("Obj/fuzz.lwo", data, size))
        return 0;
    for (int layer : {1, 2}) {
        QuarnSimpleTriangleObject* object = nullptr;
        QuarnError error {};
        if (ReadObjectLayer ("Obj/fuzz.lwo", layer, &object, &error))
            FreeObject (object);
        else if (object != nullptr || error.message[0] == 0)
            __builtin_trap ();  // a refusal hands out nothing and says what is wrong
    }
    CloseArchive (nullptr);
    return 0;
}
