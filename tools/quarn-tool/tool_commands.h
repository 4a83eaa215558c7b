// The subcommands of quarn-tool; each returns the process exit status.
#pragma once

int ToolPack (int argc, char** argv);
int ToolList (int argc, char** argv);
int ToolTimeline (int argc, char** argv);
int ToolEnvelope (int argc, char** argv);
int ToolImage (int argc, char** argv);
int ToolObject (int argc, char** argv);
int ToolScene (int argc, char** argv);
int ToolPrograms (int argc, char** argv);
int ToolSheet (int argc, char** argv);
int ToolJoin (int argc, char** argv);
int ToolLooks (int argc, char** argv);
int ToolCheck (int argc, char** argv);
