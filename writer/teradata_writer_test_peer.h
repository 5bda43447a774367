#pragma once
// The one way into a TeradataWriter's parts from outside it, for its tests and
// benchmarks: the column plan, the record sink and the FastLoad it starts, to
// look at, and a slot ring or a FastLoad of the test's own to lend it for the
// next run in place of the shared-memory ring and the child process.
#include "writer/teradata_writer.h"

class TeradataWriterTestPeer {
public:
    explicit TeradataWriterTestPeer(TeradataWriter& writer) : writer(writer) {}

    ColumnPlan& columnPlan() const { return writer.columnPlan; }
    RecordSink& recordSink() const { return writer.recordSink; }
    // The ring a real load makes, whichever ring the sink writes into.
    SharedSlotRing& sharedRing() const { return writer.sharedRing; }
    // The FastLoad the run starts, lent or the child process.
    FastLoadRunner& fastLoad() const { return *writer.fastLoad; }

    // Before open: the run writes into `ring` instead of the shared one.
    void useRing(SlotRing& ring) const { writer.recordSink.useRing(ring); }
    // Before open: the run starts `fastLoad` instead of the child process. It
    // must outlive the writer, or be lent back with useFastLoadChild first.
    void useFastLoad(FastLoadRunner& fastLoad) const { writer.fastLoad = &fastLoad; }
    void useFastLoadChild() const { writer.fastLoad = &writer.fastLoadChild; }

private:
    TeradataWriter& writer;
};
