/*
 * Turns comments of the model into XFDF text and back, with a small tree of XmlKnoten between the
 * two. On export kommentareAlsXfdf goes through the pages, lets _eigeneSchreiben and
 * _fremdeSchreiben append elements to one annots node, and hands the finished tree to _schreiben.
 * On import _lesen builds the tree, and kommentareAusXfdf joins replacement pairs, checks the page
 * and has _anmerkungenAus build the comments. A page's origin is added on the way out and
 * subtracted on the way in, so both directions need the same list of origins. Elements that cannot
 * be converted are counted and do not stop the run; malformed XML throws FormatFehler.
 */
#include "data/kommentare/kommentar_xfdf.h"

#include "data/kommentare/kommentar_fdf.h"
#include "kern/fehler.h"

#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <functional>

namespace velmor {

// The first match counts. _lesen stores names without their prefix, so two attributes of one
// element can end up with the same name. An attribute that is present but empty gives an empty
// string, not nullopt; callers that test for presence depend on this difference.
std::optional<QString> XmlKnoten::attribut(const QString& schluessel) const {
    for (const auto& [n, w] : attribute)
        if (n == schluessel)
            return w;
    return std::nullopt;
}

// Replaces the value in place, so a key set again stays single and the last call wins. The export
// relies on this: grund sets the general attributes first and the branches of _eigeneSchreiben
// then overwrite some of them, such as rect and width.
void XmlKnoten::setzen(const QString& schluessel, const QString& wert) {
    for (auto& paar : attribute)
        if (paar.first == schluessel) {
            paar.second = wert;
            return;
        }
    attribute.append({schluessel, wert});
}

QString XmlKnoten::ganzerText() const {
    // The tree keeps an element's own text in one string, so the order of
    // text and child elements is not kept; XFDF never mixes them in a way
    // that matters (contents is text, or rich text of nested spans).
    QString t = text;
    // Own text comes first, then the children's text in their order:
    // <contents>a<span>b</span>c</contents> gives "acb".
    for (const XmlKnoten& k : kinder)
        t += k.ganzerText();
    return t;
}

// Looks at direct children only and gives the first of that name. The pointer leads into this
// node's list, so it must not be used after kinder has changed or the node is gone.
const XmlKnoten* XmlKnoten::kind(const QString& name) const {
    for (const XmlKnoten& k : kinder)
        if (k.name == name)
            return &k;
    return nullptr;
}

namespace kommentar_xfdf {

namespace {

// Written on the root element only. The reader compares local names and does not check the
// namespace, so a file with another one or none is read too.
const QString xfdfNamensraum = QStringLiteral("http://ns.adobe.com/xfdf/");

// Characters XML 1.0 allows: tab, line feed, carriage return, U+0020 …
// U+D7FF, U+E000 … U+FFFD and the planes above (as surrogate pairs).
QString nurXmlZeichen(const QString& text, bool imAttribut) {
    // Besides dropping forbidden characters this does the escaping, so every text and attribute
    // value must pass through it exactly once; a second pass would turn "&amp;" into "&amp;amp;".
    QString aus;
    aus.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Both halves of a pair are taken here and the index moves past the second. A high
        // surrogate without its partner is dropped, since it could not be encoded as UTF-8.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
                aus += text[i];
                aus += text[++i];
            }
            continue;
        }
        // A low surrogate that gets here has no high one before it, because whole pairs were
        // consumed above.
        if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF || (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD))
            continue;
        switch (c) {
        case u'&': aus += QStringLiteral("&amp;"); break;
        case u'<': aus += QStringLiteral("&lt;"); break;
        case u'>': aus += QStringLiteral("&gt;"); break;
        // A parser normalises a bare carriage return to a line feed, in element text as well, so
        // it is written as a reference in both places.
        case u'\r': aus += QStringLiteral("&#13;"); break;
        // schreibeKnoten encloses attribute values in double quotes, so only there would a bare
        // quote end the value early.
        case u'"': aus += imAttribut ? QStringLiteral("&quot;") : QStringLiteral("\""); break;
        // A parser turns a bare line break or tab inside an attribute into a
        // space; as references they survive.
        case u'\n': aus += imAttribut ? QStringLiteral("&#10;") : QStringLiteral("\n"); break;
        case u'\t': aus += imAttribut ? QStringLiteral("&#9;") : QStringLiteral("\t"); break;
        default: aus += text[i];
        }
    }
    return aus;
}

// Writes a node and its subtree by recursion. Text is written for leaves only, so a tree meant for
// output must keep its text in nodes without children. Element and attribute names go out
// unescaped and must already be valid XML names.
void schreibeKnoten(QString& aus, const XmlKnoten& k, int ebene, bool huebsch) {
    const QString einzug = huebsch ? QString(2 * ebene, u' ') : QString();
    const QString zeile = huebsch ? QStringLiteral("\n") : QString();
    aus += einzug + u'<' + k.name;
    for (const auto& [n, w] : k.attribute)
        aus += u' ' + n + QStringLiteral("=\"") + nurXmlZeichen(w, true) + u'"';
    if (k.kinder.isEmpty()) {
        // Pretty printing collapses white space in a leaf, so "a\n  b" becomes "a b", unless roh
        // is set. Compact output keeps each text as it is.
        const QString text = k.roh || !huebsch ? k.text : k.text.simplified();
        if (text.isEmpty())
            aus += QStringLiteral("/>") + zeile;
        else
            aus += u'>' + nurXmlZeichen(text, false) + QStringLiteral("</") + k.name + u'>' + zeile;
        return;
    }
    aus += u'>' + zeile;
    for (const XmlKnoten& kind : k.kinder)
        schreibeKnoten(aus, kind, ebene + 1, huebsch);
    aus += einzug + QStringLiteral("</") + k.name + u'>' + zeile;
}

