#pragma once

#include <QChar>
#include <QString>

namespace tovana::answer_text {

// White space as an answer's producers mean it: what Qt counts as space, and
// the byte-order mark. The sentence splitter and the streamed sentences trim and
// cut on it alike.
inline bool isWs(QChar c)
{
    return c.isSpace() || c.unicode() == 0xFEFF;
}

inline QString trimmed(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isWs(s[b]))
        ++b;
    while (e > b && isWs(s[e - 1]))
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

inline QString trimmedLeft(const QString &s)
{
    qsizetype b = 0;
    while (b < s.size() && isWs(s[b]))
        ++b;
    return b == 0 ? s : s.mid(b);
}

inline QString trimmedRight(const QString &s)
{
    qsizetype e = s.size();
    while (e > 0 && isWs(s[e - 1]))
        --e;
    return e == s.size() ? s : s.left(e);
}

} // namespace tovana::answer_text
