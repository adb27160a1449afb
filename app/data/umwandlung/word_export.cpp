/*
 * Turns the text and pictures of a PDF's pages into a .docx package in memory. For each page
 * wordAblauf asks the engine for positioned lines and groups them with absaetzeBilden; a page
 * without lines is rendered, coded as JPEG and given the paragraphs of its plain text instead. The
 * collected SeitenInhalt list then goes to docxErzeugen on a pool thread, which writes the XML
 * parts and zips them. Picture numbers tie three places together there: the drawing, its
 * relationship and the media file must use the same one.
 */
#include "data/umwandlung/word_export.h"

#include "data/umwandlung/office_paket.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_ablauf.h"

#include <QRegularExpression>
#include <QXmlStreamWriter>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <exception>

namespace velmor::word_export {

namespace {

using office_paket::naechste;

const QString nsW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

// A picture page holds at most about 20 million pixels: 150 dpi unless the
// page is too large for that.
QSize bildGroesse(double w, double h) {
    // Page sizes count 72 units to the inch, so a page of 595 by 842 becomes about 1240 by 1754
    // pixels.
    double c = 150.0 / 72.0;
    if ((w * c) * (h * c) > 20'000'000.0)
        c = std::sqrt(20'000'000.0 / (w * h));
    // The square root scales both sides alike: 3000 by 3000 would give 6250 by 6250, about 39
    // million pixels, and is brought down to about 4472 by 4472. The clamp then works on each side
    // alone, so a very long, narrow page may lose its proportions, and a side of zero still yields
    // one pixel.
    return {int(std::clamp<qint64>(naechste(w * c), 1, 32767)), int(std::clamp<qint64>(naechste(h * c), 1, 32767))};
}

// The plain text of a page split at empty lines, each paragraph's lines
// joined by single spaces.
QList<Absatz> textAbsaetze(const QString& text) {
    // \s also takes line breaks, so several empty lines in a row, or lines holding only blanks,
    // act as one separator. "A\nB\n \nC" gives the two paragraphs "A B" and "C".
    static const QRegularExpression leerzeile(QStringLiteral("\\n\\s*\\n"));
    static const QRegularExpression umbruch(QStringLiteral("\\s*\\n\\s*"));
    QList<Absatz> absaetze;
    for (const QString& stueck : text.split(leerzeile)) {
        // Blank pieces come from breaks at the start or end of the text; skipping them keeps the
        // rule that an Absatz is never empty.
        if (stueck.trimmed().isEmpty())
            continue;
        absaetze.append({QString(stueck).replace(umbruch, QStringLiteral(" ")).trimmed(), false});
    }
    return absaetze;
}

// The parameters are taken by value because the coroutine outlives the call that starts it: a
// reference could dangle after the first co_await. Pages are handled strictly one after another,
// so the order of `seiten` is the page order and only one rendered page is waited for at a time.
zukunft::Ablauf<QByteArray> wordAblauf(EngineDokumentInfo info, QString titel, std::function<void(int, int)> fortschritt) {
    QByteArray ergebnis;
    QList<SeitenInhalt> seiten;
    const int n = info.seitenzahl;
    for (int i = 0; i < n; ++i) {
        if (fortschritt)
            fortschritt(i + 1, n);
        QFuture<QList<TextZeile>> zeilenF = office_paket::textZeilen(info.handle, i);
        const QList<TextZeile> zeilen = co_await zukunft::warten(zeilenF);
        SeitenInhalt seite;
        if (!zeilen.isEmpty()) {
            seite.absaetze = absaetzeBilden(zeilen);
        } else {
            QFuture<office_paket::SeitenBild> bildF = office_paket::seiteRendern(info.handle, i, bildGroesse);
            office_paket::SeitenBild s = co_await zukunft::warten(bildF);
            // The size must be read before the next statement, which moves the picture into the
            // coding task.
            const int bw = s.bild.width(), bh = s.bild.height();
            QFuture<QByteArray> jpegF =
                QtConcurrent::run([bild = std::move(s.bild)] { return office_paket::jpegKodieren(bild, 82); });
            seite.bild = co_await zukunft::warten(jpegF);
            // When coding yields nothing, the size stays 0 and docxErzeugen leaves the picture
            // out, while the text below is still exported.
            if (!seite.bild.isEmpty()) {
                seite.bildBreite = bw;
                seite.bildHoehe = bh;
            }
            // A page without positioned lines may still have plain text; its paragraphs follow the
            // picture and are never headings.
            QFuture<QString> textF = office_paket::seitenText(info.handle, i);
            seite.absaetze = textAbsaetze(co_await zukunft::warten(textF));
        }
        seiten.append(std::move(seite));
    }
    // Building and zipping the whole package runs on the thread pool. `seiten` is moved into the
    // task, so it must not be used here afterwards.
    QFuture<QByteArray> paketF =
        QtConcurrent::run([seiten = std::move(seiten), titel] { return docxErzeugen(seiten, titel); });
    ergebnis = co_await zukunft::warten(paketF);
    co_return ergebnis;
}

// Writes one childless element. The attributes have to follow writeEmptyElement directly, since
// the writer accepts them only until the next content. Names are written as given, prefix
// included, so each prefix must be declared on the root element of the part.
void element(QXmlStreamWriter& w, const QString& name, const QList<QPair<QString, QString>>& attribute) {
    w.writeEmptyElement(name);
    for (const auto& [k, v] : attribute)
        w.writeAttribute(k, v);
}

// One paragraph holding an inline picture. `nummer` selects the relationship rIdBild<nummer>,
// which docxErzeugen must add to the document's relationships, while `seite` only appears in the
// drawing's name. `cx` and `cy` are in EMU, 360,000 to the centimetre, and are written twice, as
// the space kept in the text and as the size of the picture itself; both have to agree.
void bildAbsatz(QXmlStreamWriter& w, int nummer, int seite, qint64 cx, qint64 cy) {
    const QString n = QString::number(nummer), sx = QString::number(cx), sy = QString::number(cy);
    w.writeStartElement(QStringLiteral("w:p"));
    w.writeStartElement(QStringLiteral("w:r"));
    w.writeStartElement(QStringLiteral("w:drawing"));
    w.writeStartElement(QStringLiteral("wp:inline"));
    element(w, QStringLiteral("wp:extent"), {{"cx", sx}, {"cy", sy}});
    element(w, QStringLiteral("wp:docPr"), {{"id", n}, {"name", QStringLiteral("Seite %1").arg(seite)}});
    w.writeStartElement(QStringLiteral("a:graphic"));
    w.writeStartElement(QStringLiteral("a:graphicData"));
    w.writeAttribute(QStringLiteral("uri"), QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture"));
    w.writeStartElement(QStringLiteral("pic:pic"));
    w.writeStartElement(QStringLiteral("pic:nvPicPr"));
    element(w, QStringLiteral("pic:cNvPr"), {{"id", n}, {"name", QStringLiteral("bild%1.jpg").arg(nummer)}});
    element(w, QStringLiteral("pic:cNvPicPr"), {});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("pic:blipFill"));
    element(w, QStringLiteral("a:blip"), {{"r:embed", QStringLiteral("rIdBild%1").arg(nummer)}});
    w.writeStartElement(QStringLiteral("a:stretch"));
    element(w, QStringLiteral("a:fillRect"), {});
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("pic:spPr"));
    w.writeStartElement(QStringLiteral("a:xfrm"));
    element(w, QStringLiteral("a:off"), {{"x", "0"}, {"y", "0"}});
    element(w, QStringLiteral("a:ext"), {{"cx", sx}, {"cy", sy}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("a:prstGeom"));
    w.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
    element(w, QStringLiteral("a:avLst"), {});
    w.writeEndElement();
    w.writeEndElement();  // pic:spPr
    w.writeEndElement();  // pic:pic
    w.writeEndElement();  // a:graphicData
    w.writeEndElement();  // a:graphic
    w.writeEndElement();  // wp:inline
    w.writeEndElement();  // w:drawing
    w.writeEndElement();  // w:r
    w.writeEndElement();  // w:p
}

// The styles part: the defaults for all text, the paragraph style Normal and the heading style
// based on it. The id Heading1 is what docxErzeugen names in w:pStyle; renaming it in one place
// alone would turn headings into normal text. The order of the child elements follows the schema
// and should be kept.
QByteArray stile() {
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    office_paket::teilBeginnen(w);
    w.writeStartElement(QStringLiteral("w:styles"));
    w.writeAttribute(QStringLiteral("xmlns:w"), nsW);
    w.writeStartElement(QStringLiteral("w:docDefaults"));
    w.writeStartElement(QStringLiteral("w:rPrDefault"));
    w.writeStartElement(QStringLiteral("w:rPr"));
    element(w, QStringLiteral("w:rFonts"), {{"w:ascii", "Calibri"}, {"w:hAnsi", "Calibri"}, {"w:cs", "Calibri"}});
    // Font sizes count half points, so 22 is 11 pt, and 32 in the heading style is 16 pt.
    element(w, QStringLiteral("w:sz"), {{"w:val", "22"}});
    element(w, QStringLiteral("w:lang"), {{"w:val", "de-DE"}});
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:pPrDefault"));
    w.writeStartElement(QStringLiteral("w:pPr"));
    // `after` counts twentieths of a point, so 120 is 6 pt; with the rule "auto", `line` counts
    // 240ths of a line, so 264 is 1.1 lines.
    element(w, QStringLiteral("w:spacing"), {{"w:after", "120"}, {"w:line", "264"}, {"w:lineRule", "auto"}});
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();  // w:docDefaults
    w.writeStartElement(QStringLiteral("w:style"));
    w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("paragraph"));
    w.writeAttribute(QStringLiteral("w:default"), QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("w:styleId"), QStringLiteral("Normal"));
    element(w, QStringLiteral("w:name"), {{"w:val", "Normal"}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:style"));
    w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("paragraph"));
    w.writeAttribute(QStringLiteral("w:styleId"), QStringLiteral("Heading1"));
    element(w, QStringLiteral("w:name"), {{"w:val", "heading 1"}});
    element(w, QStringLiteral("w:basedOn"), {{"w:val", "Normal"}});
    element(w, QStringLiteral("w:next"), {{"w:val", "Normal"}});
    element(w, QStringLiteral("w:qFormat"), {});
    w.writeStartElement(QStringLiteral("w:pPr"));
    // Keeps a heading on the same page as the paragraph that follows it; the outline level 0 below
    // makes it a top-level entry in Word's navigation.
    element(w, QStringLiteral("w:keepNext"), {});
    element(w, QStringLiteral("w:spacing"), {{"w:before", "240"}, {"w:after", "120"}});
    element(w, QStringLiteral("w:outlineLvl"), {{"w:val", "0"}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:rPr"));
    element(w, QStringLiteral("w:b"), {});
    element(w, QStringLiteral("w:sz"), {{"w:val", "32"}});
    w.writeEndElement();
    w.writeEndElement();
    office_paket::teilBeenden(w);
    return bytes;
}

}  // namespace

// Hands the PDF to mitDokument and starts wordAblauf with the document info it passes in. The
// title and the callback live in the lambda and are copied into the coroutine, which therefore
// does not depend on the lambda staying alive.
QFuture<QByteArray> pdfAlsWord(QByteArray pdf, QString titel, std::function<void(int, int)> fortschritt) {
    return office_paket::mitDokument<QByteArray>(
        std::move(pdf),
        [titel = std::move(titel), fortschritt = std::move(fortschritt)](const EngineDokumentInfo& info) -> QFuture<QByteArray> {
            return wordAblauf(info, titel, fortschritt);
        });
}

QList<Absatz> absaetzeBilden(QList<TextZeile> zeilen) {
    // Blank lines go first, as their heights would otherwise shift the median that decides what a
    // heading is.
    zeilen.removeIf([](const TextZeile& z) { return z.text.trimmed().isEmpty(); });
    // Coordinates grow upwards, so the larger upper edge comes first; lines with exactly the same
    // upper edge run from left to right.
    std::stable_sort(zeilen.begin(), zeilen.end(), [](const TextZeile& a, const TextZeile& b) {
        if (a.rechteck.oben != b.rechteck.oben)
            return a.rechteck.oben > b.rechteck.oben;
        return a.rechteck.links < b.rechteck.links;
    });
    QList<Absatz> absaetze;
    if (zeilen.isEmpty())
        return absaetze;
    const auto hoehe = [](const TextZeile& z) { return double(z.rechteck.oben) - double(z.rechteck.unten); };
    QList<double> hoehen;
    for (const TextZeile& z : zeilen)
        hoehen.append(hoehe(z));
    std::sort(hoehen.begin(), hoehen.end());
    // With an even count this is the upper of the two middle values: 10, 10, 12, 20 gives 12. The
    // list is not empty here because of the return above.
    const double median = hoehen[hoehen.size() / 2];

    // Finds a letter followed by a hyphen at the end of the paragraph. Three UTF-16 units are
    // enough for it even when the letter takes two of them.
    static const QRegularExpression trennstrich(QStringLiteral("\\p{L}-$"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression klein(QStringLiteral("^\\p{Ll}"), QRegularExpression::UseUnicodePropertiesOption);
    QString puffer;
    bool ueberschrift = false;
    const TextZeile* vorige = nullptr;
    // Closes the current paragraph with the heading flag it was begun with. It sees `puffer` and
    // `ueberschrift` by reference, so it has to run before either is overwritten; on the first
    // line the buffer is still empty and nothing is added.
    const auto ausgeben = [&] {
        const QString t = puffer.trimmed();
        if (!t.isEmpty())
            absaetze.append({t, ueberschrift});
    };
    for (const TextZeile& z : zeilen) {
        const double h = hoehe(z);
        // With heights 12, 12, 12 and 18 the median is 12 and the bound 15, so only the last line
        // counts as a heading. If most lines are large, the median is large too and none of them
        // does.
        const bool kandidat = h > 1.25 * median;
        const QString t = z.text.trimmed();
        bool weiter = false;
        if (vorige) {
            const double hv = hoehe(*vorige);
            // A line of height 14 after one of height 12 differs by 2, less than a quarter of 14,
            // and continues the paragraph if the gap between them is below 12.6. Lines side by
            // side have a negative gap and are joined as well.
            weiter = kandidat == ueberschrift && std::abs(h - hv) < 0.25 * std::max(h, hv) &&
                     double(vorige->rechteck.unten) - double(z.rechteck.oben) < 0.9 * h;
        }
        if (weiter) {
            // Only the paragraph's end is looked at: a long paragraph is
            // not searched again for every line it takes.
            if (trennstrich.match(QStringView(puffer).right(3)).hasMatch() && klein.match(t).hasMatch()) {
                // "Umwand-" and "lung" become "Umwandlung". Before a capital letter the hyphen is
                // kept and a space is put in, so "Nord-" and "Süd" become "Nord- Süd".
                puffer.chop(1);
                puffer += t;
            } else {
                puffer += u' ' + t;
            }
        } else {
            ausgeben();
            puffer = t;
            ueberschrift = kandidat;
        }
        // Points into `zeilen`, so the list must not be changed inside this loop.
        vorige = &z;
    }
    // The last paragraph has no following line to close it.
    ausgeben();
    return absaetze;
}

QByteArray docxErzeugen(const QList<SeitenInhalt>& seiten, const QString& titel) {
    QByteArray dokument;
    QList<office_paket::Eintrag> bilder;
    {
        QXmlStreamWriter w(&dokument);
        office_paket::teilBeginnen(w);
        w.writeStartElement(QStringLiteral("w:document"));
        w.writeAttribute(QStringLiteral("xmlns:w"), nsW);
        w.writeAttribute(QStringLiteral("xmlns:r"), office_paket::ns::r);
        w.writeAttribute(QStringLiteral("xmlns:wp"),
                         QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"));
        w.writeAttribute(QStringLiteral("xmlns:a"), office_paket::ns::a);
        w.writeAttribute(QStringLiteral("xmlns:pic"),
                         QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture"));
        w.writeStartElement(QStringLiteral("w:body"));
        for (qsizetype k = 0; k < seiten.size(); ++k) {
            const SeitenInhalt& s = seiten[k];
            // The break sits in a paragraph of its own before the page's content, so the first
            // page gets none and a page without content still takes up its place.
            if (k > 0) {
                w.writeStartElement(QStringLiteral("w:p"));
                w.writeStartElement(QStringLiteral("w:r"));
                element(w, QStringLiteral("w:br"), {{"w:type", "page"}});
                w.writeEndElement();
                w.writeEndElement();
            }
            // Both sizes are divisors below, so a picture without them is left out.
            if (!s.bild.isEmpty() && s.bildBreite > 0 && s.bildHoehe > 0) {
                // Counts the pictures, not the pages: if only pages 2 and 5 have one, they are
                // bild1 and bild2. The number equals the later position in `bilder` plus one,
                // which the relationship loop relies on.
                const int nummer = int(bilder.size()) + 1;
                // Fits the picture into 16 by 23 cm, inside the 17 by 25.7 cm that the margins
                // leave on A4. For 1240 by 1754 pixels the width decides: the factor is about
                // 4645, giving 5,760,000 by about 8,147,613 EMU.
                const double m = std::min(5'760'000.0 / s.bildBreite, 8'280'000.0 / s.bildHoehe);
                bildAbsatz(w, nummer, int(k) + 1, naechste(s.bildBreite * m), naechste(s.bildHoehe * m));
                bilder.append({QStringLiteral("word/media/bild%1.jpg").arg(nummer), s.bild});
            }
            for (const Absatz& a : s.absaetze) {
                w.writeStartElement(QStringLiteral("w:p"));
                if (a.ueberschrift) {
                    w.writeStartElement(QStringLiteral("w:pPr"));
                    element(w, QStringLiteral("w:pStyle"), {{"w:val", "Heading1"}});
                    w.writeEndElement();
                }
                w.writeStartElement(QStringLiteral("w:r"));
                w.writeStartElement(QStringLiteral("w:t"));
                w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                w.writeCharacters(office_paket::xmlZeichen(a.text));
                w.writeEndElement();
                w.writeEndElement();
                w.writeEndElement();
            }
        }
        // The section properties must be the last child of w:body, hence after all pages. Sizes
        // are in twentieths of a point: 11906 by 16838 is A4 and 1134 is 2 cm.
        w.writeStartElement(QStringLiteral("w:sectPr"));
        element(w, QStringLiteral("w:pgSz"), {{"w:w", "11906"}, {"w:h", "16838"}});
        element(w, QStringLiteral("w:pgMar"), {{"w:top", "1134"},
                                               {"w:right", "1134"},
                                               {"w:bottom", "1134"},
                                               {"w:left", "1134"},
                                               {"w:header", "709"},
                                               {"w:footer", "709"},
                                               {"w:gutter", "0"}});
        office_paket::teilBeenden(w);
    }
    // The targets are relative to the word folder, where the document part lies, so they lack the
    // "word/" that the entry names carry.
    QList<office_paket::Beziehung> rels{{"rIdStile", office_paket::ns::typStile, "styles.xml"}};
    for (qsizetype i = 0; i < bilder.size(); ++i)
        rels.append({QStringLiteral("rIdBild%1").arg(i + 1), office_paket::ns::typBild,
                     QStringLiteral("media/bild%1.jpg").arg(i + 1)});

    // The jpg extension gets its content type by default, so pictures need no entry of their own,
    // whereas each of the three named XML parts needs an override to be recognised.
    QList<office_paket::Eintrag> eintraege{
        {"[Content_Types].xml",
         office_paket::inhaltsTypen(
             {{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
              {"xml", "application/xml"},
              {"jpg", "image/jpeg"}},
             {{"/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
              {"/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
              {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"}})},
        {"_rels/.rels", office_paket::beziehungen({{"rId1", office_paket::ns::typDokument, "word/document.xml"},
                                                  {"rId2", office_paket::ns::typKern, "docProps/core.xml"}})},
        {"docProps/core.xml", office_paket::kernEigenschaften(titel)},
        {"word/document.xml", dokument},
        {"word/styles.xml", stile()},
        {"word/_rels/document.xml.rels", office_paket::beziehungen(rels)},
    };
    eintraege += bilder;
    return office_paket::zipSchreiben(eintraege);
}

}  // namespace velmor::word_export
