// The record-size log: the sizes of the engine's main record types.
#pragma once

// Appends the sizes of the engine's main record types to "log/types.log".
void WriteTypesLog ();
