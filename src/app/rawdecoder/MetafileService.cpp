// The metafile commands of the decoder process. The program put the
// request's limits on the process from outside, as hard limits, before it
// sent the file (TMetafileProcess), so a file that makes a library loop or
// grow ends this process (the kernel stops it at its processor-time or
// address-space bound), never the program; the process cannot lift them.
#include "MetafileService.h"

#include <new>
#include <string>
#include <vector>

#include <sys/socket.h>

#include "MetafileRender.h"
#include "platform/rawproc/MetafileWire.h"

namespace {

using namespace metafilewire;

bool Refused(int fd, const TMetafileRefusal& refusal)
{
    return rawwire::SendFrame(fd, answerRefused, &refusal, sizeof refusal);
}

}  // namespace

bool metafileservice::IsMetafileCommand(uint32_t kind) { return kind == cmdWmfRender || kind == cmdEmfToSvg; }

bool metafileservice::Serve(int fd, const rawwire::THeader& header)
{
    TMetafileRequest request;
    if (header.size < sizeof request || header.size - sizeof request > kMaxMetafileBytes)
        return false;
    if (!rawwire::ReceiveAll(fd, &request, sizeof request))
        return false;
    std::vector<uint8_t> file;
    try {
        file.resize(size_t(header.size - sizeof request));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!rawwire::ReceiveAll(fd, file.data(), file.size()))
        return false;

    metafilerender::TResult result;
    bool sent = true;
    const int cause = metafilerender::Render(
        header.kind, file.data(), file.size(), request,
        [&](const TMetafilePicture& chosen) {
            // The program checks the size before the drawing starts, and
            // ends this process if it will not take it.
            sent = rawwire::SendFrame(fd, okMetafileSize, &chosen, sizeof chosen);
            return sent;
        },
        result);
    if (!sent)
        return false;
    if (cause != 0)
        return Refused(fd, result.refusal);
    if (result.isSvg) {
        if (!result.clips.empty() &&
            !rawwire::SendFrame(fd, okEmfClips, result.clips.data(), result.clips.size() * sizeof(TEmfClip)))
            return false;
        return rawwire::SendFrame(fd, okEmfSvg, result.svg.data(), result.svg.size());
    }
    if (!result.texts.empty() && !rawwire::SendFrame(fd, okWmfTexts, result.texts.data(), result.texts.size()))
        return false;
    return rawwire::SendFrame(fd, okWmfPicture, result.pixels.data(), result.pixels.size() * sizeof(uint32_t));
}
