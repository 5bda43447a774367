// The writer's operations on the slot ring, done by its record sink, and what
// the sink asks of the writer.
#include "host/main_ui.h"
#include "transport/shared_ring_layout.h"
#include "writer/teradata_writer.h"

ring::CreateStep TeradataWriter::createSharedRing() {
    // The encoders read these settings through the sink.
    recordSink.castChar = castChar;
    recordSink.castFloat = castFloat;
    std::string error;
    const ring::CreateStep step = recordSink.create(
        ring::mappingName(MainUI::getNearUniqueRandomID(), getIdx()), memoryBufferSize, &error);
    if (step != ring::CreateStep::made) {
        // The cause goes into the error line itself: an information line
        // would be hidden by a quiet host, leaving a failure without its reason.
        QString text =
            QStringLiteral("Cannot create Shared Memory Window(%1)").arg(static_cast<int>(step));
        if (!error.empty()) text += QStringLiteral(": ") + QString::fromStdString(error);
        MainUI::addLog(MainUI::levelError, text);
        return step;
    }
    // Only a valid geometry guarantees that the slot size fits in 32 bits.
    columnPlan.rowSize = static_cast<int32_t>(recordSink.ring().slotSize());
    return step;
}

bool TeradataWriter::writeRecord(OneRow* row) { return recordSink.writeRecord(row->cols); }

FreeSlot TeradataWriter::writeEndMarker() {
    const FreeSlot wait = recordSink.writeEndMarker();
    if (wait == FreeSlot::fastLoadEnded) reportEarlyFastLoadEnd();
    return wait;
}

void TeradataWriter::closeSharedRing() { recordSink.close(); }

void TeradataWriter::hostTellsOfInputWaits() { recordSink.holdBackRecords(true); }

void TeradataWriter::inputWillWait() { recordSink.handOverHeldRecords(); }

bool TeradataWriter::fastLoadHasEnded() { return fastLoad->hasEnded(); }

std::string TeradataWriter::sinkColumnName(int32_t position) const {
    if (position < 0 || position >= columnPlan.loadColumns.size()) return std::string();
    return columnPlan.loadColumns.at(position).toStdString();
}

void TeradataWriter::logSinkWarning(const std::string& utf8Text) {
    MainUI::addLog(MainUI::levelWarning, QString::fromStdString(utf8Text));
}