XmlKnoten element(const QString& name, QList<QPair<QString, QString>> attribute = {}) {
    XmlKnoten k;
    k.name = name;
    k.attribute = std::move(attribute);
    return k;
}

XmlKnoten textElement(const QString& name, const QString& text) {
    XmlKnoten k = element(name);
    k.text = text;
    return k;
}

// roh keeps the line breaks of a comment through the pretty printing that the export uses. Empty
// text gets no element, which _anmerkungenAus reads back as empty text.
void inhalt(XmlKnoten& ziel, const QString& text) {
    if (text.isEmpty())
        return;
    XmlKnoten k = textElement(QStringLiteral("contents"), text);
    k.roh = true;
    ziel.kinder.append(std::move(k));
}

// Eight numbers per rectangle: upper left, upper right, lower left, lower right. Left 10, bottom
// 20, right 30 and top 40 give "10,40,30,40,10,20,30,20". Several rectangles simply follow one
// another, and the reader cuts the list into eights again.
QString quads(const QList<PdfRechteck>& rechtecke) {
    QStringList z;
    for (const PdfRechteck& r : rechtecke)
        for (double v : {r.links, r.oben, r.rechts, r.oben, r.links, r.unten, r.rechts, r.unten})
            z << _z(v);
    return z.join(u',');
}

QString punkt(const PdfPunkt& p) { return _z(p.x) + u',' + _z(p.y); }

// Has to run before the attributes of the particular kind are set, since it would overwrite a rect
// chosen there. The page number counts from 0. Title and opacity are left out when empty or full,
// because the reader assumes just these values when they are missing.
void grund(XmlKnoten& k, const Anmerkung& a, int seite) {
    k.setzen(QStringLiteral("page"), QString::number(seite));
    k.setzen(QStringLiteral("rect"), _rect(a.umriss()));
    k.setzen(QStringLiteral("color"), _farbe(a.farbe));
    if (!a.autor.isEmpty())
        k.setzen(QStringLiteral("title"), a.autor);
    if (a.art.hatDeckkraft() && a.deckkraft < 1)
        k.setzen(QStringLiteral("opacity"), _z(a.deckkraft));
}

// The fill has no colour of its own and is written in the comment's colour. On reading, only the
// presence of a valid interior-color counts, not its value.
void fuellung(XmlKnoten& k, const Anmerkung& a) {
    if (a.gefuellt)
        k.setzen(QStringLiteral("interior-color"), _farbe(a.farbe));
}

}  // namespace

// The factor sets the decimals: with 100, 0.126 becomes 13 / 100 and is written as "0.13".
// Infinite values and NaN become "0", so the output always holds a number that a reader can parse.
QString _zGerundet(double wert, double faktor) {
    if (!std::isfinite(wert))
        return QStringLiteral("0");
    double r = std::round(wert * faktor) / faktor;
    // A finite value can still overflow in the multiplication: 1e307 times 100 is infinite.
    if (!std::isfinite(r))
        return QStringLiteral("0");
    if (r == 0)
        r = 0;
    // The bound keeps the cast well inside the range of qint64; converting a larger double than
    // that type holds would be undefined.
    if (r == std::trunc(r) && std::abs(r) < 9e15)
        return QString::number(static_cast<qint64>(r));
    // Always in plain digits: neither an XFDF reader nor PDF syntax (FDF
    // writes through here too) takes "1e+20".
    return QString::number(r, 'f', QLocale::FloatingPointShortest);
}

QString _z(double wert) { return _zGerundet(wert, 100); }

// The order is left, bottom, right, top, with y growing upwards.
QString _rect(const PdfRechteck& r) {
    return QStringList{_z(r.links), _z(r.unten), _z(r.rechts), _z(r.oben)}.join(u',');
}

QString _punkte(const QList<PdfPunkt>& punkte) {
    QStringList z;
    for (const PdfPunkt& p : punkte)
        z << punkt(p);
    return z.join(u';');
}

