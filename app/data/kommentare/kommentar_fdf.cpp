/*
 * Converts comments between XFDF text and FDF bytes, in both directions by way of a tree of
 * XmlKnoten. Towards FDF, each known annotation element becomes one dictionary, and these are
 * numbered as objects behind the catalog. Towards XFDF, the objects are followed from the catalog
 * through /FDF to /Annots and rebuilt as elements, which kommentar_xfdf then writes out. Both ways
 * use the same table of kinds, and annotations of a kind not in it are left out.
 */
#include "data/kommentare/kommentar_fdf.h"

#include "data/kommentare/kommentar_xfdf.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "kern/fehler.h"

#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace velmor::kommentar_fdf {

namespace {

// Searched by element name in one direction and by subtype in the other, so each side of a pair
// may occur only once. The subtypes stand without their slash; it is added on writing and cut off
// on reading.
const QList<QPair<QString, QByteArray>>& elementTabelle() {
    static const QList<QPair<QString, QByteArray>> tabelle{
        {QStringLiteral("square"), "Square"},       {QStringLiteral("circle"), "Circle"},
        {QStringLiteral("line"), "Line"},           {QStringLiteral("ink"), "Ink"},
        {QStringLiteral("highlight"), "Highlight"}, {QStringLiteral("underline"), "Underline"},
        {QStringLiteral("strikeout"), "StrikeOut"}, {QStringLiteral("squiggly"), "Squiggly"},
        {QStringLiteral("text"), "Text"},           {QStringLiteral("freetext"), "FreeText"},
        {QStringLiteral("polygon"), "Polygon"},     {QStringLiteral("polyline"), "PolyLine"},
        {QStringLiteral("stamp"), "Stamp"},         {QStringLiteral("caret"), "Caret"},
    };
    return tabelle;
}

// Builds a PDF name from ASCII letters, digits and "_.-" alone; other characters are dropped. A
// blank or a delimiter would otherwise end the name early and turn the rest into syntax: "My
// Icon/2" becomes "/MyIcon2".
QByteArray name(const QString& wert) {
    QByteArray n = "/";
    for (const QChar c : wert)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
            c == u'.' || c == u'-')
            n += char(c.unicode());
    return n;
}

// Writes one XFDF element as a PDF dictionary. An attribute that is missing or unreadable mostly
// leaves its key out; the page falls back to 0 and line endings to None. No attribute is copied as
// it stands: each goes through number parsing, name() or pdfText(), and a new one must do the same
// to keep the dictionary intact.
QByteArray annotationsDict(const XmlKnoten& e, const QByteArray& subtyp) {
    const auto attr = [&](const char* n) { return e.attribut(QString::fromLatin1(n)); };
    QByteArray d = "<< /Type /Annot /Subtype /" + subtyp;
    const auto eintrag = [&](const char* schluessel, const QByteArray& wert) {
        d += ' ';
        d += schluessel;
        d += ' ';
        d += wert;
    };
    bool ok = false;
    const int seite = attr("page").value_or(QString()).trimmed().toInt(&ok);
    eintrag("/Page", QByteArray::number(ok ? seite : 0));
    // Exactly four numbers make a rectangle. _zahlen() drops unreadable parts, so "1,2,x,4" yields
    // three and no /Rect is written.
    if (const QList<double> r = _zahlen(attr("rect")); r.size() == 4)
        eintrag("/Rect", _array(r).toLatin1());
    if (const auto c = _farbe(attr("color")))
        eintrag("/C", c->toLatin1());
    if (const auto c = _farbe(attr("interior-color")))
        eintrag("/IC", c->toLatin1());
    if (const auto ca = _zahl(attr("opacity")))
        eintrag("/CA", _z(*ca).toLatin1());
    if (const auto w = _zahl(attr("width")))
        eintrag("/BS", "<< /W " + _z(*w).toLatin1() + " >>");
    // The intensity goes into the file as a number only: copied as text, a
    // crafted value would close the dictionary and add any PDF syntax.
    if (attr("style") == u"cloudy")
        eintrag("/BE", "<< /S /C /I " + _z(_zahl(attr("intensity")).value_or(1)).toLatin1() + " >>");
    for (const auto& [s, a] : {std::pair{"/T", "title"}, {"/NM", "name"}, {"/Subj", "subject"}})
        if (const auto t = attr(a))
            eintrag(s, pdf_nachtrag::pdfText(*t));
    if (const auto icon = attr("icon"))
        eintrag("/Name", name(*icon));
    if (const QList<double> q = _zahlen(attr("coords")); !q.isEmpty())
        eintrag("/QuadPoints", _array(q).toLatin1());
    if (subtyp == "Line") {
        // Start and end are joined into one list of four; if either is incomplete, the line gets
        // no coordinates at all.
        const QList<double> l = _zahlen(attr("start")) + _zahlen(attr("end"));
        if (l.size() == 4)
            eintrag("/L", _array(l).toLatin1());
        eintrag("/LE", "[" + name(attr("head").value_or(QStringLiteral("None"))) + " " +
                           name(attr("tail").value_or(QStringLiteral("None"))) + "]");
    }
    if (const QList<double> cl = _zahlen(attr("callout")); !cl.isEmpty())
        eintrag("/CL", _array(cl).toLatin1());
    for (const XmlKnoten& k : e.kinder) {
        if (k.name == u"contents")
            eintrag("/Contents", pdf_nachtrag::pdfText(k.ganzerText()));
        else if (k.name == u"defaultappearance")
            eintrag("/DA", pdf_nachtrag::pdfText(k.ganzerText()));
        else if (k.name == u"vertices")
            eintrag("/Vertices", _array(_zahlen(k.ganzerText())).toLatin1());
        else if (k.name == u"inklist") {
            // An array of arrays, one for each child, so that separate strokes are not joined into
            // one.
            QByteArray liste = "[";
            for (const XmlKnoten& g : k.kinder)
                liste += _array(_zahlen(g.ganzerText())).toLatin1();
            eintrag("/InkList", liste + "]");
        }
    }
    return d + " >>";
}

}  // namespace

