#include "host/console/attribute_check.h"

#include <algorithm>
#include <vector>

namespace {

// Every attribute the writer reads, as it spells them, and the two the host
// writes for every action.
const char* const knownAttributes[] = {
    "idx",
    "version",
    "tableName",
    "login",
    "password",
    "ep",
    "tdPID",
    "fastLoadPath",
    "flOptions",
    "maxSession",
    "minSession",
    "memoryBufferSize",
    "maxStringLength",
    "writeAllRows",
    "testCol",
    "testValue",
    "writeAllColumns",
    "checkColumnNames",
    "castChar",
    "castNumber",
    "castFloat",
    "statusName",
    "outputScript",
    "debug",
};

// Edits (insert, delete, change, or swap two neighbours) from a to b,
// ignoring case.
int distance(const QString& a, const QString& b) {
    const QString x = a.toLower();
    const QString y = b.toLower();
    const qsizetype n = x.size();
    const qsizetype m = y.size();
    std::vector<std::vector<int>> d(static_cast<size_t>(n + 1),
                                    std::vector<int>(static_cast<size_t>(m + 1)));
    for (qsizetype i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
    for (qsizetype j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int change = x[i - 1] == y[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

}  // namespace

QStringList unknownAttributeWarnings(const XMLNode& element) {
    QStringList warnings;
    for (const QString& name : element.attributeNames()) {
        const auto known = std::find_if(std::begin(knownAttributes), std::end(knownAttributes),
                                        [&](const char* k) { return name == QLatin1String(k); });
        if (known != std::end(knownAttributes)) continue;
        QString meant;
        int best = 3;  // more edits than two: no guess
        for (const char* k : knownAttributes) {
            const int edits = distance(name, QLatin1String(k));
            if (edits < best) {
                best = edits;
                meant = QLatin1String(k);
            }
        }
        warnings << (meant.isEmpty()
                         ? QStringLiteral("the attribute %1 is none that the writer reads; save "
                                          "drops it")
                               .arg(name)
                         : QStringLiteral("the attribute %1 is none that the writer reads (did "
                                          "you mean %2?); save drops it")
                               .arg(name, meant));
    }
    return warnings;
}
