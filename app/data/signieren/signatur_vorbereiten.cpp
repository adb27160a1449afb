#include "data/signieren/signatur_vorbereiten.h"
#include "data/signieren/signaturen_finden.h"

#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/signieren/signatur_erscheinung.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace velmor::signatur {

namespace {

QByteArray nr(qint64 n) { return QByteArray::number(n); }
QByteArray ref(qint64 n) { return nr(n) + " 0 R"; }
// A reference to an object of the file, with its generation.
QByteArray ref(const PdfRoh& roh, qint64 n) { return nr(n) + ' ' + nr(roh.generation(n)) + " R"; }

// The first entry of `schluessel` in a dictionary text, none without one.
// A dictionary that does not parse stops the preparation: a guess at its
// end could write the field into the wrong place.
std::optional<pdf_nachtrag::DictEintrag> eintrag(QByteArrayView dict, QByteArrayView schluessel) {
    const auto eintraege = pdf_nachtrag::dictEintraege(dict);
    if (!eintraege)
        throw FormatFehler(QStringLiteral("Dictionary nicht geschlossen"));
    for (const pdf_nachtrag::DictEintrag& e : *eintraege)
        if (e.schluessel == schluessel)
            return e;
    return std::nullopt;
}

// An array object's text with the reference added at its end.
QByteArray arrayMit(const PdfAenderungen& a, qint64 array, qint64 nummer) {
    QByteArray text = a.geaendert(array).value_or(a.roh().objekt(array).value_or("[]"));
    const qsizetype ende = text.lastIndexOf(']');
    if (ende < 0)
        throw FormatFehler(QStringLiteral("Array nicht geschlossen"));
    return text.left(ende) + ' ' + ref(nummer) + ']';
}

// Adds `nummer` to the array under `schluessel` of the dictionary: inside an
// array written there (first or last), in the array object it refers to
// (the dictionary stays), or as a new array.
QByteArray inArray(PdfAenderungen& a, const QByteArray& dict, QByteArrayView schluessel, qint64 nummer,
                   bool vorne) {
    const std::optional<pdf_nachtrag::DictEintrag> e = eintrag(dict, schluessel);
    if (!e)
        return pdf_nachtrag::mitEintraegen(dict, schluessel.toByteArray() + " [" + ref(nummer) + ']');
    if (const std::optional<PdfVerweis> v = e->wert.verweis()) {
        a.setzen(v->nummer, arrayMit(a, v->nummer, nummer));
        return dict;
    }
    if (!e->wert.liste()) {
        // Anything else under the key is no array a reader could use: it
        // gives way to one that holds the field.
        QByteArray text = dict;
        return text.replace(e->wertStart, e->ende - e->wertStart, '[' + ref(nummer) + ']');
    }
    QByteArray text = dict;
    if (vorne)
        return text.insert(e->wertStart + 1, ref(nummer) + ' ');
    const qsizetype ende = pdf_nachtrag::arrayEnde(text, e->wertStart) - 1;
    return text.insert(ende, ' ' + ref(nummer));
}

// The form dictionary with the field first in /Fields and /SigFlags 3
// (signatures exist, the file is only appended to).
QByteArray formMitFeld(PdfAenderungen& a, const QByteArray& form, qint64 feld) {
    QByteArray text = pdf_nachtrag::ohneEintrag(form, "/SigFlags").value_or(form);
    text = inArray(a, text, "/Fields", feld, true);
    return pdf_nachtrag::mitEintraegen(text, "/SigFlags 3");
}

// The lower-left corner of the page's own crop box, else its media box.
std::pair<double, double> boxEcke(const QByteArray& seite) {
    static const QRegularExpression crop(QStringLiteral(R"(/CropBox\s*\[([^\]]*)\])"));
    static const QRegularExpression media(QStringLiteral(R"(/MediaBox\s*\[([^\]]*)\])"));
    const QString text = QString::fromLatin1(seite);
    QRegularExpressionMatch m = crop.match(text);
    if (!m.hasMatch())
        m = media.match(text);
    if (!m.hasMatch())
        return {0, 0};
    const QStringList teile = m.captured(1).split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
    if (teile.size() < 4)
        throw FormatFehler(QStringLiteral("Seitenrahmen mit weniger als vier Zahlen"));
    double z[4];
    for (int i = 0; i < 4; ++i)
        z[i] = teile[i].toDouble();
    return {std::min(z[0], z[2]), std::min(z[1], z[3])};
}

QByteArray zehn(qint64 z) { return QByteArray::number(z).rightJustified(10, '0'); }

}  // namespace

bool schonSigniert(const QByteArray& pdf) {
    // Signature dictionaries among the file's objects, not the words in its
    // bytes: a comment or a string that reads "/ByteRange [" signs nothing.
    return !signaturenFinden(pdf).isEmpty();
}

