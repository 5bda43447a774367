#pragma once
// The name a misspelling probably meant, for "did you mean" in messages.
#include <QString>
#include <QStringList>

// Edits (insert, delete, change, or swap two neighbours) from a to b,
// ignoring case.
int editDistance(const QString& a, const QString& b);

// The candidate fewest edits away from `name`, when at most two are (and
// fewer than the name is long); empty otherwise.
QString nearestName(const QString& name, const QStringList& candidates);
