#include "data/umwandlung/export.h"

#include <QRegularExpression>

namespace velmor::export_ {

QString sichererDateiname(const QString& name) {
    QString s;
    s.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool verboten = u < 0x20 || u == 0x7F || QStringView(u"\\/:*?\"<>|").contains(c);
        s += verboten ? QChar(u'_') : c;
    }
    static const QRegularExpression weiss(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    s = s.replace(weiss, QStringLiteral(" ")).trimmed();

    QString stamm = s;
    QString endung;
    const qsizetype p = s.lastIndexOf(u'.');
    if (p >= 1 && s.size() - p <= 8) {
        stamm = s.left(p);
        endung = s.mid(p);
    }
    if (stamm.size() > 80)
        stamm.truncate(80);
    static const QRegularExpression schluss(QStringLiteral("[. ]+$"));
    stamm = stamm.remove(schluss).trimmed();
    endung = endung.remove(schluss);
    if (stamm.isEmpty())
        stamm = QStringLiteral("Teil");
    static const QRegularExpression geraet(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (geraet.match(stamm).hasMatch())
        stamm.prepend(u'_');
    return stamm + endung;
}

}  // namespace velmor::export_
