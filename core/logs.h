// Diagnostic logs in the "log" folder beside the production (written only when the folder exists).
#pragma once

// Removes the log files of an earlier run. Missing files are no error.
void RemoveOldLogs ();

// Appends the sizes of the engine's main record types to "log/types.log".
void WriteTypesLog ();