std::optional<double> _zahl(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double w = text->trimmed().toDouble(&ok);
    return ok && std::isfinite(w) ? std::optional<double>(w) : std::nullopt;
}

// Splits at any run of commas, semicolons and white space. Unreadable parts are skipped without an
// error, so callers that need a fixed count must check the size.
QList<double> _zahlen(const std::optional<QString>& text) {
    QList<double> zahlen;
    if (!text)
        return zahlen;
    static const QRegularExpression trenner(QStringLiteral("[,;\\s]+"));
    for (const QString& teil : text->split(trenner, Qt::SkipEmptyParts))
        if (const auto z = _zahl(teil))
            zahlen.append(*z);
    return zahlen;
}

QString _z(double wert) { return kommentar_xfdf::_zGerundet(wert, 1000); }

QString _array(const QList<double>& zahlen) {
    QStringList teile;
    for (double z : zahlen)
        teile << _z(z);
    return u'[' + teile.join(u' ') + u']';
}

// Splits the packed colour into red, green and blue from 0 to 1 and ignores the top byte:
// 0xFFFF8000 gives 1, 128/255 and 0.
std::optional<QString> _farbe(const std::optional<QString>& xfdfFarbe) {
    const auto argb = kommentar_xfdf::_farbeLesen(xfdfFarbe);
    if (!argb)
        return std::nullopt;
    return _array({((*argb >> 16) & 0xFF) / 255.0, ((*argb >> 8) & 0xFF) / 255.0, (*argb & 0xFF) / 255.0});
}

QByteArray xfdfZuFdf(const QString& xfdf, const QString& dokumentName) {
    const XmlKnoten wurzel = kommentar_xfdf::_lesen(xfdf);
    QList<QByteArray> dicts;
    for (const XmlKnoten* annots : kommentar_xfdf::_annotsElemente(wurzel))
        for (const XmlKnoten& k : annots->kinder)
            for (const auto& [element, subtyp] : elementTabelle())
                if (k.name == element) {
                    dicts.append(annotationsDict(k, subtyp));
                    // An element has one subtype at most, so the search stops at the first match;
                    // elements that match nothing add no object.
                    break;
                }
    // The comment line with bytes above 127 is the usual hint to other programs that the file is
    // binary.
    QByteArray fdf = "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n";
    QByteArrayList verweise;
    // Object 1 is the catalog, so the annotation at index i becomes object i + 2: three
    // annotations are objects 2 to 4. The loop that writes the objects must number them in the
    // same way.
    for (qsizetype i = 0; i < dicts.size(); ++i)
        verweise << QByteArray::number(i + 2) + " 0 R";
    fdf += "1 0 obj\n<< /FDF << /F " + pdf_nachtrag::pdfText(dokumentName) + " /Annots [" + verweise.join(' ') +
           "] >> >>\nendobj\n";
    for (qsizetype i = 0; i < dicts.size(); ++i)
        fdf += QByteArray::number(i + 2) + " 0 obj\n" + dicts[i] + "\nendobj\n";
    // No cross-reference table is written; FDF allows leaving it out, and the trailer only has to
    // name the root object.
    fdf += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return fdf;
}

