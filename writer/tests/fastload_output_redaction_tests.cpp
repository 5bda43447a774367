// The password hidden in FastLoad's output, in pieces of any size: as
// written and as a quoted text writes it.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <vector>

#include "writer/fastload_output_redaction.h"

namespace {

struct RedactionCase {
    const char* name;
    QString secret;
    std::vector<QByteArray> pieces;
    QByteArray shown;  // everything let out, the end of output included
};

const QByteArray hidden = FastLoadOutputRedaction::mask;

const RedactionCase redactionCases[] = {
    {"as written",
     "Pw9",
     {"0007 CREATE TABLE T (Pw9 INTEGER);\n"},
     "0007 CREATE TABLE T (" + hidden + " INTEGER);\n"},
    {"twice in a line, and in the next",
     "Pw9",
     {"Pw9 Pw9\nxPw9x\n"},
     hidden + " " + hidden + "\nx" + hidden + "x\n"},
    {"cut between pieces, at every byte",
     "Pw9",
     {"a P", "w", "9 b\nc Pw", "9\n"},
     "a " + hidden + " b\nc " + hidden + "\n"},
    {"in single quotes, its quote doubled",
     "it's",
     {"found 'it''s'\n", "raw it's\n"},
     "found '" + hidden + "'\nraw " + hidden + "\n"},
    {"in double quotes, its quote doubled",
     "a\"b",
     {"\"a\"\"b\" INTEGER\n"},
     "\"" + hidden + "\" INTEGER\n"},
    {"not in UTF-8 alone: the bytes of its characters",
     QString::fromUtf8("p\xc3\xa4ss"),
     {"x p\xc3", "\xa4ss y\n"},
     "x " + hidden + " y\n"},
    {"a last line without its end", "Pw9", {"done\nPw9"}, "done\n" + hidden},
    {"a CRLF line", "Pw9", {"Pw9\r\n"}, hidden + "\r\n"},
    {"nothing to hide", "", {"Pw9\n"}, "Pw9\n"},
    {"a password that is not there", "Pw9", {"Pw8 P w9\n"}, "Pw8 P w9\n"},
};

TEST(FastLoadOutputRedaction, HidesThePasswordInEveryLine) {
    for (const RedactionCase& c : redactionCases) {
        SCOPED_TRACE(c.name);
        FastLoadOutputRedaction redaction(c.secret);
        QByteArray shown;
        for (const QByteArray& piece : c.pieces) {
            const QByteArray lines = redaction.take(piece);
            // Only whole lines come out while the output goes on.
            if (!lines.isEmpty()) {
                EXPECT_TRUE(lines.endsWith('\n')) << lines.toStdString();
            }
            shown += lines;
        }
        shown += redaction.finish();
        EXPECT_EQ(shown.toStdString(), c.shown.toStdString());
    }
}

// A line without end is let out in parts, and a password across the cut is
// still found.
TEST(FastLoadOutputRedaction, AVeryLongLineIsLetOutInPartsAndStillHidden) {
    FastLoadOutputRedaction redaction(QStringLiteral("Pw9secret"));
    const QByteArray filler(70000, 'x');
    QByteArray shown = redaction.take(filler + "Pw9se");
    EXPECT_FALSE(shown.isEmpty()) << "a line over 64 KiB does not wait for its end";
    shown += redaction.take("cret" + filler + "Pw9");
    shown += redaction.take("secret\n");
    shown += redaction.finish();
    EXPECT_EQ(shown, filler + hidden + filler + hidden + "\n");
}

}  // namespace
