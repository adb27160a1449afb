// Terms typed by the user: the list, their occurrences in a page text, and
// highlights over them.
#include "data/dokument/dokument_werkzeuge.h"
#include "plattform/zukunft_vorab.h"

#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent>
#include <algorithm>

namespace velmor::dokument_werkzeuge {

QStringList begriffeAus(const QString& text) {
    static const QRegularExpression trenner(QStringLiteral("[\\n\\r;,\\t]+"));
    QStringList aus;
    QSet<QString> gesehen;
    for (const QString& teil : text.split(trenner)) {
        const QString t = teil.trimmed();
        if (t.isEmpty() || gesehen.contains(t.toLower()))
            continue;
        gesehen.insert(t.toLower());
        aus.append(t);
    }
    return aus;
}

QList<TextSpanne> begriffeFinden(const QString& text, const QStringList& begriffe, bool ganzeWoerter) {
    if (begriffe.isEmpty())
        return {};
    QStringList sortiert = begriffe;
    std::stable_sort(sortiert.begin(), sortiert.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QStringList teile;
    for (const QString& b : std::as_const(sortiert))
        if (!b.isEmpty())
            teile.append(QRegularExpression::escape(b));
    if (teile.isEmpty())
        return {};
    QString muster = teile.join(u'|');
    if (ganzeWoerter)
        muster = QStringLiteral("(?<![\\p{L}\\p{N}])(?:") + muster + QStringLiteral(")(?![\\p{L}\\p{N}])");
    const QRegularExpression re(muster, QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::UseUnicodePropertiesOption);
    QList<TextSpanne> aus;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext() && aus.size() < schwaerzen_muster::maxTreffer) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() > 0)
            aus.append({int(m.capturedStart()), int(m.capturedEnd())});
    }
    return aus;
}

QFuture<QMap<int, QList<AnmerkungPtr>>> begriffeHervorheben(const QList<MusterSeite>& seiten,
                                                            const QStringList& begriffe, const QString& autor,
                                                            quint32 farbe, bool ganzeWoerter) {
    // Like the pattern search: the engine's texts reach the pool through the
    // window's thread.
    return zukunft::danachImPool(
        schwaerzen_muster::seitenTexteLesen(seiten),
        [begriffe, autor, farbe, ganzeWoerter](const QList<std::pair<QString, QList<PdfRechteck>>>& texte) {
            QMap<int, QList<AnmerkungPtr>> aus;
            for (int i = 0; i < texte.size(); ++i) {
                const auto& [text, boxen] = texte[i];
                if (text.isEmpty())
                    continue;
                for (const TextSpanne& s : begriffeFinden(text, begriffe, ganzeWoerter)) {
                    const QList<PdfRechteck> zeilen = schwaerzen_muster::bereichRechtecke(text, boxen, s);
                    if (zeilen.isEmpty())
                        continue;
                    QList<PdfPunkt> punkte;
                    for (const PdfRechteck& r : zeilen)
                        punkte << PdfPunkt{r.links, r.oben} << PdfPunkt{r.rechts, r.unten};
                    aus[i].append(Anmerkung::neu({.art = AnmerkungsArt::hervorheben,
                                                  .autor = autor,
                                                  .punkte = punkte,
                                                  .farbe = farbe,
                                                  .breite = 2,
                                                  .text = text.mid(s.start, s.ende - s.start)}));
                }
            }
            return aus;
        });
}

}  // namespace velmor::dokument_werkzeuge
