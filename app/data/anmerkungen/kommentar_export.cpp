#include "data/anmerkungen/kommentar_export.h"

#include <QRegularExpression>

namespace velmor::kommentar_export {

std::optional<QString> linkZielAus(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    static const QRegularExpression ziffern(QStringLiteral("^[0-9]{1,5}$"));
    if (ziffern.match(t).hasMatch())
        return QStringLiteral("seite:") + t;
    static const QRegularExpression schema(QStringLiteral("^(https?|mailto):"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (schema.match(t).hasMatch())
        return t;
    // A local part, the at sign, a domain whose last label has at least two
    // letters; no white space anywhere.
    static const QRegularExpression adresse(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[A-Za-z]{2,}$"));
    if (adresse.match(t).hasMatch())
        return QStringLiteral("mailto:") + t;
    return QStringLiteral("https://") + t;
}

}  // namespace velmor::kommentar_export
