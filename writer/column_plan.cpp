// The column plan from the first row to be loaded: the column source, the
// name checks in their order, the type mapping, the widths and the texts.
#include "writer/column_plan.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "contract/writer_errors.h"
#include "encoding/field_encoders.h"
#include "encoding/number_characters.h"
#include "host/meta_info.h"
#include "host/one_row.h"
#include "writer/column_name_characters.h"
#include "writer/reserved_words.h"

// The opening words of the errors the console reads back.
namespace errorwords = contract::errorword;

namespace {

// One field as the type mapping chooses it. A CHAR field carries its width in
// `bytes`; every other field names its fixed type.
struct FieldChoice {
    const char* type;  // null for CHAR
    int32_t bytes;
    FieldEncoder encoder;
};

constexpr FieldChoice floatField(FieldEncoder encoder) { return {"FLOAT", 8, encoder}; }
constexpr FieldChoice charField(int32_t width, FieldEncoder encoder) {
    return {nullptr, width, encoder};
}

FieldChoice integerField(int32_t t, int32_t len, int32_t castNumber) {
    switch (t) {
        case 1:
            return floatField(encodeFloatFromInt);
        case 3:
            return {"BYTEINT", 1, encodeByteIntFromInt};
        case 4:
            return {"SMALLINT", 2, encodeSmallIntFromInt};
        case 5:
            return {"INTEGER", 4, encodeIntegerFromInt};
        case 6:
            return {"BIGINT", 8, encodeBigIntFromInt};
        default:
            break;
    }
    // Any other code leaves the choice to the declared width, and without a
    // usable width to castNumber.
    if (len == 1 || len == 2) return {"BYTEINT", 1, encodeByteIntFromInt};
    if (len == 3 || len == 4) return {"SMALLINT", 2, encodeSmallIntFromInt};
    if (len >= 5 && len <= 8) return {"INTEGER", 4, encodeIntegerFromInt};
    if (castNumber != 0) return {"INTEGER", 4, encodeIntegerFromInt};
    return {"BIGINT", 8, encodeBigIntFromInt};
}

FieldChoice textField(int32_t t, int32_t len, int32_t maxStringLength) {
    switch (t) {
        case 0:
            return charField(len, encodeCharFromText);
        case 1:
            return floatField(encodeFloatFromText);
        case 99:
            return charField(maxStringLength, encodeCharFromText);
        default:
            return charField(len, encodeNumberCharFromText);
    }
}

FieldChoice chooseField(int metaType, int32_t t, int32_t len, int32_t castNumber,
                        int32_t maxStringLength) {
    // A floating-point column ignores its definition.
    if (metaType == MetaInfo::Float) return floatField(encodeFloatFromDouble);
    if (metaType == MetaInfo::Integer) return integerField(t, len, castNumber);
    return textField(t, len, maxStringLength);
}

// The character that the special-character message reports: the unit at
// `at`, or the whole pair when it ends a surrogate pair, so that the message
// never shows half a character.
QString characterEndingAt(const QString& name, int at) {
    if (at > 0 && name.at(at).isLowSurrogate() && name.at(at - 1).isHighSurrogate())
        return name.mid(at - 1, 2);
    return QString(name.at(at));
}

bool isColumnNameCharacter(QChar c) {
    const char16_t code = c.unicode();
    return code < 128 && columnNameCharacters[code];
}

// The refusal of a name, or an empty text when the name passes. The message
// texts are format strings; column names and characters only ever come in
// as arguments, so a name holding "%1" is shown as written.
QString nameRefusal(const QString& name, bool checkCharacters) {
    if (name.isEmpty()) return QLatin1String(errorwords::columnWithoutName) + QLatin1Char('?');

    if (checkCharacters) {
        // From the last character to the first: the last offending one is the
        // one reported.
        for (int at = name.size() - 1; at >= 0; --at) {
            if (isColumnNameCharacter(name.at(at))) continue;
            return QLatin1String(errorwords::columnRefused) +
                   QStringLiteral(
                       " '%2' because it contains a %3 ('%1') that might not be "
                       "supported by Teradata.")
                       .arg(characterEndingAt(name, at), name,
                            QLatin1String(errorwords::specialCharacter));
        }
    }

    // Applies with the character checks off too: Teradata takes no name that
    // begins like a number.
    const char16_t first = name.at(0).unicode();
    if (first < 128 && numberCharacters[first]) {
        return QLatin1String(errorwords::columnRefused) +
               QStringLiteral(
                   " '%1' because it starts with a number: This is not supported "
                   "by Teradata.")
                   .arg(name);
    }

    if (isReservedWord(name)) {
        return QLatin1String(errorwords::columnRefused) +
               QStringLiteral(" '%1' because it is a Reserved Teradata Keyword.").arg(name);
    }
    return QString();
}

}  // namespace

