/*
 * Collects pointers to status cells as rows pass and tallies the zeros on settle.
 */
#include "console/sent_row_counter.h"

#include <cstring>

void SentRowCounter::rowReady(const OneRow& row) {
    if (row.nCol > 0 && row.cols[row.nCol - 1] != nullptr)
        statusCells.push_back(row.cols[row.nCol - 1]);
    if (next != nullptr) next->rowReady(row);
}

void SentRowCounter::settle() {
    for (const char* cell : statusCells) {
        uint32_t status;
        // Copied because a char pointer need not be aligned for uint32_t.
        std::memcpy(&status, cell, sizeof status);
        if (status == 0) ++count;
    }
    // Otherwise the next call would count these rows again.
    statusCells.clear();
}
