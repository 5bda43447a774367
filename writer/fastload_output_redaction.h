#pragma once
// FastLoad repeats what it reads: with the password written into CreateTable
// (or anywhere else in the script), its echo of a statement and its error
// lines about one hold the password. Everything the writer logs or shows of
// FastLoad's output goes through here first. Used by the output reader's
// thread alone; plain byte search, no regular expression.
#include <QByteArray>
#include <QString>
#include <vector>

class FastLoadOutputRedaction {
public:
    // What stands where the password was.
    static constexpr const char* mask = "********";

    // `secret`: hidden as written (in UTF-8, FastLoad's output character
    // set) and as a quoted text writes it, with its ' or " doubled. An
    // empty secret hides nothing.
    explicit FastLoadOutputRedaction(const QString& secret);
    // The copies of the password are wiped.
    ~FastLoadOutputRedaction();
    FastLoadOutputRedaction(const FastLoadOutputRedaction&) = delete;
    FastLoadOutputRedaction& operator=(const FastLoadOutputRedaction&) = delete;

    // Output as it comes, in pieces of any size: the complete lines so far,
    // the password hidden. The start of a line is kept until its end comes
    // (of a very long line, all but what could be the start of a password).
    QByteArray take(const QByteArray& chunk);
    // What is left once the output has ended.
    QByteArray finish();

private:
    void hideIn(QByteArray& text) const;

    std::vector<QByteArray> forms;  // longest first
    qsizetype longest = 0;
    QByteArray partial;
};
