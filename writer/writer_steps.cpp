#include "writer/writer_steps.h"

namespace writer_steps {
std::atomic<WriterStepHook> hook{nullptr};
}  // namespace writer_steps

void setWriterStepHook(WriterStepHook hook) { writer_steps::hook.store(hook); }