// The mask drops the alpha byte, and the padding keeps leading zeros: 0xFF0000FF gives "#0000FF".
// _farbeLesen insists on exactly six digits, so an unpadded number would be lost on the way back.
QString _farbe(quint32 argb) {
    return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// The components run from 0 to 1, as the rg operator takes them. Two decimals cannot tell all 256
// steps apart, so this form is less exact than the color attribute, which the reader prefers.
QString _rgb(quint32 argb) {
    return QStringList{_z(((argb >> 16) & 0xFF) / 255.0), _z(((argb >> 8) & 0xFF) / 255.0), _z((argb & 0xFF) / 255.0)}
        .join(u' ');
}

// Appends the comment to annots and returns true, or returns false and leaves annots unchanged.
// The coordinates must already include the page origin, because nothing is shifted here.
bool _eigeneSchreiben(XmlKnoten& annots, const Anmerkung& a, int seite) {
    const QString breite = _z(a.breite);
    // Every kind carries its width: the model holds one for each.
    const auto neu = [&](const QString& name) {
        XmlKnoten k = element(name);
        grund(k, a, seite);
        k.setzen(QStringLiteral("width"), breite);
        return k;
    };
    XmlKnoten k;
    switch (a.art) {
    case AnmerkungsArt::freihand:
    case AnmerkungsArt::unterschrift: {
        // A freehand line has one stroke, a signature may have several. Empty strokes are left
        // out, and if none remains there is nothing to write. The reader goes by the number of
        // strokes, so a signature with a single one comes back as freehand.
        const QList<Linienzug> striche = a.art == AnmerkungsArt::freihand ? QList<Linienzug>{a.punkte} : a.pdfStriche();
        XmlKnoten liste = element(QStringLiteral("inklist"));
        for (const Linienzug& s : striche)
            if (!s.isEmpty())
                liste.kinder.append(textElement(QStringLiteral("gesture"), _punkte(s)));
        if (liste.kinder.isEmpty())
            return false;
        k = neu(QStringLiteral("ink"));
        k.setzen(QStringLiteral("width"), breite);
        k.kinder.append(std::move(liste));
        inhalt(k, a.text);
        break;
    }
    case AnmerkungsArt::linie:
    case AnmerkungsArt::pfeil:
    case AnmerkungsArt::messung:
        if (a.punkte.size() < 2)
            return false;
        k = neu(QStringLiteral("line"));
        k.setzen(QStringLiteral("width"), breite);
        k.setzen(QStringLiteral("start"), punkt(a.punkte.first()));
        k.setzen(QStringLiteral("end"), punkt(a.punkte.last()));
        // The tail attribute belongs to the end point, which is the last point of the model and
        // carries the arrow's tip. _anmerkungenAus restores the same order of points.
        if (a.art == AnmerkungsArt::pfeil)
            k.setzen(QStringLiteral("tail"), QStringLiteral("OpenArrow"));
        // "Butt" does not contain "Arrow", so a measurement is read back as a plain line, with the
        // measured value kept as its comment text.
        if (a.art == AnmerkungsArt::messung) {
            k.setzen(QStringLiteral("head"), QStringLiteral("Butt"));
            k.setzen(QStringLiteral("tail"), QStringLiteral("Butt"));
        }
        inhalt(k, a.art == AnmerkungsArt::messung ? a.messText() : a.text);
        break;
    case AnmerkungsArt::rechteck:
    case AnmerkungsArt::wolke:
        k = neu(QStringLiteral("square"));
        // The reader takes the shape's corners straight from rect, so the outline set by grund is
        // replaced by the rectangle of the points themselves.
        k.setzen(QStringLiteral("rect"), _rect(PdfRechteck::ausPunkten(a.punkte)));
        k.setzen(QStringLiteral("width"), breite);
        if (a.art == AnmerkungsArt::rechteck)
            fuellung(k, a);
        // The style is what the reader tells a cloud from a rectangle by. A cloud gets no fill
        // here, and none on import either.
        if (a.art == AnmerkungsArt::wolke) {
            k.setzen(QStringLiteral("style"), QStringLiteral("cloudy"));
            k.setzen(QStringLiteral("intensity"), QStringLiteral("1"));
        }
        inhalt(k, a.text);
        break;
    case AnmerkungsArt::ellipse:
        k = neu(QStringLiteral("circle"));
        k.setzen(QStringLiteral("rect"), _rect(PdfRechteck::ausPunkten(a.punkte)));
        k.setzen(QStringLiteral("width"), breite);
        fuellung(k, a);
        inhalt(k, a.text);
        break;
    case AnmerkungsArt::hervorheben:
    case AnmerkungsArt::unterstreichen:
    case AnmerkungsArt::durchstreichen: {
        const QList<PdfRechteck> rechtecke = a.markierungsRechtecke();
        if (rechtecke.isEmpty())
            return false;
        k = neu(a.art == AnmerkungsArt::hervorheben      ? QStringLiteral("highlight")
                : a.art == AnmerkungsArt::unterstreichen ? QStringLiteral("underline")
                                                         : QStringLiteral("strikeout"));
        // The coords carry one group per marked rectangle, while rect stays the outline of the
        // whole mark.
        k.setzen(QStringLiteral("coords"), quads(rechtecke));
        inhalt(k, a.text);
        break;
    }
    case AnmerkungsArt::text:
    case AnmerkungsArt::textkasten:
    case AnmerkungsArt::legende: {
        k = neu(QStringLiteral("freetext"));
        k.setzen(QStringLiteral("width"), a.art == AnmerkungsArt::text ? QStringLiteral("0") : breite);
        if (a.art == AnmerkungsArt::legende && a.punkte.size() >= 2) {
            const PdfRechteck kasten = a.kastenRechteck();
            // The tip comes first, then the upper left corner of the box. The reader uses the
            // second pair as the box's corner and the first as the tip, so the two must not be
            // swapped.
            k.setzen(QStringLiteral("callout"), _punkte({a.punkte[1], PdfPunkt{kasten.links, kasten.oben}}));
        }
        inhalt(k, a.text);
        // Red text of size 12 gives "/Helv 12 Tf 1 0 0 rg". This is the only place where the font
        // size is written; _anmerkungenAus looks for it in front of "Tf".
        k.kinder.append(textElement(QStringLiteral("defaultappearance"),
                                    QStringLiteral("/Helv ") + _z(a.groesse) + QStringLiteral(" Tf ") + _rgb(a.farbe) +
                                        QStringLiteral(" rg")));
        break;
    }
    case AnmerkungsArt::notiz:
        k = neu(QStringLiteral("text"));
        k.setzen(QStringLiteral("icon"), QStringLiteral("Comment"));
        inhalt(k, a.text);
        break;
    case AnmerkungsArt::flaeche:
    case AnmerkungsArt::umfang:
    case AnmerkungsArt::vieleck:
        if (a.punkte.size() < 3)
            return false;
        k = neu(QStringLiteral("polygon"));
        k.setzen(QStringLiteral("width"), breite);
        if (a.art == AnmerkungsArt::vieleck)
            fuellung(k, a);
        k.kinder.append(textElement(QStringLiteral("vertices"), _punkte(a.punkte)));
        // Area and perimeter write their measured text instead of the comment's own, and both come
        // back as a plain polygon, since nothing else in the element tells them apart.
        inhalt(k, a.art == AnmerkungsArt::vieleck ? a.text : a.messText());
        break;
    case AnmerkungsArt::polylinie:
        if (a.punkte.size() < 2)
            return false;
        k = neu(QStringLiteral("polyline"));
        k.setzen(QStringLiteral("width"), breite);
        k.kinder.append(textElement(QStringLiteral("vertices"), _punkte(a.punkte)));
        inhalt(k, a.messText());
        break;
    case AnmerkungsArt::stempel:
        k = neu(QStringLiteral("stamp"));
        k.setzen(QStringLiteral("rect"), _rect(PdfRechteck::ausPunkten(a.punkte)));
        // The icon is the same for all stamps; the stamp's wording travels in contents, which the
        // reader prefers to the icon.
        k.setzen(QStringLiteral("icon"), QStringLiteral("Draft"));
        inhalt(k, a.text);
        break;
    case AnmerkungsArt::einfuegen:
        k = neu(QStringLiteral("caret"));
        k.setzen(QStringLiteral("symbol"), QStringLiteral("None"));
        inhalt(k, a.text);
        break;
    // A replacement becomes two elements: a caret with the new text, and a strike-out with the
    // marked rectangles that points to the caret by name. Both are appended here, so this branch
    // returns on its own, and the caller counts them as one comment.
    case AnmerkungsArt::ersetzen: {
        const AnmerkungPtr zeichen = a.ersatzZeichen();
        if (!zeichen)
            return false;
        const PdfPunkt p = zeichen->punkte.value(0);
        // Built from page and position, for example "velmor-ersetzen-0-72-700.5" for the point
        // (72, 700.5) on the first page. The strike-out must repeat it exactly in inreplyto, or
        // the import finds no pair.
        const QString name = QStringLiteral("velmor-ersetzen-%1-%2-%3").arg(seite).arg(_z(p.x), _z(p.y));
        XmlKnoten caret = neu(QStringLiteral("caret"));
        caret.setzen(QStringLiteral("name"), name);
        caret.setzen(QStringLiteral("rect"), _rect(zeichen->umriss()));
        caret.setzen(QStringLiteral("symbol"), QStringLiteral("None"));
        caret.setzen(QStringLiteral("intent"), QStringLiteral("Replace"));
        inhalt(caret, a.text);
        XmlKnoten strich = neu(QStringLiteral("strikeout"));
        strich.setzen(QStringLiteral("inreplyto"), name);
        strich.setzen(QStringLiteral("replyType"), QStringLiteral("group"));
        strich.setzen(QStringLiteral("intent"), QStringLiteral("StrikeOutTextEdit"));
        strich.setzen(QStringLiteral("coords"), quads(a.markierungsRechtecke()));
        annots.kinder.append(std::move(caret));
        annots.kinder.append(std::move(strich));
        return true;
    }
    // Redactions end here too; kommentareAlsXfdf leaves them out of its count of comments without
    // a counterpart.
    default:
        return false;
    }
    annots.kinder.append(std::move(k));
    return true;
}

// Writes a comment of another program from its type, rectangle and a few texts. Types missing from
// the table return false with nothing appended. Unlike the own comments, these come in unshifted,
// and the origin is added here.
bool _fremdeSchreiben(XmlKnoten& annots, const FremdeAnmerkung& f, int seite, const PdfPunkt& ursprung) {
    static const QMap<int, QString> elemente{
        {1, QStringLiteral("text")},       {3, QStringLiteral("freetext")},   {5, QStringLiteral("square")},
        {6, QStringLiteral("circle")},     {9, QStringLiteral("highlight")},  {10, QStringLiteral("underline")},
        {11, QStringLiteral("squiggly")},  {12, QStringLiteral("strikeout")},
    };
    const auto name = elemente.constFind(f.typ);
    if (name == elemente.cend())
        return false;
    const PdfRechteck r = f.rechteck.verschoben(ursprung.x, ursprung.y);
    XmlKnoten k = element(*name, {{QStringLiteral("page"), QString::number(seite)}, {QStringLiteral("rect"), _rect(r)}});
    if (f.farbe)
        k.setzen(QStringLiteral("color"), _farbe(*f.farbe));
    if (!f.autor.isEmpty())
        k.setzen(QStringLiteral("title"), f.autor);
    if (!f.name.isEmpty())
        k.setzen(QStringLiteral("name"), f.name);
    // After the lookup above only 9 to 12 are left, the four text marks. Their position is written
    // as a single quad that covers the whole rectangle.
    if (f.typ >= 9)
        k.setzen(QStringLiteral("coords"), quads({r}));
    inhalt(k, f.text);
    annots.kinder.append(std::move(k));
    return true;
}

// The index in the list is the page number that gets written, so seiten needs an entry for every
// page up to the last one with comments, empty ones included. ursprunge uses the same index; a
// missing entry gives a default PdfPunkt.
XfdfExport kommentareAlsXfdf(const QList<KommentarSeite>& seiten, const QString& dokumentName,
                             const QList<PdfPunkt>& ursprunge) {
    XfdfExport ergebnis;
    XmlKnoten wurzel = element(QStringLiteral("xfdf"), {{QStringLiteral("xmlns"), xfdfNamensraum},
                                                        {QStringLiteral("xml:space"), QStringLiteral("preserve")}});
    wurzel.kinder.append(element(QStringLiteral("f"), {{QStringLiteral("href"), dokumentName}}));
    XmlKnoten annots = element(QStringLiteral("annots"));
    for (int i = 0; i < seiten.size(); ++i) {
        const PdfPunkt o = ursprunge.value(i);
        for (const AnmerkungPtr& a : seiten[i].eigene) {
            if (_eigeneSchreiben(annots, *a->verschoben(o.x, o.y), i))
                ++ergebnis.geschrieben;
            else if (a->art != AnmerkungsArt::schwaerzung)
                ++ergebnis.ohneEntsprechung;
        }
        for (const FremdeAnmerkungPtr& f : seiten[i].fremde) {
            // Removed comments are neither written nor counted.
            if (f->entfernt)
                continue;
            if (_fremdeSchreiben(annots, *f, i, o))
                ++ergebnis.geschrieben;
            else
                ++ergebnis.ohneEntsprechung;
        }
    }
    wurzel.kinder.append(std::move(annots));
    ergebnis.text = _schreiben(wurzel, true);
    return ergebnis;
}

// The declaration names UTF-8 although the result is a QString, so whoever stores the text must
// encode it as UTF-8.
QString _schreiben(const XmlKnoten& wurzel, bool huebsch) {
    QString aus = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    if (huebsch)
        aus += u'\n';
    schreibeKnoten(aus, wurzel, 0, huebsch);
    return aus;
}

// ---- reading ----

XmlKnoten _lesen(const QString& xml) {
    // stapel holds the elements still open, outermost first. A node moves into its parent only
    // when its end tag arrives, so it is complete by then, and siblings keep their order in the
    // document.
    QXmlStreamReader leser(xml);
    QList<XmlKnoten> stapel;
    std::optional<XmlKnoten> wurzel;
    while (!leser.atEnd()) {
        switch (leser.readNext()) {
        case QXmlStreamReader::DTD:
            // Entity declarations are what expansion bombs are made of, and
            // no comment file needs them.
            if (!leser.entityDeclarations().isEmpty())
                throw FormatFehler(QStringLiteral("XML mit Entitäten"));
            break;
        case QXmlStreamReader::StartElement: {
            // Checked before the push, so at most maxXmlTiefe elements are open at once. This also
            // bounds the recursion of ganzerText, schreibeKnoten and annotsSammeln over a tree
            // that was read.
            if (stapel.size() >= maxXmlTiefe)
                throw FormatFehler(QStringLiteral("XML zu tief verschachtelt"));
            XmlKnoten k;
            // The name without its prefix, so "xml:space" is stored as "space" and an annots
            // element is found whatever prefix the file uses.
            k.name = leser.name().toString();
            for (const QXmlStreamAttribute& a : leser.attributes())
                k.attribute.append({a.name().toString(), a.value().toString()});
            stapel.append(std::move(k));
            break;
        }
        case QXmlStreamReader::Characters:
            // One text can arrive in several pieces, hence the appending. White space outside the
            // root element has no node to go to and is ignored.
            if (!stapel.isEmpty())
                stapel.last().text += leser.text();
            break;
        case QXmlStreamReader::EndElement: {
            XmlKnoten k = stapel.takeLast();
            if (stapel.isEmpty())
                wurzel = std::move(k);
            else
                stapel.last().kinder.append(std::move(k));
            break;
        }
        default: break;
        }
    }
    // A parse error also ends the loop, because atEnd is then true. Without this test a truncated
    // file could pass for a complete one.
    if (leser.hasError())
        throw FormatFehler(leser.errorString());
    if (!wurzel)
        throw FormatFehler(QStringLiteral("Kein XML-Element"));
    return std::move(*wurzel);
}

namespace {

void annotsSammeln(const XmlKnoten& k, QList<const XmlKnoten*>& ziel) {
    if (k.name == u"annots")
        ziel.append(&k);
    for (const XmlKnoten& kind : k.kinder)
        annotsSammeln(kind, ziel);
}

}  // namespace

// Finds annots elements at any depth, in document order. The pointers lead into wurzel, which must
// outlive them unchanged.
QList<const XmlKnoten*> _annotsElemente(const XmlKnoten& wurzel) {
    QList<const XmlKnoten*> liste;
    annotsSammeln(wurzel, liste);
    return liste;
}

// Numbers are paired purely by position, whichever separators were used; an odd last one is left
// off: "1,2;3,4;5" gives (1, 2) and (3, 4).
QList<PdfPunkt> _punktListe(const std::optional<QString>& text) {
    const QList<double> z = kommentar_fdf::_zahlen(text);
    QList<PdfPunkt> punkte;
    for (qsizetype i = 0; i + 1 < z.size(); i += 2)
        punkte.append({z[i], z[i + 1]});
    return punkte;
}

// Accepts any two opposite corners and sorts them: "30,40,10,20" becomes left 10, bottom 20, right
// 30, top 40. Numbers after the fourth are ignored, fewer than four give none.
std::optional<PdfRechteck> _rechteckLesen(const std::optional<QString>& text) {
    const QList<double> z = kommentar_fdf::_zahlen(text);
    if (z.size() < 4)
        return std::nullopt;
    return PdfRechteck{std::min(z[0], z[2]), std::min(z[1], z[3]), std::max(z[0], z[2]), std::max(z[1], z[3])};
}

std::optional<quint32> _darstellungsFarbe(const QString& darstellung) {
    // The last colour operator counts, as when the text is drawn.
    static const QRegularExpression rg(QStringLiteral("(?:^|\\s)([-+]?[0-9.]+)\\s+([-+]?[0-9.]+)\\s+([-+]?[0-9.]+)\\s+rg\\b"));
    static const QRegularExpression g(QStringLiteral("(?:^|\\s)([-+]?[0-9.]+)\\s+g\\b"));
    std::optional<quint32> farbe;
    // Start of the last rg found, or -1. A grey operator counts only if it stands after it: "0.5 g
    // 1 0 0 rg" gives red, "1 0 0 rg 0.5 g" gives the grey 0xFF808080.
    qsizetype stelle = -1;
    const auto anteil = [](const QString& t) {
        const double v = std::clamp(kommentar_fdf::_zahl(t).value_or(0), 0.0, 1.0);
        return static_cast<quint32>(std::lround(v * 255));
    };
    for (auto it = rg.globalMatch(darstellung); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        stelle = m.capturedStart();
        farbe = 0xFF000000u | anteil(m.captured(1)) << 16 | anteil(m.captured(2)) << 8 | anteil(m.captured(3));
    }
    for (auto it = g.globalMatch(darstellung); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() < stelle)
            continue;
        const quint32 grau = anteil(m.captured(1));
        farbe = 0xFF000000u | grau << 16 | grau << 8 | grau;
    }
    return farbe;
}

