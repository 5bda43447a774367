#pragma once
// The column plan: which input columns are loaded, in which order, as which
// FastLoad field and through which encoder, and the three column texts of
// the script. Built once per run by buildColumnPlan from the first row to be
// loaded and the settings; afterwards used on the worker thread, where the
// ring's creation widens rowSize to the slot size it settled on.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "encoding/encoder_state.h"
#include "writer/column_definition.h"

class OneRow;

struct ColumnPlan {
    QStringList loadColumns;
    std::vector<int32_t> inputColumnIndexes;
    std::vector<FieldEncoder> fieldEncoders;
    // CHAR width per position, 0 for other fields.
    std::vector<int32_t> charWidths;
    int32_t indicatorByteCount = 0;
    // Indicator bytes plus every field's width: one record before the slot
    // overhead that the ring adds.
    int32_t rowSize = 0;
    // The largest entry of inputColumnIndexes, -1 without columns: a row with
    // no more columns than this cannot be read through the plan.
    int32_t highestInputIndex = -1;
    QString defineFields;
    QString insertNames;
    QString insertValues;
};

// The settings that shape a plan.
struct ColumnPlanSettings {
    bool writeAllColumns;
    QStringList Columns;
    bool checkColumnNames;
    std::vector<ColumnDefinition> Definitions;
    int32_t castNumber;
    int32_t maxStringLength;
};

enum class PlanAnswer { built, refused };

// Fills *plan from the first row to be loaded. refused: *refusal holds the
// message for the log (level 1) and *plan is not usable. Logs nothing itself.
PlanAnswer buildColumnPlan(const OneRow& row, const ColumnPlanSettings& settings, ColumnPlan* plan,
                           QString* refusal);

// The message that refuses `tableName` (the action's, maybe "<database>.<table>")
// for a reserved word, as column names are refused; empty when it may be used.
QString tableNameRefusal(const QString& tableName);
