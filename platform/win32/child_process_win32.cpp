// Windows ends the children of a dead host through the host's job object,
// which the caller adds the started process to; there is nothing to prepare.
#include <QProcess>

#include "platform/child_process.h"

namespace platform {

void tieChildToHost(QProcess&) {}

}  // namespace platform
