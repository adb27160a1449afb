/*
 * Flattens the annotations of all pages into comment rows and measurement rows, and turns such
 * rows into CSV text or a paginated PDF table. The writers see only the rows, never the pages, so
 * filtering and wording are settled while the lists are built. The PDF is made in two passes: rows
 * are first wrapped and cut into sheets, then painted, because each footer names the total number
 * of sheets. Separately, typed link targets are checked and brought into their stored form, with
 * one shared test for foreign schemes.
 */
#include "data/kommentare/kommentar_export.h"

#include "data/kommentare/bericht_pdf.h"
#include "data/ton/ton.h"
#include "l10n/sprache.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QRegularExpression>
#include <QTimeZone>
#include <QFuture>
#include <array>
#include <cmath>

namespace velmor::kommentar_export {

namespace {

// No status gives an empty text, so its cell stays blank in the tables.
QString statusText(KommentarStatus s) { return s == KommentarStatus::keiner ? QString() : s.bezeichnung(); }

// The scale is shown as a whole number: 99.6 becomes " (1:100)". The leading blank separates it
// from the measured value in front.
QString massstabText(double massstab) {
    return QStringLiteral(" (1:%1)").arg(static_cast<qint64>(std::round(massstab)));
}

// Two decimals with a decimal comma, no thousands separators.
QString kommaZahl(double wert) { return QString::number(wert, 'f', 2).replace(u'.', u','); }

QString ganzZahl(double wert) { return QString::number(static_cast<qint64>(std::round(wert))); }

}  // namespace

// The names are looked up by the kind's index, so their order must match the order of the kinds.
// An entry too many does not compile, but a missing one does: the names behind it shift and the
// last slot is a null pointer.
QString artName(AnmerkungsArt art) {
    static const std::array<const char*, AnmerkungsArt::anzahl> namen{
        "Freihand",      "Linie",          "Pfeil",          "Rechteck",  "Ellipse", "Hervorheben",
        "Unterstreichen", "Durchstreichen", "Text",           "Notiz",     "Strecke", "Unterschrift",
        "Bild",          "Fläche",         "Umfang",         "Winkel",    "Linienzug", "Zählung",
        "Stempel",       "Wolke",          "Textkasten",     "Legende",   "Vieleck", "Text einfügen",
        "Text ersetzen", "Dateianhang",    "Ton",            "Link",      "Schwärzung (vorgemerkt)",
    };
    return sprache::tr(QString::fromUtf8(namen[art.index()]));
}

QString linkZielText(const QString& ziel) {
    // The prefix "seite:" is six characters long, so "seite:12" leaves "12" for the translated
    // text.
    if (ziel.startsWith(u"seite:"))
        return sprache::tr("Seite {0}", {ziel.mid(6)});
    return ziel;
}

QString tonInhalt(const Anmerkung& a) {
    QStringList teile;
    // Both parts are optional: without a file or a readable duration only the text remains, and
    // without text only the duration, so no stray separator appears.
    if (a.datei)
        if (const auto dauer = ton::wavDauer(*a.datei))
            teile << ton::dauerText(*dauer);
    if (!a.text.isEmpty())
        teile << a.text;
    return teile.join(QStringLiteral(" · "));
}

QString anmerkungsInhalt(const Anmerkung& a) {
    switch (a.art) {
    case AnmerkungsArt::text:
    case AnmerkungsArt::notiz:
    case AnmerkungsArt::textkasten:
    case AnmerkungsArt::legende:
    case AnmerkungsArt::anhang: return a.text;
    // The copy is needed because replace() changes the string in place; the line breaks of a stamp
    // become separators to keep the content on one line.
    case AnmerkungsArt::stempel: return QString(a.text).replace(u'\n', QStringLiteral(" · "));
    case AnmerkungsArt::einfuegen: return sprache::tr("Einfügen: {0}", {a.text});
    case AnmerkungsArt::ersetzen: return sprache::tr("Ersetzen durch: {0}", {a.text});
    case AnmerkungsArt::link: return linkZielText(a.text);
    case AnmerkungsArt::ton: return tonInhalt(a);
    case AnmerkungsArt::winkel:
    // Angles and counts do not depend on the drawing scale, so unlike the kinds below they are
    // shown without it.
    case AnmerkungsArt::zaehlen: return a.messText();
    case AnmerkungsArt::messung:
    case AnmerkungsArt::flaeche:
    case AnmerkungsArt::umfang:
    case AnmerkungsArt::polylinie: return a.messText() + massstabText(a.massstab);
    default: return {};
    }
}

QList<KommentarEintrag> kommentarListe(const QList<SeitenEintragPtr>& seiten) {
    QList<KommentarEintrag> liste;
    for (int i = 0; i < seiten.size(); ++i) {
        // Redaction marks are left out of the list. Page numbers count from 1, the loop from 0.
        for (const AnmerkungPtr& a : seiten[i]->anmerkungen)
            if (a->art != AnmerkungsArt::schwaerzung)
                liste.append({a->antworten, artName(a->art), a->autor, anmerkungsInhalt(*a), i + 1, statusText(a->status)});
        for (const FremdeAnmerkungPtr& f : seiten[i]->fremde)
            if (!f->entfernt)
                liste.append({f->alleAntworten(), f->typName(), f->autor, f->text, i + 1, statusText(f->status)});
    }
    return liste;
}

// Gives no value where the points do not suffice: two are needed for a polyline or a perimeter,
// three for an area or an angle. Such unfinished shapes therefore never reach the measurement
// list. A count is the number of its points, so five marks give 5.
std::optional<Messwert> _messwert(const Anmerkung& a) {
    const qsizetype n = a.punkte.size();
    switch (a.art) {
    case AnmerkungsArt::messung: return Messwert{a.messLaengeMeter(), QStringLiteral("m")};
    case AnmerkungsArt::polylinie:
        return n > 1 ? std::optional<Messwert>({a.polylinieMeter(), QStringLiteral("m")}) : std::nullopt;
    case AnmerkungsArt::umfang:
        return n >= 2 ? std::optional<Messwert>({a.umfangMeter(), QStringLiteral("m")}) : std::nullopt;
    case AnmerkungsArt::flaeche:
        return n > 2 ? std::optional<Messwert>({a.flaecheQm(), QStringLiteral("m²")}) : std::nullopt;
    case AnmerkungsArt::winkel:
        return n > 2 ? std::optional<Messwert>({a.winkelGrad(), QStringLiteral("°")}) : std::nullopt;
    case AnmerkungsArt::zaehlen: return Messwert{double(n), sprache::tr("Stk")};
    default: return std::nullopt;
    }
}

QList<MesswertEintrag> messwerteListe(const QList<SeitenEintragPtr>& seiten) {
    QList<MesswertEintrag> liste;
    for (int i = 0; i < seiten.size(); ++i)
        for (const AnmerkungPtr& a : seiten[i]->anmerkungen)
            if (const auto m = _messwert(*a)) {
                // An empty scale here becomes an empty cell in the CSV, as a ratio would mean
                // nothing for an angle or a count.
                const bool ohneMassstab = a->art == AnmerkungsArt::winkel || a->art == AnmerkungsArt::zaehlen;
                liste.append({artName(a->art), a->autor, a->text, m->einheit,
                              ohneMassstab ? std::nullopt : std::optional<double>(a->massstab), i + 1, m->wert});
            }
    return liste;
}

// Times are converted to the time zone of the running machine, so the same reply can show another
// time elsewhere.
QString _zeit(const QDateTime& zeit) { return zeit.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")); }

QString _antwortText(const Antwort& antwort) {
    // The blank belongs to the author, so a reply without one starts directly with the bracket.
    return (antwort.autor.isEmpty() ? QString() : antwort.autor + u' ') + u'(' + _zeit(antwort.zeit) +
           QStringLiteral("): ") + antwort.text;
}

// The apostrophe is added before the quotes are doubled and the outer ones set, so it ends up
// inside the field: =1+"a" becomes "'=1+""a""". Only the first character decides whether it is
// added.
QString _feld(const QString& text) {
    QString t = text;
    // A spreadsheet runs a cell that starts like this as a formula; the
    // apostrophe makes it plain text there.
    if (!t.isEmpty() && QStringView(u"=+-@\t\r").contains(t.front()))
        t.prepend(u'\'');
    return u'"' + t.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

namespace {

// One reply per line. The line breaks are harmless to the CSV because _feld() quotes the whole
// cell, and the PDF table breaks its lines at them.
QString antwortenText(const QList<Antwort>& antworten) {
    QStringList teile;
    for (const Antwort& a : antworten)
        teile << _antwortText(a);
    return teile.join(u'\n');
}

}  // namespace

QString kommentareAlsCsv(const QList<KommentarEintrag>& eintraege) {
    const QString ende = QStringLiteral("\r\n");
    // The header is translated as one string, so a translation has to keep the six columns and
    // their semicolons in the order written below.
    QString csv = QChar(0xFEFF) + sprache::tr("Seite;Art;Autor;Inhalt;Status;Antworten") + ende;
    for (const KommentarEintrag& e : eintraege)
        csv += QStringList{QString::number(e.seite), _feld(e.art), _feld(e.autor), _feld(e.inhalt), _feld(e.status),
                           _feld(antwortenText(e.antworten))}
                   .join(u';') +
               ende;
    return csv;
}

QString messwerteAlsCsv(const QList<MesswertEintrag>& eintraege) {
    const QString ende = QStringLiteral("\r\n");
    // Lengths, areas and angles get two decimals; the remaining unit is that of counted items,
    // whose values are whole.
    const auto dezimal = [](const QString& einheit) {
        return einheit == u"m" || einheit == u"m²" || einheit == u"°";
    };
    QString csv = QChar(0xFEFF) + sprache::tr("Seite;Art;Wert;Einheit;Maßstab;Bezeichnung;Autor") + ende;
    // A list instead of a map keeps the sums in the order in which the kinds first appear; the
    // linear search is cheap, as there are few pairs of kind and unit.
    QList<std::pair<std::pair<QString, QString>, double>> summen;
    for (const MesswertEintrag& e : eintraege) {
        csv += QStringList{QString::number(e.seite),
                           _feld(e.art),
                           dezimal(e.einheit) ? kommaZahl(e.wert) : ganzZahl(e.wert),
                           _feld(e.einheit),
                           e.massstab ? QStringLiteral("1:") + ganzZahl(*e.massstab) : QString(),
                           _feld(e.bezeichnung),
                           _feld(e.autor)}
                   .join(u';') +
               ende;
        // The angle's own row is already written at this point; only its share in the sums is
        // skipped.
        if (e.einheit == u"°")
            continue;
        const std::pair<QString, QString> schluessel{e.art, e.einheit};
        auto it = std::find_if(summen.begin(), summen.end(), [&](const auto& s) { return s.first == schluessel; });
        if (it == summen.end())
            summen.append({schluessel, e.wert});
        else
            it->second += e.wert;
    }
    // A list with angles alone, or with nothing, has no sums and so gets no empty line either.
    if (!summen.isEmpty()) {
        csv += ende;
        for (const auto& [schluessel, summe] : summen) {
            // Degrees cannot occur here, since angles were kept out of the sums. As the sums hold
            // unrounded values, two lengths of 1.004 print as 1,00 each but sum to 2,01.
            const bool komma = schluessel.second == u"m" || schluessel.second == u"m²";
            // Empty fields stand for page, scale, label and author, so that a sum line has the
            // same seven columns as the rows above it.
            csv += QStringList{QString(), _feld(sprache::tr("Summe {0}", {schluessel.first})),
                               komma ? kommaZahl(summe) : ganzZahl(summe), _feld(schluessel.second), QString(), QString(),
                               QString()}
                       .join(u';') +
                   ende;
        }
    }
    return csv;
}

// ---- the comment list as a PDF table ----

namespace {

constexpr double zellRand = 3;

// A row of the table, or the part of a long row that one sheet holds: the
// wrapped lines of each cell.
struct TabellenZeile {
    // One list per column. A cell may have fewer lines than the row's count; the rest of its
    // height stays blank.
    std::array<QStringList, 6> zeilen;
    qsizetype anzahl = 0;  // lines of the tallest cell
};

// The text cut into the lines it takes at that width, as the painter would
// wrap it: at word boundaries, else anywhere, and at every line break.
QStringList umbrochen(QString text, const QFont& schrift, QPaintDevice* geraet, double breite) {
    // QTextLayout does not break at a newline character, only at the Unicode line separator. The
    // replacement keeps the length, so positions in the layout remain positions in this text.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout satz(text, schrift, geraet);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    satz.setTextOption(option);
    satz.beginLayout();
    QStringList zeilen;
    for (QTextLine zeile = satz.createLine(); zeile.isValid(); zeile = satz.createLine()) {
        // The width must be set first: only then does the line know how many characters it holds,
        // and the next line starts behind them.
        zeile.setLineWidth(breite);
        QString stueck = text.mid(zeile.textStart(), zeile.textLength());
        // The separator counts as part of the line it ends and is cut off, because each line is
        // later drawn by itself.
        if (stueck.endsWith(QChar::LineSeparator))
            stueck.chop(1);
        zeilen.append(std::move(stueck));
    }
    satz.endLayout();
    return zeilen;
}

}  // namespace

QFuture<QByteArray> kommentareAlsPdf(const QList<KommentarEintrag>& eintraege, const QString& dokumentName) {
    BerichtPdf bericht(sprache::tr("Kommentare {0}", {dokumentName}));
    const QFont kopfSchrift = BerichtPdf::schrift(14, true), fussSchrift = BerichtPdf::schrift(8),
                zellSchrift = BerichtPdf::schrift(9), zellKopfSchrift = BerichtPdf::schrift(9, true);
    // The metrics are taken for the PDF device, not the screen, so that the heights planned here
    // match what is painted.
    const QFontMetricsF kopfMass(kopfSchrift, &bericht.geraet()), fussMass(fussSchrift, &bericht.geraet()),
        zellMass(zellSchrift, &bericht.geraet()), zellKopfMass(zellKopfSchrift, &bericht.geraet());
    // Page, kind, author, content, status, replies.
    static constexpr std::array<double, 6> anteile{0.06, 0.12, 0.13, 0.33, 0.1, 0.26};
    // The shares add up to 1, so the columns fill the inner width exactly. With 785.89 points the
    // page column gets 0.06 of it, about 47 points.
    std::array<double, 6> spalten{};
    for (size_t i = 0; i < spalten.size(); ++i)
        spalten[i] = anteile[i] * BerichtPdf::innenBreite;

    const auto zeileSetzen = [&](const std::array<QString, 6>& zellen, const QFont& schrift) {
        TabellenZeile z;
        for (size_t i = 0; i < zellen.size(); ++i) {
            // The padding applies on both sides, so the text may use the column width less twice
            // that amount; zeileMalen() insets it on the left accordingly.
            z.zeilen[i] = umbrochen(zellen[i], schrift, &bericht.geraet(), spalten[i] - 2 * zellRand);
            z.anzahl = std::max(z.anzahl, z.zeilen[i].size());
        }
        // Even a row without any line counts as one line high, otherwise the cutting loop below
        // would drop it.
        z.anzahl = std::max<qsizetype>(z.anzahl, 1);
        return z;
    };
    const double zeilenAbstand = zellMass.lineSpacing(), kopfAbstand = zellKopfMass.lineSpacing();
    const TabellenZeile kopfZeile = zeileSetzen({sprache::tr("Seite"), sprache::tr("Art"), sprache::tr("Autor"),
                                                 sprache::tr("Daten::Inhalt"), sprache::tr("Status"), sprache::tr("Antworten")},
                                                zellKopfSchrift);
    const double kopfZeilenHoehe = kopfZeile.anzahl * kopfAbstand + 2 * zellRand;
    const QString kopf = sprache::tr("Kommentare: {0} ({1})", {dokumentName, eintraege.size()});
    const double kopfHoehe = kopfMass.height() + 8;
    const double fussHoehe = fussMass.height() + 6;
    // The height between header and footer has to hold the table's head row as well, which is why
    // each sheet's used height starts with it.
    const double koerperHoehe = BerichtPdf::innenHoehe - kopfHoehe - fussHoehe;
    const auto hoehe = [&](const TabellenZeile& z) { return z.anzahl * zeilenAbstand + 2 * zellRand; };

    // The rows cut into sheets; the table's head row opens every sheet. A
    // row that a sheet cannot hold starts on the next one, and a row taller
    // than a whole sheet goes on over as many sheets as it needs, so that
    // no comment loses any of its text.
    const qsizetype zeilenJeBlatt =
        std::max<qsizetype>(1, qsizetype((koerperHoehe - kopfZeilenHoehe - 2 * zellRand) / zeilenAbstand));
    // Starting with one empty sheet makes an empty list still produce a page, and lets last() be
    // called at any time.
    QList<QList<TabellenZeile>> blaetter{{}};
    double belegt = kopfZeilenHoehe;
    for (const KommentarEintrag& e : eintraege) {
        const TabellenZeile z = zeileSetzen({QString::number(e.seite), e.art, e.autor, e.inhalt, e.status,
                                             antwortenText(e.antworten)},
                                            zellSchrift);
        // Only a row that fits on a fresh sheet is moved there whole. Say a sheet holds 40 lines
        // and 6 are free: a row of 10 moves on, while a row of 50 starts right here and is cut
        // into 6, 40 and 4. The check for an empty sheet prevents blank pages in front of a row.
        if (belegt + hoehe(z) > koerperHoehe && !blaetter.last().isEmpty() && z.anzahl <= zeilenJeBlatt) {
            blaetter.append(QList<TabellenZeile>());
            belegt = kopfZeilenHoehe;
        }
        for (qsizetype start = 0; start < z.anzahl;) {
            // The number of whole lines that fit into the remaining height, once the cell padding
            // is taken off.
            qsizetype passt = qsizetype((koerperHoehe - belegt - 2 * zellRand) / zeilenAbstand);
            if (passt < 1) {
                blaetter.append(QList<TabellenZeile>());
                belegt = kopfZeilenHoehe;
                // This is at least 1, so every round of the loop places a line and it ends even if
                // the body is too low for one.
                passt = zeilenJeBlatt;
            }
            TabellenZeile teil;
            teil.anzahl = std::min(passt, z.anzahl - start);
            // mid() beyond the end gives an empty list, so cells shorter than the row are simply
            // blank in its later parts.
            for (size_t i = 0; i < z.zeilen.size(); ++i)
                teil.zeilen[i] = z.zeilen[i].mid(start, teil.anzahl);
            start += teil.anzahl;
            belegt += hoehe(teil);
            blaetter.last().append(std::move(teil));
            // Lines left over mean this sheet is full, so the rest continues on a new one below
            // the head row.
            if (start < z.anzahl) {
                blaetter.append(QList<TabellenZeile>());
                belegt = kopfZeilenHoehe;
            }
        }
    }

    // Paints one row at y and returns its height, by which the caller moves on. For body rows this
    // is the same formula as in hoehe(), so the painted rows end where the cutting assumed.
    const auto zeileMalen = [&](QPainter& p, const TabellenZeile& z, double y, const QFont& schrift,
                                const QFontMetricsF& mass, bool kopfzeile) {
        double x = BerichtPdf::rand;
        const double abstand = mass.lineSpacing();
        const double h = z.anzahl * abstand + 2 * zellRand;
        if (kopfzeile)
            p.fillRect(QRectF(x, y, BerichtPdf::innenBreite, h), QColor(0xEE, 0xEE, 0xEE));
        p.setFont(schrift);
        for (size_t i = 0; i < z.zeilen.size(); ++i) {
            // drawText() at a point takes the baseline, hence the ascent on top of the padding.
            for (qsizetype k = 0; k < z.zeilen[i].size(); ++k)
                p.drawText(QPointF(x + zellRand, y + zellRand + k * abstand + mass.ascent()), z.zeilen[i][k]);
            x += spalten[i];
        }
        p.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 0.5));
        p.drawLine(QPointF(BerichtPdf::rand, y + h), QPointF(BerichtPdf::rand + BerichtPdf::innenBreite, y + h));
        // Text is drawn with the pen too; without going back to black the next row would come out
        // in the grey of the rule.
        p.setPen(Qt::black);
        return h;
    };

    const int anzahl = int(blaetter.size());
    for (int s = 0; s < anzahl; ++s) {
        QPainter& p = bericht.neueSeite();
        // neueSeite() resets transform and clipping but neither pen nor font, so both are set
        // again on every sheet.
        p.setPen(Qt::black);
        p.setFont(kopfSchrift);
        p.drawText(QRectF(BerichtPdf::rand, BerichtPdf::rand, BerichtPdf::innenBreite, kopfMass.height()),
                   Qt::AlignLeft | Qt::AlignTop, kopf);
        p.setFont(fussSchrift);
        p.drawText(QRectF(BerichtPdf::rand, BerichtPdf::hoehe - BerichtPdf::rand - fussMass.height(),
                          BerichtPdf::innenBreite, fussMass.height()),
                   Qt::AlignRight | Qt::AlignBottom, sprache::tr("Seite {0} von {1}", {s + 1, anzahl}));
        double y = BerichtPdf::rand + kopfHoehe;
        // Without rows the single sheet shows header, footer and this note, but no head row.
        if (eintraege.isEmpty()) {
            p.setFont(zellSchrift);
            p.drawText(QPointF(BerichtPdf::rand, y + zellMass.ascent()), sprache::tr("Keine Kommentare."));
            continue;
        }
        y += zeileMalen(p, kopfZeile, y, zellKopfSchrift, zellKopfMass, true);
        for (const TabellenZeile& z : blaetter[s])
            y += zeileMalen(p, z, y, zellSchrift, zellMass, false);
    }
    // All work is done by now, in the caller's thread; the future is returned already finished.
    return QtFuture::makeReadyFuture(bericht.fertig());
}

namespace {

// A scheme of its own in front ("file:", "javascript:", "ftp://"): a colon
// after a name of scheme characters, not followed by a digit (so a host
// with a port, "localhost:8080", is an address without one).
bool fremdesSchema(const QString& t) {
    static const QRegularExpression schema(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?!\\d)"));
    static const QRegularExpression erlaubt(QStringLiteral("^(https?|mailto):"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A scheme is foreign if the text has one and it is not among the permitted ones, whose upper
    // or lower case does not matter.
    return schema.match(t).hasMatch() && !erlaubt.match(t).hasMatch();
}

}  // namespace

std::optional<QString> linkZielFehler(const QString& eingabe, std::optional<int> seitenzahl) {
    const QString t = eingabe.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // This is asked before linkZielAus(), which answers blank input and a foreign scheme alike
    // with nothing and so could not give the reason.
    if (fremdesSchema(t))
        return sprache::tr("Nur Links mit http, https oder mailto");
    const std::optional<QString> ziel = linkZielAus(t);
    // Page numbers are checked only if the caller passes the page count. With 12 pages, "015" is
    // read as page 15 and refused, and so is "0".
    if (seitenzahl && ziel && ziel->startsWith(QLatin1String("seite:"))) {
        const int seite = ziel->mid(6).toInt();
        if (seite < 1 || seite > *seitenzahl)
            return sprache::tr("Seite {0} gibt es nicht", {seite});
    }
    return std::nullopt;
}

std::optional<QString> linkZielAus(const QString& eingabe) {
    const QString t = eingabe.trimmed();
    if (t.isEmpty() || fremdesSchema(t))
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
    // A host with a port also ends here, because fremdesSchema() does not take its name for a
    // scheme.
    return QStringLiteral("https://") + t;
}

}  // namespace velmor::kommentar_export