// Throws FormatFehler if the header or the /FDF dictionary is missing or the values outgrow their
// budget. A file without /Annots is no error and gives an empty list of comments.
QString fdfZuXfdf(const QByteArray& fdf) {
    if (!fdf.startsWith("%FDF"))
        throw FormatFehler(QStringLiteral("Keine FDF-Datei"));
    const PdfObjekte o = PdfObjekte::text(fdf);
    const auto wurzel = o.wurzel();
    const auto katalog = wurzel ? o.dict(PdfWert(*wurzel)) : nullptr;
    const PdfWert* fdfWert = katalog ? katalog->wert("/FDF") : nullptr;
    const auto fdfDict = fdfWert ? o.dict(*fdfWert) : nullptr;
    if (!fdfDict)
        throw FormatFehler(QStringLiteral("Kein /FDF im Katalog"));

    // Annotations may share a value through references, so the text could
    // grow far beyond the file: every value taken into it is charged to a
    // multiple of the file's size, more than any file without shared values
    // needs.
    qsizetype rest = 8 * qsizetype(fdf.size()) + 65'536;
    // Charges a text to the budget before it is passed on. The extra 1 makes empty texts cost
    // something too. A file of 1,000 bytes may yield 8 * 1,000 + 65,536 = 73,536 units in total.
    const auto genommen = [&rest](QString text) {
        rest -= text.size() + 1;
        if (rest < 0)
            throw FormatFehler(QStringLiteral("Die FDF-Datei ist zu groß"));
        return text;
    };
    // Joins the finite numbers of an array with commas and skips other entries. A missing value or
    // one that is no array gives an empty text.
    const auto zahlen = [&](const PdfWert* w) {
        QStringList teile;
        if (const auto liste = w ? o.array(*w) : nullptr)
            for (const PdfWert& e : *liste)
                if (const auto z = o.zahl(e); z && std::isfinite(*z))
                    teile << genommen(_z(*z));
        return teile.join(u',');
    };
    // Only arrays of three components are taken as a colour; other lengths, or an entry that is no
    // finite number, give none.
    const auto farbe = [&](const PdfWert* w) -> std::optional<QString> {
        const auto liste = w ? o.array(*w) : nullptr;
        if (!liste || liste->size() != 3)
            return std::nullopt;
        QString f = QStringLiteral("#");
        for (const PdfWert& e : *liste) {
            const auto z = o.zahl(e);
            if (!z || !std::isfinite(*z))
                return std::nullopt;
            // Clamping keeps each component to two hex digits: 0.5 * 255 = 127.5 rounds to 128 and
            // is written as 80, while 1.7 counts as 1 and becomes ff, put in upper case at the
            // end.
            f += QStringLiteral("%1").arg(int(std::lround(std::clamp(*z, 0.0, 1.0) * 255)), 2, 16, QLatin1Char('0'));
        }
        return f.toUpper();
    };
    const auto zk = [&](const PdfWert* w) -> std::optional<QString> {
        // The value may be a reference, so it is resolved before its type is asked; anything but a
        // string gives none.
        const auto aufgeloest = w ? o.aufloesen(*w) : std::nullopt;
        if (!aufgeloest || !aufgeloest->zeichenkette())
            return std::nullopt;
        return genommen(aufgeloest->zeichenkette()->text());
    };
    const auto name = [&](const PdfWert* w) -> std::optional<QString> {
        const auto aufgeloest = w ? o.aufloesen(*w) : std::nullopt;
        if (!aufgeloest || !aufgeloest->name())
            return std::nullopt;
        // Cuts off the leading slash, so "/Square" can be compared with the table's "Square".
        return genommen(QString::fromLatin1(aufgeloest->name()->name.mid(1)));
    };

    XmlKnoten annots;
    annots.name = QStringLiteral("annots");
    const PdfWert* annotsWert = fdfDict->wert("/Annots");
    const auto liste = annotsWert ? o.array(*annotsWert) : nullptr;
    for (const PdfWert& eintrag : liste ? *liste : PdfListe()) {
        const auto d = o.dict(eintrag);
        // An entry that is no dictionary or has no subtype name is passed over, and the remaining
        // annotations are still read.
        const auto subtyp = d ? name(d->wert("/Subtype")) : std::nullopt;
        if (!subtyp)
            continue;
        const auto element = std::find_if(elementTabelle().begin(), elementTabelle().end(),
                                          [&](const auto& paar) { return paar.second == subtyp->toLatin1(); });
        if (element == elementTabelle().end())
            continue;
        XmlKnoten k;
        k.name = element->first;
        // A missing page, or one that is not finite or is 1e9 and above, becomes 0, since
        // converting a huge double to an integer is undefined. Fractions are cut off: 2.9 gives 2.
        const auto seite = d->wert("/Page") ? o.zahl(*d->wert("/Page")) : std::nullopt;
        k.setzen(QStringLiteral("page"), QString::number(seite && std::isfinite(*seite) && std::abs(*seite) < 1e9
                                                             ? qint64(std::trunc(*seite))
                                                             : 0));
        k.setzen(QStringLiteral("rect"), zahlen(d->wert("/Rect")));
        if (const auto c = farbe(d->wert("/C")))
            k.setzen(QStringLiteral("color"), *c);
        if (const auto c = farbe(d->wert("/IC")))
            k.setzen(QStringLiteral("interior-color"), *c);
        if (const auto ca = d->wert("/CA") ? o.zahl(*d->wert("/CA")) : std::nullopt)
            k.setzen(QStringLiteral("opacity"), _z(*ca));
        if (const auto bs = d->wert("/BS") ? o.dict(*d->wert("/BS")) : nullptr)
            if (const auto w = bs->wert("/W") ? o.zahl(*bs->wert("/W")) : std::nullopt)
                k.setzen(QStringLiteral("width"), _z(*w));
        if (const auto be = d->wert("/BE") ? o.dict(*d->wert("/BE")) : nullptr)
            if (name(be->wert("/S")) == u"C")
                k.setzen(QStringLiteral("style"), QStringLiteral("cloudy"));
        for (const auto& [schluessel, attr] : {std::pair{"/T", "title"}, {"/NM", "name"}, {"/Subj", "subject"}})
            if (const auto t = zk(d->wert(schluessel)))
                k.setzen(QString::fromLatin1(attr), *t);
        if (const auto icon = name(d->wert("/Name")))
            k.setzen(QStringLiteral("icon"), *icon);
        if (d->enthaelt("/QuadPoints"))
            k.setzen(QStringLiteral("coords"), zahlen(d->wert("/QuadPoints")));
        // The array is split only if exactly four numbers are left after filtering: [10 20 30 40]
        // gives start "10,20" and end "30,40".
        if (const QStringList l = zahlen(d->wert("/L")).split(u',', Qt::SkipEmptyParts); l.size() == 4) {
            k.setzen(QStringLiteral("start"), l[0] + u',' + l[1]);
            k.setzen(QStringLiteral("end"), l[2] + u',' + l[3]);
        }
        // The first name is the head and the second the tail, in the order annotationsDict()
        // writes them. The size is checked before each access, as the array may be shorter.
        if (const auto le = d->wert("/LE") ? o.array(*d->wert("/LE")) : nullptr) {
            if (const auto kopf = le->size() > 0 ? name(&(*le)[0]) : std::nullopt)
                k.setzen(QStringLiteral("head"), *kopf);
            if (const auto ende = le->size() > 1 ? name(&(*le)[1]) : std::nullopt)
                k.setzen(QStringLiteral("tail"), *ende);
        }
        if (d->enthaelt("/CL"))
            k.setzen(QStringLiteral("callout"), zahlen(d->wert("/CL")));
        const auto kind = [&](const char* n, const QString& text, bool roh) {
            XmlKnoten c;
            c.name = QString::fromLatin1(n);
            c.text = text;
            c.roh = roh;
            k.kinder.append(std::move(c));
        };
        if (const auto t = zk(d->wert("/Contents")); t && !t->isEmpty())
            kind("contents", *t, true);
        if (const auto da = zk(d->wert("/DA")))
            kind("defaultappearance", *da, true);
        if (d->enthaelt("/Vertices"))
            kind("vertices", zahlen(d->wert("/Vertices")), false);
        if (const auto ink = d->wert("/InkList") ? o.array(*d->wert("/InkList")) : nullptr) {
            // This list is the element being built and hides the outer one of the same name, which
            // holds the annotations.
            XmlKnoten liste;
            liste.name = QStringLiteral("inklist");
            // Each stroke gets an element of its own, even if no number in it is readable.
            for (const PdfWert& g : *ink) {
                XmlKnoten geste;
                geste.name = QStringLiteral("gesture");
                geste.text = zahlen(&g);
                liste.kinder.append(std::move(geste));
            }
            k.kinder.append(std::move(liste));
        }
        annots.kinder.append(std::move(k));
    }
    XmlKnoten xfdf;
    xfdf.name = QStringLiteral("xfdf");
    // The second attribute tells XML readers to keep white space, so that blanks and line breaks
    // in comment texts survive.
    xfdf.attribute = {{QStringLiteral("xmlns"), QStringLiteral("http://ns.adobe.com/xfdf/")},
                      {QStringLiteral("xml:space"), QStringLiteral("preserve")}};
    xfdf.kinder.append(std::move(annots));
    return kommentar_xfdf::_schreiben(xfdf, false);
}

}  // namespace velmor::kommentar_fdf
