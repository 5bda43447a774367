// The host's job object: every process in it is killed when the job's last
// handle closes, so FastLoad never outlives a host that crashes.
#include <windows.h>

#include "platform/host_job.h"

namespace platform {

void* createHostJob() {
    HANDLE job = ::CreateJobObjectA(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
        // A job that would not kill its processes is no use.
        ::CloseHandle(job);
        return nullptr;
    }
    return job;
}

void closeHostJob(void* job) {
    if (job != nullptr) ::CloseHandle(static_cast<HANDLE>(job));
}

bool assignProcessToJob(void* job, int64_t pid) {
    if (job == nullptr || pid <= 0 || pid > 0xFFFFFFFFll) return false;
    HANDLE process =
        ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return false;
    const bool assigned = ::AssignProcessToJobObject(static_cast<HANDLE>(job), process) != 0;
    ::CloseHandle(process);
    return assigned;
}

void prepareChildProcess() {}

}  // namespace platform
