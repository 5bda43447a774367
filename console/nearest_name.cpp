/*
 * Finds the candidate closest to a name by filling a table of edit counts for each one and keeping
 * the lowest count under a limit.
 */
#include "console/nearest_name.h"

#include <algorithm>
#include <vector>

int editDistance(const QString& a, const QString& b) {
    const QString x = a.toLower();
    const QString y = b.toLower();
    const qsizetype n = x.size();
    const qsizetype m = y.size();
    // d[i][j] holds the edits that turn the first i letters of x into the first j of y.
    std::vector<std::vector<int>> d(static_cast<size_t>(n + 1),
                                    std::vector<int>(static_cast<size_t>(m + 1)));
    for (qsizetype i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
    for (qsizetype j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int change = x[i - 1] == y[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // A swap of neighbours counts once: "form" to "from" is 1 edit, not 2 changes.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

QString nearestName(const QString& name, const QStringList& candidates) {
    QString meant;
    // More edits than two, or as many as the name has letters: no guess.
    int best = std::min<int>(3, static_cast<int>(name.size()));
    for (const QString& candidate : candidates) {
        const int edits = editDistance(name, candidate);
        // Strictly fewer, so of equally close candidates the first stays, and an empty name, whose
        // limit is 0, matches none.
        if (edits < best) {
            best = edits;
            meant = candidate;
        }
    }
    return meant;
}
