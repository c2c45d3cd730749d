// For tests: a disk that stops answering.
#pragma once

namespace platform {

// While stalled, the background file's writer takes nothing, as a write that does not return.
void stallBackgroundFile(bool stalled);

} // namespace platform
