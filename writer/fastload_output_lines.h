#pragma once
// FastLoad's output comes in pieces of any size; its readers look at whole
// lines. A line is short: a longer one is dropped unread rather than kept
// growing. Used by one thread at a time.
#include <QByteArray>

class FastLoadOutputLines {
public:
    static constexpr qsizetype maxLineBytes = 4096;

    // Calls `onLine` with each line that `chunk` completes, without its '\n'.
    template <typename OnLine>
    void take(const QByteArray& chunk, OnLine&& onLine) {
        qsizetype from = 0;
        for (qsizetype end; (end = chunk.indexOf('\n', from)) >= 0; from = end + 1) {
            if (partial.isEmpty()) {
                onLine(chunk.mid(from, end - from));
            } else {
                partial += chunk.mid(from, end - from);
                if (partial.size() <= maxLineBytes) onLine(partial);
                partial.clear();
            }
        }
        if (partial.size() <= maxLineBytes) partial += chunk.mid(from, maxLineBytes + 1);
    }

private:
    QByteArray partial;  // the start of a line whose end has not come yet
};
