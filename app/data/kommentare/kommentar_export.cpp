#include "data/kommentare/kommentar_export.h"

#include <QRegularExpression>

namespace velmor::kommentar_export {

std::optional<QString> linkZielAus(const QString& eingabe) {
    const QString t = eingabe.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // \d in PCRE2 without UCP is ASCII only, so Arabic-Indic digits are no
    // page number (toInt would not read them either).
    static const QRegularExpression seite(QStringLiteral("^\\d{1,5}$"));
    static const QRegularExpression schema(QStringLiteral("^(https?|mailto):"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression post(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[A-Za-z]{2,}$"));
    if (seite.match(t).hasMatch())
        return QStringLiteral("seite:") + QString::number(t.toInt());
    if (schema.match(t).hasMatch())
        return t;
    if (post.match(t).hasMatch())
        return QStringLiteral("mailto:") + t;
    return QStringLiteral("https://") + t;
}

}  // namespace velmor::kommentar_export
