// Loading steps: the loaders count their progress here; whoever shows it registers a handler.
#pragma once

// Reports count loading steps done (an archive lookup, an effect, a baked object…) to the handler,
// if one is registered.
void LoadingStep (int count);

// Sets the function LoadingStep calls (null: steps are not counted).
void SetLoadingStepHandler (void (*handler) (int count));
