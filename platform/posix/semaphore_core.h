#pragma once
// What the named event and the named semaphore share on POSIX: both are named
// sem_t objects.
#include <semaphore.h>

#include <cstdint>
#include <string>

#include "platform/object_names.h"
#include "platform/wait_result.h"

namespace platform::posix {

// Which of the two objects a semaphore stands for, for the fault seam.
enum class SemaphoreRole { event, semaphore };

// Opens or creates (mode 0600, O_EXCL) the semaphore; with openAndUnlink the
// name goes before this returns. Null with *error on failure.
sem_t* openSemaphore(const std::string& nativeName, OpenMode mode, unsigned initial,
                     SemaphoreRole role, std::string* error);

// Waits up to timeoutMs (infiniteWait: no limit) on the monotonic clock, so
// that a change of the wall clock neither cuts nor stretches the wait.
WaitResult waitSemaphore(sem_t* sem, uint32_t timeoutMs);

}  // namespace platform::posix
