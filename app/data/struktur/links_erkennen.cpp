// Web and e-mail addresses found in page text and linked.
#include "data/struktur/links_erkennen.h"

#include "plattform/ansicht_engine.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_vorab.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmor::links_erkennen {

namespace {

// Word characters are the ASCII ones only: without Unicode properties PCRE
// keeps \w and \s to ASCII, as the address rules mean them. The part
// before an at sign is at most 64 characters, as a mail address's is:
// unbounded, every plus sign of a long run without an at sign would start
// a scan to the run's end, and a page of "a+a+a+…" would take the square
// of its length.
const QRegularExpression& adresse() {
    static const QRegularExpression muster(
        QStringLiteral("(?<![\\w@/.-])(?:(?:https?://|www\\.)[^\\s<>\"()\\[\\]{}]+|"
                       "[\\w.+-]{1,64}+@[\\w-]+(?:\\.[\\w-]+)*\\.[A-Za-z]{2,})"),
        QRegularExpression::CaseInsensitiveOption);
    return muster;
}

PdfRechteck normalisiert(const PdfRechteck& r) {
    return {std::min(r.links, r.rechts), std::min(r.unten, r.oben), std::max(r.links, r.rechts),
            std::max(r.unten, r.oben)};
}

AnmerkungPtr linkUeber(const PdfRechteck& r, const QString& ziel) {
    return Anmerkung::neu({.art = AnmerkungsArt::link,
                           .punkte = {{r.links - 0.5, r.oben + 0.5}, {r.rechts + 0.5, r.unten - 0.5}},
                           .farbe = 0xFFD32F2F,
                           .breite = 2,
                           .text = ziel});
}

}  // namespace

QString _zuschneiden(const QString& treffer) {
    static const QString satzzeichen = QStringLiteral(".,;:!?'\"");
    qsizetype n = treffer.size();
    while (n > 0 && satzzeichen.contains(treffer[n - 1]))
        --n;
    return treffer.left(n);
}

QList<GefundeneAdresse> webadressenFinden(const QString& text) {
    QList<GefundeneAdresse> gefunden;
    for (auto it = adresse().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString a = _zuschneiden(m.captured(0));
        if (a.size() < mindestLaenge)
            continue;
        QString ziel;
        if (a.contains(u'@') && !a.contains(u'/'))
            ziel = QStringLiteral("mailto:") + a;
        else if (a.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
            ziel = QStringLiteral("https://") + a;
        else
            ziel = a;
        const int start = int(m.capturedStart(0));
        gefunden.append({{start, start + int(a.size())}, ziel});
    }
    return gefunden;
}

QList<AnmerkungPtr> _seiteVerlinken(const QString& text, const QList<PdfRechteck>& boxen,
                                    const QList<PdfRechteck>& bedeckt) {
    QList<AnmerkungPtr> neu;
    if (text.isEmpty())
        return neu;
    QList<PdfRechteck> normal;
    normal.reserve(boxen.size());
    for (const PdfRechteck& b : boxen)
        normal.append(normalisiert(b));
    for (const GefundeneAdresse& a : webadressenFinden(text)) {
        const QList<PdfRechteck> zeilen = schwaerzen_muster::bereichRechtecke(text, normal, a.bereich);
        if (zeilen.isEmpty())
            continue;
        const bool schonVerlinkt = std::any_of(zeilen.begin(), zeilen.end(), [&](const PdfRechteck& z) {
            return std::any_of(bedeckt.begin(), bedeckt.end(), [&](const PdfRechteck& b) { return z.schneidet(b); });
        });
        if (schonVerlinkt)
            continue;
        for (const PdfRechteck& z : zeilen)
            neu.append(linkUeber(z, a.ziel));
    }
    return neu;
}

QFuture<QMap<int, QList<AnmerkungPtr>>> webadressenVerlinken(const QList<MusterSeite>& seiten,
                                                            const QMap<int, QList<PdfRechteck>>& vorhanden) {
    // Text and links of every page in one engine job, one page after the
    // other; the search itself runs on the caller's side of the future.
    struct Gelesen {
        QString text;
        QList<PdfRechteck> boxen;
        QList<PdfRechteck> links;
    };
    QFuture<QList<Gelesen>> gelesen = EngineArbeiter::instanz().ausfuehren([seiten] {
        QList<Gelesen> aus;
        for (const MusterSeite& s : seiten) {
            Gelesen g;
            try {
                FPDF_DOCUMENT d = EngineArbeiter::dokument(s.handle);
                const SeitenZeichen z = ansicht_engine::seitenText(d, s.index);
                g.text = z.text;
                g.boxen = z.zeichenBoxen;
                if (!g.text.isEmpty())
                    for (const PdfLink& l : ansicht_engine::seitenLinks(d, s.index))
                        if (!l.webAdresse)
                            for (const PdfRechteck& r : l.rechtecke)
                                g.links.append(normalisiert(r));
            } catch (const ZustandsFehler&) {
                g = {};
            }
            aus.append(g);
        }
        return aus;
    });
    // Continued on the pool through the window's thread: then() on the
    // engine's future could meet the moment the job finishes and run twice.
    return zukunft::danachImPool(gelesen, [vorhanden](const QList<Gelesen>& seitenGelesen) {
        QMap<int, QList<AnmerkungPtr>> ergebnis;
        for (int i = 0; i < seitenGelesen.size(); ++i) {
            const Gelesen& g = seitenGelesen[i];
            const QList<AnmerkungPtr> neu = _seiteVerlinken(g.text, g.boxen, vorhanden.value(i) + g.links);
            if (!neu.isEmpty())
                ergebnis.insert(i, neu);
        }
        return ergebnis;
    });
}

}  // namespace velmor::links_erkennen
