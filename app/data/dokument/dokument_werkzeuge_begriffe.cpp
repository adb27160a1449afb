// Terms typed by the user: the list, their occurrences in a page text, and
// highlights over them.
#include "data/dokument/dokument_werkzeuge.h"
#include "plattform/zukunft_vorab.h"

#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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

namespace {

// Where terms stand from a place of the text on: the first match at or
// after `ab` (start and end), the longest of the terms that start there.
using Sucher = std::function<std::optional<std::pair<qsizetype, qsizetype>>(qsizetype ab)>;

bool wortZeichen(QChar c) { return c.isLetterOrNumber(); }

// One term too long for a pattern of its own, found as plain text.
Sucher woertlich(const QString& text, const QString& begriff, bool ganzeWoerter) {
    return [&text, begriff, ganzeWoerter](qsizetype ab) -> std::optional<std::pair<qsizetype, qsizetype>> {
        for (qsizetype i = text.indexOf(begriff, ab, Qt::CaseInsensitive); i >= 0;
             i = text.indexOf(begriff, i + 1, Qt::CaseInsensitive)) {
            const qsizetype ende = i + begriff.size();
            if (!ganzeWoerter || ((i == 0 || !wortZeichen(text[i - 1])) && (ende >= text.size() || !wortZeichen(text[ende]))))
                return std::pair{i, ende};
        }
        return std::nullopt;
    };
}

// The terms (longest first) as patterns, one alternation while the pattern
// engine takes it; a long list is halved until each part does, and a term
// too long on its own is searched as plain text.
void sucherBauen(const QString& text, const QStringList& begriffe, bool ganzeWoerter, QList<Sucher>& aus) {
    QStringList teile;
    for (const QString& b : begriffe)
        teile.append(QRegularExpression::escape(b));
    QString muster = teile.join(u'|');
    if (ganzeWoerter)
        muster = QStringLiteral("(?<![\\p{L}\\p{N}])(?:") + muster + QStringLiteral(")(?![\\p{L}\\p{N}])");
    auto re = std::make_shared<QRegularExpression>(
        muster, QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    if (re->isValid()) {
        aus.append([&text, re](qsizetype ab) -> std::optional<std::pair<qsizetype, qsizetype>> {
            const QRegularExpressionMatch m = re->match(text, ab);
            if (!m.hasMatch())
                return std::nullopt;
            return std::pair{m.capturedStart(), m.capturedEnd()};
        });
        return;
    }
    if (begriffe.size() == 1) {
        aus.append(woertlich(text, begriffe.first(), ganzeWoerter));
        return;
    }
    const qsizetype haelfte = begriffe.size() / 2;
    sucherBauen(text, begriffe.mid(0, haelfte), ganzeWoerter, aus);
    sucherBauen(text, begriffe.mid(haelfte), ganzeWoerter, aus);
}

}  // namespace

QList<TextSpanne> begriffeFinden(const QString& text, const QStringList& begriffe, bool ganzeWoerter) {
    // A term longer than the text is nowhere in it.
    QStringList sortiert;
    for (const QString& b : begriffe)
        if (!b.isEmpty() && b.size() <= text.size())
            sortiert.append(b);
    if (sortiert.isEmpty())
        return {};
    std::stable_sort(sortiert.begin(), sortiert.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QList<Sucher> sucher;
    sucherBauen(text, sortiert, ganzeWoerter, sucher);
    // As one alternation would: the leftmost match, of it the longest term
    // (of equal ones the earlier in the list), then on after its end.
    QList<std::optional<std::pair<qsizetype, qsizetype>>> naechste(sucher.size());
    for (qsizetype k = 0; k < sucher.size(); ++k)
        naechste[k] = sucher[k](0);
    QList<TextSpanne> aus;
    qsizetype ab = 0;
    while (aus.size() < schwaerzen_muster::maxTreffer) {
        qsizetype beste = -1;
        for (qsizetype k = 0; k < sucher.size(); ++k) {
            if (naechste[k] && naechste[k]->first < ab)
                naechste[k] = sucher[k](ab);
            if (!naechste[k])
                continue;
            if (beste < 0 || naechste[k]->first < naechste[beste]->first ||
                (naechste[k]->first == naechste[beste]->first && naechste[k]->second > naechste[beste]->second))
                beste = k;
        }
        if (beste < 0)
            break;
        const auto [start, ende] = *naechste[beste];
        aus.append({int(start), int(ende)});
        ab = std::max(ende, start + 1);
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
