// A host that dies, even by SIGKILL, takes the child with it: the kernel is
// asked to end the child when its parent ends, before the program runs.
#include <QProcess>

#include "platform/child_process.h"
#include "platform/os.h"

namespace platform {

void tieChildToHost(QProcess& process) {
    process.setChildProcessModifier([] { prepareChildProcess(); });
}

}  // namespace platform