// Anything but "#" and six hex digits gives none, so that the caller can fall back on another
// source. The result is always opaque; transparency is read from the opacity attribute.
std::optional<quint32> _farbeLesen(const std::optional<QString>& text) {
    static const QRegularExpression form(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!text || !form.match(*text).hasMatch())
        return std::nullopt;
    return 0xFF000000u | text->mid(1).toUInt(nullptr, 16);
}

// Builds the comment for one element, or returns an empty list if the kind is unknown or its
// geometry is missing. The page attribute is not looked at, and the coordinates stay those of the
// file; kommentareAusXfdf sees to both.
QList<AnmerkungPtr> _anmerkungenAus(const XmlKnoten& e) {
    const auto attr = [&](const char* n) { return e.attribut(QString::fromLatin1(n)); };
    const XmlKnoten* inhaltKnoten = e.kind(QStringLiteral("contents"));
    const QString inhaltText = inhaltKnoten ? inhaltKnoten->ganzerText() : QString();
    // A missing width counts as 1, and a width of 0 is raised to 0.5.
    const double breite = std::clamp(kommentar_fdf::_zahl(attr("width")).value_or(1), 0.5, 50.0);
    // The colour of a free text of another program may stand only in its
    // default appearance.
    const XmlKnoten* darstellung = e.kind(QStringLiteral("defaultappearance"));
    std::optional<quint32> farbe = _farbeLesen(attr("color"));
    if (!farbe && e.name == u"freetext" && darstellung)
        farbe = _darstellungsFarbe(darstellung->ganzerText());
    // The comment text of every kind is kept, whatever the kind draws.
    const auto neu = [&](AnmerkungsArt art, QList<PdfPunkt> punkte, bool fuellen = false, double schriftgroesse = 12,
                         std::optional<QString> text = std::nullopt, QList<QList<PdfPunkt>> striche = {}) {
        const double deckkraft =
            art.hatDeckkraft() ? std::clamp(kommentar_fdf::_zahl(attr("opacity")).value_or(1), 0.05, 1.0) : 1.0;
        return Anmerkung::neu({.art = art,
                               .autor = attr("title").value_or(QString()),
                               .punkte = std::move(punkte),
                               .gefuellt = fuellen && _farbeLesen(attr("interior-color")).has_value(),
                               .deckkraft = deckkraft,
                               .striche = std::move(striche),
                               .farbe = farbe.value_or(0xFFD32F2Fu),
                               .breite = breite,
                               .text = text.value_or(inhaltText),
                               .groesse = schriftgroesse,
                               .massstab = 100});
    };
    // May be empty. ecken and unterMitte read it without a test, so each branch has to check r
    // before calling them.
    const std::optional<PdfRechteck> r = _rechteckLesen(attr("rect"));
    const auto ecken = [&] { return QList<PdfPunkt>{{r->links, r->oben}, {r->rechts, r->unten}}; };
    // An insertion mark's point lies 0.4 of its height above its base, the
    // base 1 point above the rectangle's bottom (the mark at size 12).
    const auto unterMitte = [&] {
        // The height is max(8, 10.8) = 10.8 and 0.4 of it is 4.32, so the point lies 5.32 above
        // the bottom edge: a rectangle from x 100 to 110 with bottom 200 gives (105, 205.32).
        return QList<PdfPunkt>{{(r->links + r->rechts) / 2, r->unten + 1 + 0.4 * std::max(8.0, 0.9 * 12)}};
    };
    const QString& n = e.name;
    if (n == u"square" || n == u"circle") {
        if (!r)
            return {};
        const AnmerkungsArt art = n == u"circle"                 ? AnmerkungsArt::ellipse
                                  : attr("style") == u"cloudy" ? AnmerkungsArt::wolke
                                                                 : AnmerkungsArt::rechteck;
        return {neu(art, ecken(), art != AnmerkungsArt::wolke)};
    }
    if (n == u"line") {
        const QList<PdfPunkt> start = _punktListe(attr("start")), ende = _punktListe(attr("end"));
        if (start.isEmpty() || ende.isEmpty())
            return {};
        // The model keeps the tip at the last point, so an arrow at the head swaps the two points.
        // With arrows at both ends the head wins, and one arrow remains.
        const bool kopf = attr("head").value_or(QString()).contains(u"Arrow");
        const bool pfeil = kopf || attr("tail").value_or(QString()).contains(u"Arrow");
        return {neu(pfeil ? AnmerkungsArt::pfeil : AnmerkungsArt::linie,
                    kopf ? QList<PdfPunkt>{ende[0], start[0]} : QList<PdfPunkt>{start[0], ende[0]})};
    }
    if (n == u"ink") {
        QList<QList<PdfPunkt>> striche;
        // The gestures normally sit one level down, inside inklist, so the search goes through all
        // levels. It is a std::function because the lambda calls itself.
        std::function<void(const XmlKnoten&)> gesten = [&](const XmlKnoten& k) {
            for (const XmlKnoten& kind : k.kinder) {
                if (kind.name == u"gesture") {
                    QList<PdfPunkt> punkte = _punktListe(kind.ganzerText());
                    if (!punkte.isEmpty())
                        striche.append(std::move(punkte));
                }
                gesten(kind);
            }
        };
        gesten(e);
        if (striche.isEmpty())
            return {};
        if (striche.size() == 1)
            return {neu(AnmerkungsArt::freihand, striche.first())};
        // Several strokes are one comment: the kind that holds strokes in a
        // box. The box is the rectangle less the stroke's margin, grown to
        // every point, so that each stroke lies inside it.
        QList<PdfPunkt> alle;
        for (const QList<PdfPunkt>& s : striche)
            alle << s;
        PdfRechteck box = PdfRechteck::ausPunkten(alle);
        if (r) {
            // The margin is half the line width plus 1. With width 2, the rectangle 0,0,100,50
            // shrinks to 2,2,98,48. If the rectangle is too small for its margin, the inner one
            // would be inverted, and the box of the points is used alone.
            const double rand = breite / 2 + 1;
            const PdfRechteck innen{r->links + rand, r->unten + rand, r->rechts - rand, r->oben - rand};
            if (innen.links <= innen.rechts && innen.unten <= innen.oben)
                box = {std::min(box.links, innen.links), std::min(box.unten, innen.unten),
                       std::max(box.rechts, innen.rechts), std::max(box.oben, innen.oben)};
        }
        const double w = box.rechts - box.links, h = box.oben - box.unten;
        QList<QList<PdfPunkt>> uv;
        for (const QList<PdfPunkt>& s : striche) {
            QList<PdfPunkt> zug;
            zug.reserve(s.size());
            // The strokes are stored relative to the box, from 0 to 1, with the second value
            // counted downwards from the top: in the box 2,2,98,48 the point (50, 25) becomes
            // (0.5, 0.5). A box without width or height, as for a straight line, would divide by
            // zero and gets 0 instead.
            for (const PdfPunkt& p : s)
                zug.append({w > 0 ? (p.x - box.links) / w : 0.0, h > 0 ? (box.oben - p.y) / h : 0.0});
            uv.append(std::move(zug));
        }
        return {neu(AnmerkungsArt::unterschrift, {{box.links, box.oben}, {box.rechts, box.unten}}, false, 12,
                    std::nullopt, std::move(uv))};
    }
    if (n == u"highlight" || n == u"underline" || n == u"squiggly" || n == u"strikeout") {
        const QList<double> z = kommentar_fdf::_zahlen(attr("coords"));
        QList<PdfPunkt> punkte;
        // Each full group of eight becomes two points, upper left and lower right. Taking the
        // extremes makes the order of the corners irrelevant, which differs between programs; a
        // skewed quad becomes its upright bounding box. An incomplete group at the end is dropped.
        for (qsizetype i = 0; i + 8 <= z.size(); i += 8) {
            const double xs[] = {z[i], z[i + 2], z[i + 4], z[i + 6]}, ys[] = {z[i + 1], z[i + 3], z[i + 5], z[i + 7]};
            punkte.append({*std::min_element(xs, xs + 4), *std::max_element(ys, ys + 4)});
            punkte.append({*std::max_element(xs, xs + 4), *std::min_element(ys, ys + 4)});
        }
        if (punkte.isEmpty()) {
            if (!r)
                return {};
            punkte = ecken();
        }
        AnmerkungsArt art = n == u"highlight" ? AnmerkungsArt::hervorheben
                            : n == u"strikeout" ? AnmerkungsArt::durchstreichen
                                                : AnmerkungsArt::unterstreichen;
        // This is also how a pair joined by kommentareAusXfdf becomes a replacement: it arrives as
        // a strike-out with the caret's text. If that text is empty, it stays a plain strike-out.
        if (art == AnmerkungsArt::durchstreichen && !inhaltText.isEmpty())
            art = AnmerkungsArt::ersetzen;
        return {neu(art, std::move(punkte))};
    }
    if (n == u"caret") {
        if (!r)
            return {};
        return {neu(AnmerkungsArt::einfuegen, unterMitte())};
    }
    if (n == u"text") {
        if (!r)
            return {};
        if (attr("icon") == u"Insert")
            return {neu(AnmerkungsArt::einfuegen, unterMitte())};
        return {neu(AnmerkungsArt::notiz, {{r->links, r->oben}})};
    }
    if (n == u"freetext") {
        if (!r)
            return {};
        // Kept when the appearance names no size or one outside 4 to 200.
        double groesse = 12;
        if (darstellung) {
            static const QRegularExpression tf(QStringLiteral("([0-9.]+)\\s+Tf"));
            const QRegularExpressionMatch m = tf.match(darstellung->ganzerText());
            if (m.hasMatch())
                if (const auto g = kommentar_fdf::_zahl(m.captured(1)); g && *g >= 4 && *g <= 200)
                    groesse = *g;
        }
        // The rectangle holds the box and its frame's margin; a callout's
        // second point is the box's own corner.
        const QList<PdfPunkt> callout = _punktListe(attr("callout"));
        const double rand = breite / 2 + 1;
        // For the rectangle 100,200,200,250 and width 2 the margin is 2, which puts the corner at
        // (102, 248). A rectangle no larger than its margins uses its own upper left corner.
        const PdfPunkt ecke = callout.size() >= 2 ? callout[1]
                              : r->rechts - r->links > 2 * rand && r->oben - r->unten > 2 * rand
                                  ? PdfPunkt{r->links + rand, r->oben - rand}
                                  : PdfPunkt{r->links, r->oben};
        if (!callout.isEmpty())
            return {neu(AnmerkungsArt::legende, {ecke, callout[0]}, false, groesse)};
        return {neu(AnmerkungsArt::textkasten, {ecke}, false, groesse)};
    }
    if (n == u"polygon" || n == u"polyline") {
        const XmlKnoten* v = e.kind(QStringLiteral("vertices"));
        QList<PdfPunkt> punkte = _punktListe(v ? std::optional<QString>(v->ganzerText()) : std::nullopt);
        if (punkte.size() < (n == u"polygon" ? 3 : 2))
            return {};
        // An open line of points is read as a freehand line and is never filled, whatever
        // interior-color says.
        return {neu(n == u"polygon" ? AnmerkungsArt::vieleck : AnmerkungsArt::freihand, std::move(punkte),
                    n == u"polygon")};
    }
    if (n == u"stamp") {
        if (!r)
            return {};
        // Without a comment text the icon's name in capitals serves as the wording, so "Draft"
        // gives "DRAFT".
        const QString text = !inhaltText.isEmpty() ? inhaltText
                             : attr("icon")        ? attr("icon")->toUpper()
                                                   : QStringLiteral("Stempel").toUpper();
        return {neu(AnmerkungsArt::stempel, ecken(), false, 12, text)};
    }
    return {};
}

