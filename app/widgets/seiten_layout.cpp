/*
 * Turns page sizes into one rectangle per page and a total area. The single column is placed in
 * one pass. The two-up arrangements first group the pages into rows, then derive one gutter from
 * the widest left and right pages, and place pages only after that, since each x depends on the
 * gutter. layoutFunktion wraps the calculation for the viewer.
 */
#include "widgets/seiten_layout.h"

#include <algorithm>

namespace velmor::seiten_layout {

const QList<SeitenLayout>& alle() {
    static const QList<SeitenLayout> liste = {SeitenLayout::einzeln, SeitenLayout::doppelt,
                                              SeitenLayout::doppeltDeckblatt};
    return liste;
}

QString name(SeitenLayout layout) {
    switch (layout) {
    case SeitenLayout::einzeln:
        return QStringLiteral("einzeln");
    case SeitenLayout::doppelt:
        return QStringLiteral("doppelt");
    case SeitenLayout::doppeltDeckblatt:
        return QStringLiteral("doppeltDeckblatt");
    }
    // Reached only with a value outside the enum; the caller then gets a null string.
    return {};
}

QString beschriftung(SeitenLayout layout) {
    switch (layout) {
    case SeitenLayout::einzeln:
        return QStringLiteral("Einzelne Seiten");
    case SeitenLayout::doppelt:
        return QStringLiteral("Zwei Seiten nebeneinander");
    case SeitenLayout::doppeltDeckblatt:
        return QStringLiteral("Zwei Seiten mit Deckblatt");
    }
    return {};
}

SeitenAnordnung seitenAnordnen(const QList<QSizeF>& seiten, SeitenLayout layout) {
    SeitenAnordnung a;
    a.rechtecke.reserve(seiten.size());
    if (layout == SeitenLayout::einzeln) {
        double breitest = 0;
        for (const QSizeF& s : seiten)
            breitest = std::max(breitest, s.width());
        double y = rand;
        for (const QSizeF& s : seiten) {
            // Centres the page in the column: with a widest page of 100 the area is 116 wide, so a
            // page 60 wide starts at 28.
            a.rechtecke << QRectF((breitest + 2 * rand - s.width()) / 2, y, s.width(), s.height());
            y += s.height() + rand;
        }
        a.groesse = QSizeF(breitest + 2 * rand, y);
        return a;
    }

    // Rows of one or two pages; `rechts` marks a row of one page that
    // stands right of the gutter (the cover).
    struct Reihe {
        int erste = 0;
        int anzahl = 1;
        bool rechts = false;
    };
    QList<Reihe> reihen;
    int i = 0;
    if (layout == SeitenLayout::doppeltDeckblatt && !seiten.isEmpty()) {
        reihen << Reihe{0, 1, true};
        i = 1;
    }
    // Five pages give the rows 0–1, 2–3 and 4 alone on the left; with a cover they give 0, 1–2 and
    // 3–4.
    for (; i < seiten.size(); i += 2)
        reihen << Reihe{i, i + 1 < seiten.size() ? 2 : 1, false};

    double links = 0, rechts = 0;
    for (const Reihe& r : reihen) {
        if (r.rechts) {
            rechts = std::max(rechts, seiten[r.erste].width());
            continue;
        }
        links = std::max(links, seiten[r.erste].width());
        if (r.anzahl == 2)
            rechts = std::max(rechts, seiten[r.erste + 1].width());
    }
    // The gutter's centre line. With a widest left page of 100 it is 112, so left pages end at 108
    // and right pages start at 116.
    const double mitte = rand + links + rand / 2;
    a.rechtecke.resize(seiten.size());
    double y = rand;
    for (const Reihe& r : reihen) {
        double hoehe = 0;
        for (int k = 0; k < r.anzahl; ++k)
            hoehe = std::max(hoehe, seiten[r.erste + k].height());
        for (int k = 0; k < r.anzahl; ++k) {
            const QSizeF& s = seiten[r.erste + k];
            const bool rechtsSeite = r.rechts || k == 1;
            const double x = rechtsSeite ? mitte + rand / 2 : mitte - rand / 2 - s.width();
            // The lower page of a pair is centred on the row's height.
            a.rechtecke[r.erste + k] = QRectF(x, y + (hoehe - s.height()) / 2, s.width(), s.height());
        }
        y += hoehe + rand;
    }
    // Three margins: left, gutter and right. y already holds the one at the bottom.
    a.groesse = QSizeF(links + rechts + 3 * rand, y);
    return a;
}

SeitenLayoutFunktion layoutFunktion(SeitenLayout layout) {
    if (layout == SeitenLayout::einzeln)
        return {};
    // The layout is captured by value, so the function may outlive this call.
    return [layout](const QList<AnsichtSeite>& seiten) {
        QList<QSizeF> groessen;
        groessen.reserve(seiten.size());
        for (const AnsichtSeite& s : seiten)
            groessen << QSizeF(s.breite, s.hoehe);
        return seitenAnordnen(groessen, layout);
    };
}

}  // namespace velmor::seiten_layout
