// The save passes of the document structure.
#include "data/struktur/struktur_nachtrag.h"

#include "kern/fehler.h"
#include "data/pdf/info_schluessel.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/pdf/pdf_objekte.h"
#include "data/struktur/lesezeichen.h"

#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

namespace velmor::struktur_nachtrag {

namespace {

// The generation is written as 0 for new objects and existing pages alike, since only object
// numbers are passed around here.
QByteArray verweisText(qint64 nummer) { return QByteArray::number(nummer) + " 0 R"; }

// The catalog's number and dictionary, as the newest trailer names it.
std::optional<std::pair<qint64, QByteArray>> katalog(const PdfRoh& roh) {
    // Without a readable root the callers differ: the label and bookmark passes throw, the two
    // packet passes return an empty update.
    const std::optional<qint64> wurzel = PdfRoh::verweis(roh.trailer(), "/Root");
    if (!wurzel)
        return std::nullopt;
    const std::optional<QByteArray> dict = roh.dict(*wurzel);
    if (!dict)
        return std::nullopt;
    return std::pair{*wurzel, *dict};
}

// The catalog without any entry of `schluessel`. Should the catalog not
// parse, the entries of the forms `formen` still go (the rest of the text
// stays as it is).
QByteArray ohne(const QByteArray& dict, const char* schluessel, const QRegularExpression& formen) {
    if (const std::optional<QByteArray> ohneEintrag = pdf_nachtrag::ohneEintrag(dict, schluessel))
        return *ohneEintrag;
    // Latin-1 maps each byte to one character and back, so the bytes outside the removed matches
    // survive the detour through QString.
    return QString::fromLatin1(dict).remove(formen).toLatin1();
}

// Keys that pass are written as PDF names without any escaping, so spaces, delimiters and
// non-ASCII letters must not get through; an empty key is refused too.
bool nurBuchstaben(const QString& schluessel) {
    return !schluessel.isEmpty() && std::all_of(schluessel.cbegin(), schluessel.cend(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
}

// The lower-left corner of the page's crop box (else media box), from the
// page's own dictionary: the positions of the bookmarks count from it.
std::pair<double, double> untenLinks(const PdfRoh& roh, qint64 seite) {
    const std::optional<QByteArray> dict = roh.dict(seite);
    if (!dict)
        return {0, 0};
    // The media box is consulted only when no crop box can be read. Anything but four words counts
    // as an origin of 0, 0.
    std::optional<QList<QByteArray>> zahlen = pdf_nachtrag::klammerWoerter(*dict, "/CropBox");
    if (!zahlen)
        zahlen = pdf_nachtrag::klammerWoerter(*dict, "/MediaBox");
    if (!zahlen || zahlen->size() != 4)
        return {0, 0};
    // The two corners of a PDF box may be given in either order: [612 792 0 0] has its lower-left
    // corner at 0, 0 as well.
    return {std::min((*zahlen)[0].toDouble(), (*zahlen)[2].toDouble()),
            std::min((*zahlen)[1].toDouble(), (*zahlen)[3].toDouble())};
}

// The destination of an entry that leads to a page: the view it was read
// with and its numbers, moved onto the page's box; a place set here is
// /XYZ with its top, else the whole page.
QByteArray zielText(const PdfRoh& roh, qint64 seite, const LesezeichenEintrag& e) {
    using pdf_nachtrag::zahlGenau;
    const LesezeichenSicht& s = e.sicht;
    const QByteArray& art = s.art;
    const auto [links, unten] = untenLinks(roh, seite);
    // A number that was not set becomes the PDF null, which leaves that value of the view as it is
    // in the viewer. Set numbers are shifted: a top of 700 on a box that starts at 20 is written
    // as 720.
    const auto x = [&](const std::optional<double>& w) { return w ? zahlGenau(*w + links) : QByteArray("null"); };
    const auto y = [&](const std::optional<double>& w) { return w ? zahlGenau(*w + unten) : QByteArray("null"); };
    // The order of the cases is the fallback. A /FitR lacking one of its four numbers drops
    // through to /XYZ with its top if it has one, else to /Fit; an unfamiliar view name ends the
    // same way. A missing view name with a top takes the first case, so that left edge and zoom
    // are kept where set.
    QByteArray ansicht;
    if (art == "/XYZ" || (art.isEmpty() && e.oben))
        ansicht = "/XYZ " + x(s.links) + ' ' + y(e.oben) + ' ' + (s.zoom ? zahlGenau(*s.zoom) : QByteArray("null"));
    else if (art == "/FitH" || art == "/FitBH")
        ansicht = art + ' ' + y(e.oben);
    else if (art == "/FitV" || art == "/FitBV")
        ansicht = art + ' ' + x(s.links);
    else if (art == "/FitR" && s.links && s.unten && s.rechts && e.oben)
        ansicht = "/FitR " + x(s.links) + ' ' + y(s.unten) + ' ' + x(s.rechts) + ' ' + y(e.oben);
    else if (art == "/FitB")
        ansicht = art;
    else if (e.oben)
        ansicht = "/XYZ null " + y(e.oben) + " null";
    else
        ansicht = "/Fit";
    return '[' + verweisText(seite) + ' ' + ansicht + ']';
}

// The colour and style entries of an item, as read.
QByteArray aussehenText(const LesezeichenAussehen& a) {
    // Each entry brings its own leading space, so the result can be appended directly and is empty
    // when neither is set.
    QByteArray text;
    if (a.farbe)
        text += " /C [" + pdf_nachtrag::zahlGenau((*a.farbe)[0]) + ' ' + pdf_nachtrag::zahlGenau((*a.farbe)[1]) + ' ' +
                pdf_nachtrag::zahlGenau((*a.farbe)[2]) + ']';
    if (a.stil)
        text += " /F " + QByteArray::number(*a.stil);
    return text;
}

}  // namespace

// Builds a complete new information dictionary instead of editing the old one: an entry that is
// neither in `metadaten` nor in `zusaetze` is gone afterwards. The values of `zusaetze` are copied
// as they are and must already be PDF syntax, with their keys carrying the slash, which is the
// form infoZusaetze returns.
PdfNachtrag metadatenSchreiben(const QByteArray& pdf, const QList<QPair<QString, QString>>& metadaten,
                               const QDateTime& jetzt, const QList<QPair<QByteArray, QByteArray>>& zusaetze) {
    const PdfRoh roh(pdf);
    // A key given twice keeps its first place and its last value.
    QList<QPair<QString, QString>> eintraege;
    const auto setzen = [&eintraege](const QString& schluessel, const QString& wert) {
        for (auto& eintrag : eintraege) {
            if (eintrag.first == schluessel) {
                eintrag.second = wert;
                return;
            }
        }
        eintraege.append({schluessel, wert});
    };
    for (const auto& [schluessel, wert] : metadaten) {
        // A blank value is skipped, which removes the entry, as nothing is taken over from the old
        // dictionary here.
        if (nurBuchstaben(schluessel) && !wert.trimmed().isEmpty())
            setzen(schluessel, wert);
    }
    // Set after the caller's entries so that these two values win. A Producer given by the caller
    // keeps its place in the order but not its value.
    setzen(QStringLiteral("Producer"), QStringLiteral("Velmor PDF"));
    setzen(QStringLiteral("ModDate"), pdf_nachtrag::pdfDatum(jetzt));

    QByteArray dict = "<<";
    // Holds the keys with their slash, the form used by `zusaetze`, so both sources compare
    // directly. A duplicate key in the dictionary would leave readers to choose.
    QSet<QByteArray> geschrieben;
    for (const auto& [schluessel, wert] : eintraege) {
        geschrieben.insert('/' + schluessel.toLatin1());
        dict += " /" + schluessel.toLatin1() + ' ' + pdf_nachtrag::pdfText(wert);
    }
    for (const auto& [schluessel, wert] : zusaetze) {
        // An edited entry takes precedence over a carried one, and among carried duplicates the
        // first stays.
        if (geschrieben.contains(schluessel))
            continue;
        geschrieben.insert(schluessel);
        dict += ' ' + schluessel + ' ' + wert;
    }
    dict += " >>";
    // The new dictionary takes the next object number; its reference goes along with the update
    // because a PDF names this dictionary in the trailer.
    const qint64 info = roh.groesse();
    return roh.nachtrag({{info, dict}}, verweisText(info));
}

namespace {

// The identification entries of a packet (namespace prefix and local name
// to value), written as attributes or as elements; empty when it does not
// parse as XML.
QList<QPair<QString, QString>> kennungen(const QByteArray& packet) {
    // Entries are recognised by namespace address, not by the prefix the packet happens to use.
    // The results always carry the short names listed here, which is what xmpBereinigen filters by
    // and declares.
    static const QList<QPair<QString, QString>> raeume{{QStringLiteral("http://www.aiim.org/pdfa/ns/id/"), QStringLiteral("pdfaid")},
                                                       {QStringLiteral("http://www.aiim.org/pdfua/ns/id/"), QStringLiteral("pdfuaid")}};
    const auto praefix = [](QStringView raum) -> QString {
        for (const auto& [uri, kurz] : raeume)
            if (raum == uri)
                return kurz;
        return {};
    };
    QList<QPair<QString, QString>> ergebnis;
    // The first non-blank value of a name is kept and later ones are passed over, so the rebuilt
    // packet holds each name once.
    const auto merken = [&ergebnis](const QString& name, const QString& wert) {
        if (!wert.trimmed().isEmpty() && std::none_of(ergebnis.cbegin(), ergebnis.cend(), [&](const auto& e) { return e.first == name; }))
            ergebnis.append({name, wert.trimmed()});
    };
    QXmlStreamReader leser(packet);
    while (!leser.atEnd()) {
        if (leser.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Covers the short form, in which a description carries the value itself: an attribute
        // pdfaid:part="2" gives "pdfaid:part" with "2".
        for (const QXmlStreamAttribute& a : leser.attributes())
            if (const QString k = praefix(a.namespaceUri()); !k.isEmpty())
                merken(k + u':' + a.name().toString(), a.value().toString());
        if (const QString k = praefix(leser.namespaceUri()); !k.isEmpty()) {
            const QString name = k + u':' + leser.name().toString();
            // Reads up to the matching end tag and leaves out the text of nested elements.
            merken(name, leser.readElementText(QXmlStreamReader::SkipChildElements));
        }
    }
    // A parse error discards the entries already collected as well, since a broken packet is not
    // taken as evidence for some of them.
    if (leser.hasError())
        return {};
    return ergebnis;
}

QString xmlText(const QString& text) {
    QString t = text;
    // The ampersand has to go first; replaced last, it would turn a fresh "&lt;" into "&amp;lt;".
    // Quotes stay as they are, so the result suits element content but not attribute values.
    return t.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
}

}  // namespace

namespace {

const QString rdfRaum = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");

// Where an entry of the document information stands in a packet, and how:
// a language alternative, an ordered list or a plain text.
struct XmpEigenschaft {
    // The key in the document information, without slash; changes are looked up under it.
    const char* info;
    const char* raum;
    // Used only when a property is added to the packet. When looking one up, the namespace and the
    // local name decide.
    const char* praefix;
    const char* name;
    enum { alternative, folge, text } art;
};
// The names cross over: Author corresponds to dc:creator, while Creator, the producing
// application, corresponds to xmp:CreatorTool. A changed key that is not listed here, such as
// ModDate, has no effect on the packet.
constexpr XmpEigenschaft xmpEigenschaften[] = {
    {"Title", "http://purl.org/dc/elements/1.1/", "dc", "title", XmpEigenschaft::alternative},
    {"Author", "http://purl.org/dc/elements/1.1/", "dc", "creator", XmpEigenschaft::folge},
    {"Subject", "http://purl.org/dc/elements/1.1/", "dc", "description", XmpEigenschaft::alternative},
    {"Keywords", "http://ns.adobe.com/pdf/1.3/", "pdf", "Keywords", XmpEigenschaft::text},
    {"Creator", "http://ns.adobe.com/xap/1.0/", "xmp", "CreatorTool", XmpEigenschaft::text},
    {"Producer", "http://ns.adobe.com/pdf/1.3/", "pdf", "Producer", XmpEigenschaft::text},
};

// The result points into the constant table, so it stays valid while the XML reader moves on.
const XmpEigenschaft* eigenschaft(QStringView raum, QStringView name) {
    for (const XmpEigenschaft& e : xmpEigenschaften)
        if (raum == QLatin1String(e.raum) && name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

void eigenschaftSchreiben(QXmlStreamWriter& w, const XmpEigenschaft& e, const QString& wert) {
    w.writeStartElement(QLatin1String(e.raum), QLatin1String(e.name));
    if (e.art == XmpEigenschaft::text) {
        w.writeCharacters(wert);
    } else {
        // The value becomes a single list item even where the form allows more: an Author naming
        // two people stays one text in one rdf:li.
        w.writeStartElement(rdfRaum, e.art == XmpEigenschaft::alternative ? QStringLiteral("Alt") : QStringLiteral("Seq"));
        w.writeStartElement(rdfRaum, QStringLiteral("li"));
        // Attributes must be written before the text, because the first character closes the start
        // tag. A language alternative needs its default entry marked this way.
        if (e.art == XmpEigenschaft::alternative)
            w.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("x-default"));
        w.writeCharacters(wert);
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
}

// Copies a start element with its own prefixes: declarations first, so
// that the writer uses them instead of making up its own.
void anfangKopieren(QXmlStreamWriter& w, const QXmlStreamReader& r, const QXmlStreamAttributes& attribute) {
    // The attributes are passed separately because xmpAbgleichen may have changed or dropped some
    // of those the reader holds.
    for (const QXmlStreamNamespaceDeclaration& d : r.namespaceDeclarations())
        w.writeNamespace(d.namespaceUri().toString(), d.prefix().toString());
    w.writeStartElement(r.namespaceUri().toString(), r.name().toString());
    for (const QXmlStreamAttribute& a : attribute) {
        // Names without a namespace and those beginning with xml: need no declaration, so they are
        // written by their qualified name; the others go through the writer, which assigns the
        // prefix declared for their namespace.
        if (a.namespaceUri() == QLatin1String("http://www.w3.org/XML/1998/namespace") || a.namespaceUri().isEmpty())
            w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
        else
            w.writeAttribute(a);
    }
}

}  // namespace

// Copies the packet token by token and exchanges only the properties named in `aenderungen`: the
// first occurrence takes the new value, repeats are dropped, and what was not found is added
// before the RDF element closes. The update is empty when the file has no readable packet or the
// packet is not well-formed XML, so the old one then stays.
PdfNachtrag xmpAbgleichen(const QByteArray& pdf, const QList<QPair<QString, QString>>& aenderungen) {
    const PdfRoh roh(pdf);
    const std::optional<std::pair<qint64, QByteArray>> k = katalog(roh);
    const std::optional<qint64> nummer = k ? PdfRoh::verweis(k->second, "/Metadata") : std::nullopt;
    if (!nummer || !roh.dict(*nummer))
        return {};
    const std::optional<QByteArray> alt = PdfObjekte::text(pdf).stromDaten(*nummer);
    if (!alt)
        return {};
    // Entries to change: a blank value removes the property.
    QHash<QString, QString> werte;
    // Three states follow from this table: a key not in it is copied untouched, a key with an
    // empty value is dropped from the packet, and a key with text is replaced. If a key is given
    // twice, the last value counts.
    for (const auto& [schluessel, wert] : aenderungen)
        werte.insert(schluessel, wert.trimmed().isEmpty() ? QString() : wert);
    const auto schreiben = [&werte](const QString& info) { return !werte.value(info).isEmpty(); };
    QSet<QString> geschrieben;
    QString packet;
    QXmlStreamWriter w(&packet);
    QXmlStreamReader r(*alt);
    while (!r.atEnd()) {
        switch (r.readNext()) {
        // The XML declaration is not copied, so an encoding named there cannot contradict the
        // UTF-8 in which the packet is written back.
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::Invalid:
            break;
        case QXmlStreamReader::StartElement: {
            if (const XmpEigenschaft* e = eigenschaft(r.namespaceUri(), r.name());
                e && werte.contains(QLatin1String(e->info))) {
                // Moves the reader to the end tag of the old property. The loop therefore never
                // sees that tag, which would otherwise close an element the writer had not opened.
                r.skipCurrentElement();
                const QString info = QLatin1String(e->info);
                if (schreiben(info) && !geschrieben.contains(info)) {
                    eigenschaftSchreiben(w, *e, werte.value(info));
                    geschrieben.insert(info);
                }
                break;
            }
            // Properties written as attributes of a description.
            QXmlStreamAttributes attribute;
            for (const QXmlStreamAttribute& a : r.attributes()) {
                const XmpEigenschaft* e = eigenschaft(a.namespaceUri(), a.name());
                if (!e || !werte.contains(QLatin1String(e->info))) {
                    attribute.append(a);
                    continue;
                }
                const QString info = QLatin1String(e->info);
                // Only plain texts can stand in an attribute. A title, author or subject found
                // here is dropped and comes back in its list form at the end of the RDF element.
                if (e->art == XmpEigenschaft::text && schreiben(info) && !geschrieben.contains(info)) {
                    attribute.append(a.namespaceUri().toString(), a.name().toString(), werte.value(info));
                    geschrieben.insert(info);
                }
            }
            anfangKopieren(w, r, attribute);
            break;
        }
        case QXmlStreamReader::EndElement:
            // The last point at which a description can still be added inside the RDF element; its
            // end tag is written after the additions.
            if (r.namespaceUri() == rdfRaum && r.name() == QLatin1String("RDF")) {
                QList<const XmpEigenschaft*> fehlend;
                for (const XmpEigenschaft& e : xmpEigenschaften)
                    if (schreiben(QLatin1String(e.info)) && !geschrieben.contains(QLatin1String(e.info)))
                        fehlend.append(&e);
                if (!fehlend.isEmpty()) {
                    // Declared ahead of the start element, so that the declarations land on the
                    // new description and its properties use the usual prefixes.
                    for (const XmpEigenschaft* e : fehlend)
                        w.writeNamespace(QLatin1String(e->raum), QLatin1String(e->praefix));
                    w.writeStartElement(rdfRaum, QStringLiteral("Description"));
                    // An empty rdf:about makes the description refer to the document that contains
                    // the packet.
                    w.writeAttribute(rdfRaum, QStringLiteral("about"), QString());
                    for (const XmpEigenschaft* e : fehlend)
                        eigenschaftSchreiben(w, *e, werte.value(QLatin1String(e->info)));
                    w.writeEndElement();
                }
            }
            w.writeCurrentToken(r);
            break;
        default:
            // White space, comments and processing instructions pass through, among them the
            // xpacket lines that frame the packet.
            w.writeCurrentToken(r);
        }
    }
    // The loop also ends on a parse error, with half a packet written; that half is thrown away
    // here.
    if (r.hasError())
        return {};
    // Encoded before measuring, because /Length counts bytes and an "ä" takes two of them in
    // UTF-8.
    const QByteArray daten = packet.toUtf8();
    // Written under the old object number, so the catalog's reference still fits. The new
    // dictionary names no filter, as the data go in uncompressed.
    return roh.nachtrag({{*nummer, "<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(daten.size()) +
                                       " >>\nstream\n" + daten + "\nendstream"}});
}

// Replaces the whole packet by a fresh one that keeps only the PDF/A and PDF/UA identification.
// Unlike xmpAbgleichen it also writes when the old data cannot be read or parsed; the new packet
// then has no descriptions at all.
PdfNachtrag xmpBereinigen(const QByteArray& pdf) {
    const PdfRoh roh(pdf);
    const std::optional<std::pair<qint64, QByteArray>> k = katalog(roh);
    if (!k)
        return {};
    const std::optional<qint64> nummer = PdfRoh::verweis(k->second, "/Metadata");
    if (!nummer || !roh.dict(*nummer))
        return {};
    const std::optional<QByteArray> alt = PdfObjekte::text(pdf).stromDaten(*nummer);
    const QList<QPair<QString, QString>> behalten = alt ? kennungen(*alt) : QList<QPair<QString, QString>>{};
    QString packet = QStringLiteral("<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                                    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                                    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">");
    // One description per namespace, and none for a namespace without entries. The prefix
    // including its colon is compared, so "pdfaid:" does not catch a longer prefix.
    for (const QString raum : {QStringLiteral("pdfaid"), QStringLiteral("pdfuaid")}) {
        QString eintraege;
        for (const auto& [name, wert] : behalten)
            if (name.startsWith(raum + u':'))
                eintraege += u'<' + name + u'>' + xmlText(wert) + QStringLiteral("</") + name + u'>';
        if (eintraege.isEmpty())
            continue;
        // The entries are appended after arg() has run, so a percent sign followed by a digit in a
        // value is not taken for a placeholder.
        packet += QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:%1=\"http://www.aiim.org/%2/ns/id/\">")
                      .arg(raum, raum == QStringLiteral("pdfaid") ? QStringLiteral("pdfa") : QStringLiteral("pdfua")) +
                  eintraege + QStringLiteral("</rdf:Description>");
    }
    packet += QStringLiteral("</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
    const QByteArray daten = packet.toUtf8();
    return roh.nachtrag({{*nummer, "<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(daten.size()) +
                                       " >>\nstream\n" + daten + "\nendstream"}});
}

// Collects the entries beyond the standard keys as raw PDF text, ready to be handed to
// metadatenSchreiben. A file that cannot be read yields an empty list instead of an exception, as
// these entries are an extra the save can do without.
QList<QPair<QByteArray, QByteArray>> infoZusaetze(const QByteArray& pdf) {
    static const QSet<QByteArray> standard = [] {
        QSet<QByteArray> s;
        for (const std::string_view schluessel : standardInfoSchluessel)
            s.insert('/' + QByteArray(schluessel.data(), qsizetype(schluessel.size())));
        return s;
    }();
    QList<QPair<QByteArray, QByteArray>> ergebnis;
    try {
        const PdfRoh roh(pdf);
        // Strings of an encrypted file are cipher text under that file's key.
        const bool verschluesselt = roh.trailer().contains("/Encrypt");
        std::optional<QByteArray> info;
        // The dictionary is normally an object of its own, but one written directly into the
        // trailer is accepted too.
        if (const std::optional<qint64> nummer = PdfRoh::verweis(roh.trailer(), "/Info"))
            info = roh.dict(*nummer);
        else if (const std::optional<QByteArray> direkt = pdf_nachtrag::eintragWert(roh.trailer(), "/Info");
                 direkt && direkt->startsWith("<<"))
            info = direkt;
        if (!info)
            return {};
        const std::optional<QList<pdf_nachtrag::DictEintrag>> eintraege = pdf_nachtrag::dictEintraege(*info);
        if (!eintraege)
            return {};
        for (const pdf_nachtrag::DictEintrag& e : *eintraege) {
            if (standard.contains(e.schluessel))
                continue;
            switch (e.wert.art()) {
            case PdfWert::Art::zeichenkette:
                if (verschluesselt)
                    break;
                // The source bytes are taken instead of the parsed value, so the escapes and the
                // notation of the string stay as they were.
                ergebnis.append({e.schluessel, info->mid(e.wertStart, e.ende - e.wertStart).trimmed()});
                break;
            // Encryption in PDF covers strings and streams only, so these kinds are readable in an
            // encrypted file as well.
            case PdfWert::Art::name:
            case PdfWert::Art::ganzzahl:
            case PdfWert::Art::zahl:
            case PdfWert::Art::wahrheitswert:
                ergebnis.append({e.schluessel, info->mid(e.wertStart, e.ende - e.wertStart).trimmed()});
                break;
            // Arrays, dictionaries and references are left behind: they can name object numbers,
            // which mean something only in the file they come from.
            default:
                break;
            }
        }
    } catch (const Fehler&) {
        return {};
    }
    return ergebnis;
}

// An empty `pageLabelsDict` asks for removal; any other text is stored unchecked as a new object
// of its own. A file without a readable catalog throws, as there is nowhere to attach the labels.
PdfNachtrag seitenbeschriftungenSchreiben(const QByteArray& pdf, const QByteArray& pageLabelsDict) {
    static const QRegularExpression verweise(QStringLiteral("/PageLabels\\s+\\d+\\s+\\d+\\s+R"));
    const PdfRoh roh(pdf);
    const auto wurzel = katalog(roh);
    if (!wurzel)
        throw Fehler(QStringLiteral("Kein Katalog für die Seitenbeschriftungen"));
    // No ranges: the labels are the plain page numbers, and a tree the file
    // had goes from the catalog.
    if (pageLabelsDict.isEmpty()) {
        const QByteArray ohneBaum = ohne(wurzel->second, "/PageLabels", verweise);
        // The texts are compared as well because the pattern fallback in `ohne` can remove an
        // entry from a catalog that does not parse.
        if (!pdf_nachtrag::eintragWert(wurzel->second, "/PageLabels") && ohneBaum == wurzel->second)
            return {};
        return roh.nachtrag({{wurzel->first, ohneBaum}});
    }
    const qint64 nummer = roh.groesse();
    // Exactly one /PageLabels entry: one written directly into the catalog
    // goes as well as a reference, or readers would pick either.
    const QByteArray neu = pdf_nachtrag::mitEintraegen(ohne(wurzel->second, "/PageLabels", verweise),
                                                       "/PageLabels " + verweisText(nummer));
    // Tree and catalog go out in one update, so no state of the file has a catalog naming an
    // object that is not there yet.
    return roh.nachtrag({{nummer, pageLabelsDict}, {wurzel->first, neu}});
}

// Writes the bookmarks as a new outline tree and points the catalog at it. It runs in fixed steps:
// filter the entries, even out their levels, derive the links between them, number and write the
// objects, and finally exchange the catalog entries. An empty list, or one with no usable entry,
// returns an empty update, so an outline the file already has stays in place.
PdfNachtrag lesezeichenSchreiben(const QByteArray& pdf, const QList<LesezeichenEintrag>& eintraege,
                                 std::optional<qsizetype> seitenzahl,
                                 const QList<std::optional<umriss::ZielWieGelesen>>& wieGelesen) {
    if (eintraege.isEmpty())
        return {};
    const PdfRoh roh(pdf);
    const auto wurzel = katalog(roh);
    if (!wurzel)
        throw FormatFehler(QStringLiteral("Kein Katalog"));
    const QList<qint64> seiten = pdf_nachtrag::seitenObjekte(roh);
    // A tree this reader follows otherwise than the engine: the pages
    // cannot be told apart by their position.
    if (seitenzahl && seiten.size() != *seitenzahl)
        throw FormatFehler(QStringLiteral("Seitenbaum nicht lesbar"));
    QList<LesezeichenEintrag> gueltig;
    // Filled in step with `gueltig`, so that one index serves both lists after entries have been
    // dropped.
    QList<std::optional<umriss::ZielWieGelesen>> gelesen;
    for (qsizetype i = 0; i < eintraege.size(); ++i) {
        const LesezeichenEintrag& e = eintraege[i];
        // An entry with an action needs no page. Any other must lead to an existing one, which is
        // what makes the later access to `seiten` valid.
        if (e.aktion || (e.seite >= 0 && e.seite < seiten.size())) {
            gueltig.append(e);
            gelesen.append(wieGelesen.value(i));
        }
    }
    if (gueltig.isEmpty())
        return {};
    // Has to follow the filter, because a dropped parent can leave a gap in the levels. The read
    // destinations are still looked up by position afterwards, so count and order must not change
    // here.
    gueltig = lesezeichen::ebenenGlaetten(
        gueltig, [](const LesezeichenEintrag& e) { return e.ebene; },
        [](LesezeichenEintrag e, int ebene) {
            e.ebene = ebene;
            return e;
        });

    // The tree: parent of an entry is the nearest earlier one with a smaller
    // level (-1: the root); the children stand in list order.
    const qsizetype n = gueltig.size();
    QList<qsizetype> eltern(n, -1);
    QList<qsizetype> stelle(n, 0);          // among its siblings
    QList<QList<qsizetype>> kinder(n + 1);  // index n: the root
    QList<qsizetype> pfad;                  // the open ancestors
    for (qsizetype i = 0; i < n; ++i) {
        // Entries of the same level are closed too, so siblings share a parent. Levels 0, 1, 1, 0
        // give the parents -1, 0, 0, -1, and entries 0 and 3 stand under the root.
        while (!pfad.isEmpty() && gueltig[pfad.last()].ebene >= gueltig[i].ebene)
            pfad.removeLast();
        eltern[i] = pfad.isEmpty() ? -1 : pfad.last();
        QList<qsizetype>& geschwister = kinder[eltern[i] < 0 ? n : eltern[i]];
        stelle[i] = geschwister.size();
        geschwister.append(i);
        pfad.append(i);
    }
    // Descendants at every depth: an entry's subtree is the run of later
    // entries deeper than it, so one backward pass adds them up.
    QList<qint64> nachkommen;
    nachkommen.fill(0, n);
    // Children stand behind their parent, so going backwards an entry's own sum is complete before
    // it is passed up. Levels 0, 1, 2, 0 give 2, 1, 0, 0.
    for (qsizetype i = n - 1; i >= 0; --i) {
        if (eltern[i] >= 0)
            nachkommen[eltern[i]] += 1 + nachkommen[i];
    }

    const qint64 wurzelNummer = roh.groesse();
    // The numbers are fixed before any object is written, so entries can refer to siblings and
    // children that come later. If the next number is 100, the root takes 100 and entry 0 takes
    // 101.
    const auto nummer = [&](qsizetype i) { return i == n ? wurzelNummer : wurzelNummer + 1 + i; };
    QMap<qint64, QByteArray> objekte;
    for (qsizetype i = 0; i < n; ++i) {
        const LesezeichenEintrag& e = gueltig[i];
        const QList<qsizetype>& geschwister = kinder[eltern[i] < 0 ? n : eltern[i]];
        QByteArray dict = "<< /Title " + pdf_nachtrag::pdfText(e.titel) + " /Parent " +
                          verweisText(nummer(eltern[i] < 0 ? n : eltern[i]));
        if (stelle[i] > 0)
            dict += " /Prev " + verweisText(nummer(geschwister[stelle[i] - 1]));
        if (stelle[i] + 1 < geschwister.size())
            dict += " /Next " + verweisText(nummer(geschwister[stelle[i] + 1]));
        // Entries without children get none of these keys. A negative /Count is how PDF marks an
        // item as closed.
        if (!kinder[i].isEmpty()) {
            dict += " /First " + verweisText(nummer(kinder[i].first())) + " /Last " +
                    verweisText(nummer(kinder[i].last())) + " /Count " +
                    QByteArray::number(e.geschlossen ? -nachkommen[i] : nachkommen[i]);
        }
        dict += aussehenText(e.aussehen);
        // Three sources in order of precedence: an action is copied as it stands, and an empty one
        // leaves the entry without any target; a destination as it was read is put back together,
        // with the page reference renewed if it has one; otherwise the destination is built from
        // page and view.
        if (e.aktion) {
            if (!e.aktion->isEmpty())
                dict += ' ' + *e.aktion;
        }
        else if (const std::optional<umriss::ZielWieGelesen>& g = gelesen[i])
            dict += ' ' + g->vor + (g->mitSeite ? verweisText(seiten[e.seite]) : QByteArray()) + g->nach;
        else
            dict += " /Dest " + zielText(roh, seiten[e.seite], e);
        objekte.insert(nummer(i), dict + " >>");
    }
    // The root has children for certain: the first entry finds no earlier one and so always hangs
    // on it.
    objekte.insert(wurzelNummer, "<< /Type /Outlines /First " + verweisText(nummer(kinder[n].first())) + " /Last " +
                                     verweisText(nummer(kinder[n].last())) + " /Count " + QByteArray::number(n) +
                                     " >>");

    static const QRegularExpression gliederung(QStringLiteral("/Outlines\\s+\\d+\\s+\\d+\\s+R"));
    static const QRegularExpression modus(QStringLiteral("/PageMode\\s*/[A-Za-z0-9_]*"));
    const QByteArray ohneGliederung = ohne(wurzel->second, "/Outlines", gliederung);
    // Works on the result of the previous removal, so that the catalog loses both old entries
    // before the new pair is added and neither key stands there twice.
    const QByteArray ohneModus = ohne(ohneGliederung, "/PageMode", modus);
    // The catalog keeps its number and goes into the same update as the tree. /UseOutlines asks
    // viewers to show the bookmarks on opening and replaces whatever mode was set before.
    objekte.insert(wurzel->first, pdf_nachtrag::mitEintraegen(
                                      ohneModus, "/Outlines " + verweisText(wurzelNummer) + " /PageMode /UseOutlines"));
    return roh.nachtrag(objekte);
}

PdfNachtrag linkZieleSchreiben(const QByteArray& pdf) { return linkZieleSchreiben(PdfRoh(pdf)); }

// Turns the page markers in link annotations into real destinations: a marker with (3) gets /Dest
// with the third page and /Fit. The marker itself stays in the dictionary. Objects are rewritten
// under their own numbers, and streams are left alone.
PdfNachtrag linkZieleSchreiben(const PdfRoh& roh) {
    static const QRegularExpression marke(QStringLiteral("/VelmorLinkSeite\\s*\\((\\d+)\\)"));
    const QList<qint64> kandidaten = roh.mitSchluessel("/VelmorLinkSeite");
    if (kandidaten.isEmpty())
        return {};
    const QList<qint64> seiten = pdf_nachtrag::seitenObjekte(roh);
    QMap<qint64, QByteArray> objekte;
    for (const qint64 nummer : kandidaten) {
        const std::optional<QByteArray> koerper = roh.objekt(nummer);
        if (!koerper)
            continue;
        QList<QRegularExpressionMatch> treffer;
        // Read as Latin-1, so a match position in the text is also the byte offset in the object,
        // as the search for the surrounding dictionaries needs.
        for (auto it = marke.globalMatch(QString::fromLatin1(*koerper)); it.hasNext();)
            treffer.append(it.next());
        QList<qsizetype> positionen;
        for (const QRegularExpressionMatch& m : treffer)
            positionen.append(m.capturedStart());
        // One object can hold several links, for instance a page with its annotations written
        // inline, so each marker is paired with the dictionary directly around it.
        const QList<std::optional<qsizetype>> dicts = pdf_nachtrag::_innersteDicts(*koerper, positionen);
        QByteArray text = *koerper;
        // From the last to the first, so earlier positions stay valid.
        for (qsizetype k = treffer.size() - 1; k >= 0; --k) {
            bool ok = false;
            const qint64 seite = treffer[k].captured(1).toLongLong(&ok);
            // Page numbers in markers count from 1. A number that is 0, beyond the last page or
            // too long for 64 bits leaves the link as it is, as does a marker without a
            // surrounding dictionary.
            if (!ok || seite < 1 || seite > seiten.size() || !dicts[k])
                continue;
            const qsizetype start = *dicts[k];
            // Determined in the changed text, not in the original, because an insertion further in
            // may already have made this dictionary longer.
            const qsizetype ende = pdf_nachtrag::dictEnde(text, start);
            const QByteArray dict = text.sliced(start, ende - start);
            // A link that has a destination keeps it. This also makes a second run over the same
            // file change nothing, although the markers are still there.
            if (dict.contains("/Dest"))
                continue;
            text.replace(start, ende - start,
                         pdf_nachtrag::mitEintraegen(dict, "/Dest [" + verweisText(seiten[seite - 1]) + " /Fit]"));
        }
        // Only what changed: an object whose marker stood in a string or
        // whose link already leads somewhere is not written again.
        if (text != *koerper && !pdf_nachtrag::istStrom(roh, nummer))
            objekte.insert(nummer, text);
    }
    // Markers were found but none led to a change, so no update is appended.
    if (objekte.isEmpty())
        return {};
    return roh.nachtrag(objekte);
}

}  // namespace velmor::struktur_nachtrag
