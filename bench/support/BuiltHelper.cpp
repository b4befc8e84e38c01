// The benchmarks live outside the program folder, where the program looks
// for its helper process: each names the build's helper, before its main.
#include <QString>

#include "platform/rawproc/RawProcess.h"

namespace {

const bool g_named = (TRawDecoderProcess::SetProgram(QStringLiteral(QV_RAW_DECODER_PROGRAM)), true);

}  // namespace