int _feldNummer(const QByteArray& pdf, const QList<QByteArray>& praefixe) {
    // One pass per prefix collecting the numbers in use: asking for each k
    // in turn would read a file that names many fields once per name.
    QSet<qint64> belegt;
    const QByteArrayView text(pdf);
    for (const QByteArray& praefix : praefixe) {
        const QByteArray anfang = '(' + praefix;
        const qsizetype n = anfang.size();
        for (qsizetype i = text.indexOf(anfang); i >= 0; i = text.indexOf(anfang, i + 1)) {
            qsizetype j = i + n;
            while (j < text.size() && j - i - n < 10 && text[j] >= '0' && text[j] <= '9')
                ++j;
            const QByteArrayView ziffern = text.sliced(i + n, j - i - n);
            // Only the number's own decimal form names it: "(Signatur01)"
            // is not field 1.
            if (ziffern.isEmpty() || j >= text.size() || text[j] != ')' || ziffern.front() == '0')
                continue;
            belegt.insert(ziffern.toLongLong());
        }
    }
    int k = 1;
    while (belegt.contains(k))
        ++k;
    return k;
}

QString _feldName(int k) { return sprache::tr("Signatur") + QString::number(k); }

SignaturVorbereitung signaturVorbereiten(const QByteArray& pdf, const SignaturAngaben& angaben) {
    const PdfRoh roh(pdf);
    if (angaben.zertifizieren && schonSigniert(pdf))
        throw ZustandsFehler(QStringLiteral("Das Dokument ist schon signiert, zertifizieren geht nur als erste Signatur"));
    const QList<qint64> seitenObjekte = pdf_nachtrag::seitenObjekte(roh);

    // The signature's page keeps its own rotation even when it is listed
    // among the further pages.
    QMap<int, int> seiten{{angaben.seite, angaben.drehung}};
    if (angaben.rechteck)
        for (auto it = angaben.weitereSeiten.cbegin(); it != angaben.weitereSeiten.cend(); ++it)
            if (it.key() != angaben.seite)
                seiten.insert(it.key(), it.value());
    for (const int s : seiten.keys())
        if (s < 0 || s >= seitenObjekte.size())
            throw BereichsFehler(QStringLiteral("Seite {0} gibt es nicht"), {QString::number(s + 1)});

    const QDateTime zeit = angaben.zeit.value_or(QDateTime::currentDateTime());
    PdfAenderungen a(roh);
    const qint64 feld = a.neu({});
    const qint64 sig = a.neu({});
    QMap<int, qint64> annotNummer{{angaben.seite, feld}};
    for (const int s : seiten.keys())
        if (s != angaben.seite)
            annotNummer.insert(s, a.neu({}));
    // The field is named in the interface language; the number stays free
    // under the German name as well, which the stamp copies carry. A name
    // that is no ASCII literal is looked for in its encoded form.
    const QString praefix = sprache::tr("Signatur");
    QList<QByteArray> praefixe{"Signatur"};
    const QByteArray praefixText = pdf_nachtrag::pdfText(praefix);
    if (praefixText.startsWith('('))
        praefixe << praefixText.sliced(1, praefixText.size() - 2);
    int nummer = _feldNummer(pdf, praefixe);
    while (!praefixText.startsWith('(') && pdf.contains(pdf_nachtrag::pdfText(_feldName(nummer))))
        ++nummer;
    const QByteArray k = QByteArray::number(nummer);
    const QByteArray feldName = pdf_nachtrag::pdfText(_feldName(nummer));

    Erscheinung erscheinung(a, {angaben.rechteck, angaben.stil, angaben.aussteller, angaben.grund, angaben.name,
                                angaben.ort, zeit,
                                angaben.rechteck ? signatur_stil::signaturBild(angaben.stil) : nullptr});
    QMap<int, qint64> apJeDrehung;
    for (auto it = seiten.cbegin(); it != seiten.cend(); ++it) {
        const qint64 seitenObjekt = seitenObjekte[it.key()];
        const std::optional<QByteArray> seite = a.dict(seitenObjekt);
        if (!seite)
            throw FormatFehler(QStringLiteral("Seitenobjekt {0} fehlt oder ist kein Dictionary"),
                               {QString::number(seitenObjekt)});
        QByteArray rechteck = "[0 0 0 0]";
        if (const auto& r = angaben.rechteck) {
            const auto [x0, y0] = boxEcke(*seite);
            rechteck = '[' + _z(r->links + x0) + ' ' + _z(r->unten + y0) + ' ' + _z(r->rechts + x0) + ' ' +
                       _z(r->oben + y0) + ']';
        }
        const int drehung = ((it.value() % 4) + 4) % 4;
        if (!apJeDrehung.contains(drehung))
            apJeDrehung.insert(drehung, erscheinung.apFuer(drehung));
        const QByteArray ap = " /AP << /N " + ref(apJeDrehung[drehung]) + " >> >>";
        const qint64 annot = annotNummer[it.key()];
        if (annot == feld) {
            a.setzen(annot, "<< /Type /Annot /Subtype /Widget /FT /Sig /T " + feldName + " /F 132 /Rect " +
                                rechteck + " /P " + ref(roh, seitenObjekt) + " /V " + ref(sig) + ap);
        } else {
            // Marked as a copy of the field: the program never loads it as
            // an annotation of its own that could be moved or deleted.
            // untranslated: the stamp's text is part of the file, the same
            // whatever language signed it.
            const QString text = QStringLiteral("Digital signiert von ") + angaben.name +
                                 QStringLiteral(" (Signatur") + QString::fromLatin1(k) + u')';
            a.setzen(annot, "<< /Type /Annot /Subtype /Stamp /Name /Signatur /F 708 /Border [0 0 0] /Rect " +
                                rechteck + " /P " + ref(roh, seitenObjekt) + " /Contents " + pdf_nachtrag::pdfText(text) +
                                " /VelmorSignaturbild (Signatur" + k + ')' + ap);
        }
        a.setzen(seitenObjekt, inArray(a, *seite, "/Annots", annot, false));
    }

    QByteArray sigDict = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /" +
                         QByteArray(angaben.pades ? "ETSI.CAdES.detached" : "adbe.pkcs7.detached") +
                         " /ByteRange [0 0000000000 0000000000 0000000000] /Contents <" +
                         QByteArray(platzhalterZiffern, '0') + "> /M " +
                         pdf_nachtrag::pdfText(pdf_nachtrag::pdfDatum(zeit)) + " /Name " +
                         pdf_nachtrag::pdfText(angaben.name);
    if (const QString g = angaben.grund.trimmed(); !g.isEmpty())
        sigDict += " /Reason " + pdf_nachtrag::pdfText(g);
    if (const QString o = angaben.ort.trimmed(); !o.isEmpty())
        sigDict += " /Location " + pdf_nachtrag::pdfText(o);
    if (angaben.zertifizieren)
        sigDict += " /Reference [<< /Type /SigRef /TransformMethod /DocMDP /TransformParams << /Type "
                   "/TransformParams /P 2 /V /1.2 >> >>]";
    a.setzen(sig, sigDict + " >>");

    const std::optional<qint64> wurzel = PdfRoh::verweis(roh.trailer(), "/Root");
    const std::optional<QByteArray> katalogAlt = wurzel ? a.dict(*wurzel) : std::nullopt;
    if (!katalogAlt)
        throw FormatFehler(QStringLiteral("Katalog nicht gefunden"));
    QByteArray katalog = *katalogAlt;
    const std::optional<pdf_nachtrag::DictEintrag> form = eintrag(katalog, "/AcroForm");
    if (!form) {
        katalog = pdf_nachtrag::mitEintraegen(katalog, "/AcroForm << /Fields [" + ref(feld) + "] /SigFlags 3 >>");
    } else if (const std::optional<PdfVerweis> v = form->wert.verweis()) {
        a.setzen(v->nummer, formMitFeld(a, a.dict(v->nummer).value_or("<< >>"), feld));
    } else if (form->wert.dict()) {
        const QByteArray alt = katalog.mid(form->wertStart, form->ende - form->wertStart);
        katalog.replace(form->wertStart, form->ende - form->wertStart, formMitFeld(a, alt, feld));
    } else {
        katalog.replace(form->wertStart, form->ende - form->wertStart,
                        "<< /Fields [" + ref(feld) + "] /SigFlags 3 >>");
    }
    if (angaben.zertifizieren)
        katalog = pdf_nachtrag::mitEintraegen(katalog, "/Perms << /DocMDP " + ref(sig) + " >>");
    if (katalog != *katalogAlt)
        a.setzen(*wurzel, katalog);

    QByteArray datei = roh.nachtragen(a.objekte());
    // The signature dictionary is the only object of the update whose
    // /Contents is a hexadecimal string of this size.
    const qsizetype objekt = datei.indexOf("\n" + nr(sig) + " 0 obj", pdf.size() - 1);
    const qsizetype start = objekt < 0 ? -1 : datei.indexOf("/Contents <", objekt);
    if (start < 0)
        throw FormatFehler(QStringLiteral("Signaturobjekt nicht geschrieben"));
    const qint64 aPos = start + 10;
    const qint64 bPos = datei.indexOf('>', aPos) + 1;
    const qint64 cLaenge = datei.size() - bPos;
    const qsizetype bereich = datei.indexOf("/ByteRange [", objekt) + 12;
    datei.replace(bereich, 34, "0 " + zehn(aPos) + ' ' + zehn(bPos) + ' ' + zehn(cLaenge));
    return SignaturVorbereitung(std::move(datei), {0, aPos, bPos, cLaenge});
}

QByteArray SignaturVorbereitung::zuSignieren() const {
    QByteArray teile;
    teile.reserve(_bereich[1] + _bereich[3]);
    teile.append(QByteArrayView(_datei).first(_bereich[1]));
    teile.append(QByteArrayView(_datei).sliced(_bereich[2], _bereich[3]));
    return teile;
}

QByteArray SignaturVorbereitung::einsetzen(const QByteArray& cms) const {
    const QByteArray hex = cms.toHex().toUpper();
    const qint64 platz = _bereich[2] - _bereich[1] - 2;
    if (hex.size() > platz)
        throw ZustandsFehler(QStringLiteral("Signatur zu groß für den Platzhalter"));
    QByteArray datei = _datei;
    datei.replace(_bereich[1] + 1, hex.size(), hex);
    return datei;
}

}  // namespace velmor::signatur
