#pragma once
// The one OS service that goes through Qt's process class: a child started
// by a QProcess ends with the host. posix/ and win32/ implement it; only the
// Qt build has it (brevanto_platform_qt).
class QProcess;

namespace platform {

// Call before the process is started. POSIX: the child runs
// prepareChildProcess between fork and exec. Windows: nothing; the host's
// job object, to which the started process is added, does the same.
void tieChildToHost(QProcess& process);

}  // namespace platform