QString tableNameRefusal(const QString& tableName) {
    // "<database>.<table>": each part is a name of its own to Teradata.
    for (const QString& part : tableName.split(QLatin1Char('.'))) {
        if (!isReservedWord(part)) continue;
        return QLatin1String(errorwords::tableRefused) +
               QStringLiteral(
                   " '%1' because '%2' is a Reserved Teradata Keyword, which Teradata "
                   "refuses as a table's name; FastLoad is not started.")
                   .arg(tableName, part);
    }
    return QString();
}

namespace {

QString quotedName(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

PlanAnswer buildColumnPlan(const OneRow& row, const ColumnPlanSettings& settings, ColumnPlan* out,
                           QString* refusal) {
    ColumnPlan& plan = *out;
    auto refuse = [refusal](const QString& message) {
        *refusal = message;
        return PlanAnswer::refused;
    };
    plan = ColumnPlan();
    // Column source. Duplicates stay: a name listed twice is loaded twice.
    plan.loadColumns = settings.writeAllColumns ? row.getColNamesDeep() : settings.Columns;

    // Reset.
    const int n = static_cast<int>(plan.loadColumns.size());
    plan.indicatorByteCount = static_cast<int32_t>((static_cast<int64_t>(n) + 7) / 8);
    // Summed in 64 bits: many wide CHAR fields could pass the int32 range.
    int64_t recordBytes = plan.indicatorByteCount;
    plan.rowSize = plan.indicatorByteCount;
    plan.fieldEncoders.assign(n, nullptr);
    plan.inputColumnIndexes.assign(n, 0);
    plan.charWidths.assign(n, 0);

    for (int i = 0; i < n; ++i) {
        const QString& name = plan.loadColumns.at(i);
        const QString badName = nameRefusal(name, settings.checkColumnNames);
        if (!badName.isEmpty()) return refuse(badName);

        const QString field = QString::number(i + 1);
        plan.insertNames += quotedName(name) + QLatin1Char(',');
        plan.insertValues += QLatin1String(":C") + field + QLatin1Char(',');

        const int index = row.getIndexOfColumn(name);
        if (index < 0) {
            return refuse(QLatin1String("FastLoad: Error: cannot find column '") + name +
                          QLatin1String("' to insert\n"));
        }
        plan.inputColumnIndexes[i] = index;
        plan.highestInputIndex = std::max(plan.highestInputIndex, index);
        const int metaType = row.getMetaType(index).type;

        // Of several definitions for one name the last one counts.
        int32_t t = 99;
        int32_t len = -1;
        for (auto it = settings.Definitions.rbegin(); it != settings.Definitions.rend(); ++it) {
            if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
                t = it->t;
                len = it->len;
                break;
            }
        }

        const FieldChoice choice =
            chooseField(metaType, t, len, settings.castNumber, settings.maxStringLength);
        if (!choice.type && choice.bytes <= 0) {
            // A field of no bytes (or fewer) has no place in a fixed-width
            // record; refuse it before anything of the load exists.
            return refuse(QLatin1String(errorwords::columnRefused) +
                          QStringLiteral(" '%1' because its %3 (%2) is not positive.")
                              .arg(name, QString::number(choice.bytes),
                                   QLatin1String(errorwords::charWidthNotPositive)));
        }
        recordBytes += choice.bytes;
        if (recordBytes > std::numeric_limits<int32_t>::max()) {
            return refuse(QLatin1String(errorwords::columnRefused) +
                          QStringLiteral(" '%1' because %3 %2 bytes.")
                              .arg(name, QString::number(std::numeric_limits<int32_t>::max()),
                                   QLatin1String(errorwords::recordTooLong)));
        }
        plan.rowSize = static_cast<int32_t>(recordBytes);
        plan.fieldEncoders[i] = choice.encoder;
        if (choice.type) {
            plan.defineFields += QLatin1Char('C') + field + QLatin1Char('(') +
                                 QLatin1String(choice.type) + QLatin1String("),");
        } else {
            plan.charWidths[i] = choice.bytes;
            plan.defineFields += QLatin1Char('C') + field + QLatin1String("(CHAR(") +
                                 QString::number(choice.bytes) + QLatin1String(")),");
        }
    }

    // Each entry ended with a comma; the lists do not.
    plan.insertValues.chop(1);
    plan.defineFields.chop(1);
    plan.insertNames.chop(1);

    return PlanAnswer::built;
}
