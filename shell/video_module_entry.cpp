// The video module's entry point: the one symbol the module exports.
#include "shell/video_module.h"

extern "C" __attribute__ ((visibility ("default"))) const QuarnVideoFunctions* QuarnVideoModuleFunctions ()
{
    static const QuarnVideoFunctions functions {OpenVideoWriter, WriteVideoFrame, CloseVideoWriter, JoinVideoChunks};
    return &functions;
}
