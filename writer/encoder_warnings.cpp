// What the record encoders need of the writer when they report a rejected value.
#include "host/main_ui.h"
#include "writer/teradata_writer.h"

std::string TeradataWriter::encoderColumnName(int32_t position) const {
    if (position < 0 || position >= columnPlan.loadColumns.size()) return std::string();
    return columnPlan.loadColumns.at(position).toStdString();
}

void TeradataWriter::logEncoderWarning(const std::string& utf8Text) {
    MainUI::addLog(MainUI::levelWarning, QString::fromStdString(utf8Text));
}
