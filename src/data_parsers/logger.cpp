#include "data_parsers/logger.h"

#include <QRegularExpression>
#include <QtGlobal>

#include <cstdio>

Logger &logger()
{
    static Logger instance;
    return instance;
}

QString Logger::mask(const QString &text)
{
    static const QRegularExpression uuid(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"));
    static const QRegularExpression guidValue(
        QStringLiteral("(LicGUID[\"']?\\s*[=:]\\s*[\"']?)([^&\\s\"',;}]+)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression password(
        QStringLiteral("((?:pass(?:word)?|pwd|psw)[A-Za-z]*[\"']?\\s*[=:]\\s*[\"']?)([^&\\s\"',;}]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(uuid, QStringLiteral("********-****-****-****-************"));
    out.replace(guidValue, QStringLiteral("\\1***"));
    out.replace(password, QStringLiteral("\\1***"));
    return out;
}

QStringList Logger::wrap(const QString &text, int width)
{
    QStringList lines;
    for (const QString &line : text.split(u'\n')) {
        if (line.isEmpty()) {
            lines << line;
            continue;
        }
        for (qsizetype i = 0; i < line.size(); i += width)
            lines << line.mid(i, width);
    }
    return lines;
}

void Logger::write(Level level, const QString &message)
{
#ifdef LK_RELEASE_BUILD
    Q_UNUSED(level);
    Q_UNUSED(message);
#else
    const QString masked = mask(message);
    if (m_sink) {
        m_sink(level, masked);
        return;
    }
    const char *tag = level == Level::Info ? "INFO " : "ERROR";
    const QStringList lines = wrap(masked, 120 - 8);
    for (const QString &line : lines)
        std::fprintf(stderr, "│ %s %s\n", tag, line.toLocal8Bit().constData());
#endif
}