// Nothing is returned if _lesen throws, so there is no partial import. wurzel has to live until
// the end, since the groups and pairs below hold pointers into it.
XfdfImport kommentareAusXfdf(const QString& xfdf, int seitenzahl, const QList<PdfPunkt>& ursprunge) {
    const XmlKnoten wurzel = _lesen(xfdf);
    XfdfImport ergebnis;
    for (const XmlKnoten* annots : _annotsElemente(wurzel)) {
        // A replacement is a caret and a strike-out grouped under the
        // caret's name; the pair becomes one element.
        QMap<QString, const XmlKnoten*> gruppen;
        // If several strike-outs name the same caret, the last one is kept for the pair; the
        // others are imported as comments of their own.
        for (const XmlKnoten& k : annots->kinder)
            if (k.name == u"strikeout" && k.attribut(QStringLiteral("replyType")) == u"group")
                if (const auto ziel = k.attribut(QStringLiteral("inreplyto")))
                    gruppen.insert(*ziel, &k);
        // A strike-out joins the first caret of its name only: carets that
        // share a name would otherwise each copy it, and one large
        // strike-out named by many carets would grow without bound.
        QSet<const XmlKnoten*> verbunden;
        // The pairs are settled before anything is converted, because a strike-out can stand
        // before its caret and must already be known as joined when the loop below reaches it.
        QHash<const XmlKnoten*, const XmlKnoten*> paare;
        for (const XmlKnoten& k : annots->kinder)
            if (k.name == u"caret")
                if (const auto name = k.attribut(QStringLiteral("name")); name && gruppen.contains(*name)) {
                    const XmlKnoten* streichung = gruppen.value(*name);
                    if (!verbunden.contains(streichung)) {
                        verbunden.insert(streichung);
                        paare.insert(&k, streichung);
                    }
                }
        for (const XmlKnoten& kind : annots->kinder) {
            if (verbunden.contains(&kind))
                continue;
            XmlKnoten k = kind;
            if (const XmlKnoten* streichung = paare.value(&kind)) {
                // The strike-out is the base because it holds the marked rectangles. Page and text
                // are taken from the caret, and the title only if the strike-out has none. If the
                // caret has no page, none is left, and the pair is skipped below.
                k = *streichung;
                k.attribute.removeIf([](const auto& a) { return a.first == u"page"; });
                if (const auto seite = kind.attribut(QStringLiteral("page")))
                    k.setzen(QStringLiteral("page"), *seite);
                if (!k.attribut(QStringLiteral("title")))
                    if (const auto titel = kind.attribut(QStringLiteral("title")))
                        k.setzen(QStringLiteral("title"), *titel);
                k.kinder.removeIf([](const XmlKnoten& c) { return c.name == u"contents"; });
                const XmlKnoten* c = kind.kind(QStringLiteral("contents"));
                XmlKnoten neu;
                neu.name = QStringLiteral("contents");
                neu.text = c ? c->ganzerText() : QString();
                k.kinder.append(std::move(neu));
            }
            bool ok = false;
            const int seite = k.attribut(QStringLiteral("page")).value_or(QString()).trimmed().toInt(&ok);
            // Pages count from 0, so seitenzahl itself is already out of range. Missing, empty or
            // non-integer numbers fail in toInt and are skipped in the same way.
            if (!ok || seite < 0 || seite >= seitenzahl) {
                ++ergebnis.uebersprungen;
                continue;
            }
            const PdfPunkt o = ursprunge.value(seite);
            QList<AnmerkungPtr> gelesen = _anmerkungenAus(k);
            // Undoes the shift of the export: with the origin (10, 20), the point (110, 220) of
            // the file becomes (100, 200) on the page.
            for (AnmerkungPtr& a : gelesen)
                a = a->verschoben(-o.x, -o.y);
            // A mark far beyond any page is skipped: saved, its box would
            // hold numbers that other readers cannot read.
            const bool haltbar = std::all_of(gelesen.cbegin(), gelesen.cend(),
                                             [](const AnmerkungPtr& a) { return a->inGrenzen(); });
            // all_of is true for an empty list, so an element that yielded nothing needs its own
            // test or it would count as imported.
            if (gelesen.isEmpty() || !haltbar) {
                ++ergebnis.uebersprungen;
                continue;
            }
            ergebnis.anmerkungen[seite].append(gelesen);
            ++ergebnis.importiert;
        }
    }
    return ergebnis;
}

}  // namespace kommentar_xfdf
}  // namespace velmor
