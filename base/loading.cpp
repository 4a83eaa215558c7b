// Loading steps, passed on to the registered handler.
#include "base/loading.h"

namespace {

void (*stepHandler) (int count) = nullptr;

}  // namespace

void LoadingStep (int count)
{
    if (stepHandler != nullptr)
        stepHandler (count);
}

void SetLoadingStepHandler (void (*handler) (int count))
{
    stepHandler = handler;
}
