#include "writer/fastload_output_redaction.h"

#include <algorithm>

#include "writer/wipe.h"

namespace {

// A line longer than this is let out in parts, so that output without line
// ends cannot grow without bound.
constexpr qsizetype longLine = 64 * 1024;

QByteArray doubled(const QByteArray& text, char quote) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        out += c;
        if (c == quote) out += c;
    }
    return out;
}

}  // namespace

FastLoadOutputRedaction::FastLoadOutputRedaction(const QString& secret) {
    if (secret.isEmpty()) return;
    const QByteArray written = secret.toUtf8();
    for (const QByteArray& form : {written, doubled(written, '\''), doubled(written, '"')}) {
        // A copy of its own: the wipe below reaches every sharer of `written`.
        if (std::find(forms.begin(), forms.end(), form) == forms.end())
            forms.emplace_back(form.constData(), form.size());
        if (form.constData() != written.constData()) wipeShared(form);
    }
    wipeShared(written);
    // The longest first: a doubled form holds the form as written only where
    // the password has no quote, and then they are the same.
    std::sort(forms.begin(), forms.end(),
              [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
    longest = forms.front().size();
}

FastLoadOutputRedaction::~FastLoadOutputRedaction() {
    for (const QByteArray& form : forms) wipeShared(form);
    wipeShared(partial);
}

void FastLoadOutputRedaction::hideIn(QByteArray& text) const {
    for (const QByteArray& form : forms) {
        qsizetype from = 0;
        qsizetype at;
        while ((at = text.indexOf(form, from)) >= 0) {
            text.replace(at, form.size(), mask);
            from = at + qstrlen(mask);
        }
    }
}

QByteArray FastLoadOutputRedaction::take(const QByteArray& chunk) {
    partial += chunk;
    const qsizetype end = partial.lastIndexOf('\n') + 1;
    QByteArray lines;
    if (end > 0) {
        lines = partial.left(end);
        partial.remove(0, end);
    } else if (partial.size() > longLine && longest > 0) {
        // Hidden where it is whole; what could be the start of a password
        // that the next piece completes stays behind.
        hideIn(partial);
        const qsizetype keep = std::min(partial.size(), longest - 1);
        lines = partial.left(partial.size() - keep);
        partial.remove(0, partial.size() - keep);
        return lines;
    } else if (partial.size() > longLine) {
        lines.swap(partial);
    }
    hideIn(lines);
    return lines;
}

QByteArray FastLoadOutputRedaction::finish() {
    QByteArray rest;
    rest.swap(partial);
    hideIn(rest);
    return rest;
}
