// A file written again without the objects nothing refers to any more.
#include "data/pdf/pdf_nachtrag.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"

#include <algorithm>

namespace velmor {

namespace {

// Values nest no deeper in any file a reader accepts.
constexpr int maxTiefe = 64;

// Appends each object number that one value names to `offen`, through arrays and dictionaries
// nested in it. References are not followed here, so `tiefe` counts direct nesting within a single
// object and long chains of objects do not add to it.
void verweiseSammeln(const PdfWert& wert, QList<qint64>& offen, int tiefe) {
    if (tiefe > maxTiefe)
        throw FormatFehler(QStringLiteral("Zu tief verschachtelt"));
    if (const std::optional<PdfVerweis> v = wert.verweis())
        offen.append(v->nummer);
    else if (const auto liste = wert.liste())
        for (const PdfWert& w : *liste)
            verweiseSammeln(w, offen, tiefe + 1);
    else if (const auto dict = wert.dict())
        for (const auto& [schluessel, w] : *dict)
            verweiseSammeln(w, offen, tiefe + 1);
}

QByteArray zehnStellen(qint64 zahl) { return QByteArray::number(zahl).rightJustified(10, '0'); }

}  // namespace

// Works through a list of open numbers that starts with what /Root, /Info and /Encrypt of the
// trailer name.
QSet<qint64> pdf_nachtrag::erreichbareObjekte(const PdfRoh& roh) {
    const std::shared_ptr<const PdfDict> trailer = PdfParser(roh.trailer()).wert().dict();
    if (!trailer)
        throw FormatFehler(QStringLiteral("Trailer nicht lesbar"));
    QList<qint64> offen;
    for (const char* schluessel : {"/Root", "/Info", "/Encrypt"})
        if (const PdfWert* w = trailer->wert(schluessel))
            verweiseSammeln(*w, offen, 0);
    QSet<qint64> erreicht;
    while (!offen.isEmpty()) {
        const qint64 n = offen.takeLast();
        // Numbers met before end cycles such as a page and its parent; numbers without a place in
        // the file are left out of the result.
        if (erreicht.contains(n) || (!roh.versaetze().contains(n) && !roh.imStrom().contains(n)))
            continue;
        // Entered before the text is read, so an object whose text is not available still counts
        // as reached.
        erreicht.insert(n);
        const std::optional<QByteArray> text = roh.objekt(n);
        if (!text)
            continue;
        verweiseSammeln(PdfParser(*text).wert(), offen, 0);
    }
    return erreicht;
}

QByteArray pdf_nachtrag::nurErreichbares(const QByteArray& datei) {
    try {
        const PdfRoh roh(datei);
        // What follows writes plain objects and a classic table only, so files with object streams
        // or a cross-reference stream are returned unchanged.
        if (!roh.imStrom().isEmpty() || roh.querverweisStrom())
            return datei;
        const QSet<qint64> erreicht = erreichbareObjekte(roh);
        // With no objects in streams, the reached numbers are a subset of the table's, so equal
        // counts mean nothing can be dropped.
        if (erreicht.size() == roh.versaetze().size())
            return datei;

        // A QSet has no order; sorting also makes the last number the highest, which /Size relies
        // on.
        QList<qint64> nummern(erreicht.cbegin(), erreicht.cend());
        std::sort(nummern.begin(), nummern.end());
        // The header and the comment of binary bytes that follows it.
        qsizetype kopfEnde = datei.indexOf('\n');
        if (kopfEnde < 0)
            return datei;
        if (kopfEnde + 1 < datei.size() && datei[kopfEnde + 1] == '%') {
            const qsizetype zweite = datei.indexOf('\n', kopfEnde + 1);
            if (zweite > 0)
                kopfEnde = zweite;
        }
        QByteArray neu = datei.left(kopfEnde + 1);
        QHash<qint64, qint64> versaetze;
        for (const qint64 n : nummern) {
            const std::optional<QByteArray> inhalt = roh.objektRoh(n);
            if (!inhalt)
                return datei;
            // Taken before the header is appended, so the offset points at "n g obj".
            versaetze.insert(n, neu.size());
            neu += QByteArray::number(n) + ' ' + QByteArray::number(roh.generation(n)) + " obj";
            if (inhalt->isEmpty() || !pdf_objekte::zeichen::istPdfLeer(inhalt->front()))
                neu += '\n';
            neu += *inhalt;
            if (!inhalt->isEmpty() && !pdf_objekte::zeichen::istPdfLeer(inhalt->back()))
                neu += '\n';
            neu += "endobj\n";
        }
        // Numbers stay as they were: with 1, 4 and 7 kept, the table covers 0 to 7 and /Size is 8.
        // Dropped numbers become free entries.
        const qint64 groesse = nummern.isEmpty() ? 1 : nummern.last() + 1;
        const qsizetype tabelle = neu.size();
        neu += "xref\n0 " + QByteArray::number(groesse) + "\n";
        for (qint64 n = 0; n < groesse; ++n) {
            // Each entry must be exactly 20 bytes: 10 digits, space, 5 digits, space, letter, CR
            // LF.
            if (const auto it = versaetze.constFind(n); it != versaetze.cend())
                neu += zehnStellen(*it) + ' ' + QByteArray::number(roh.generation(n)).rightJustified(5, '0') + " n\r\n";
            else
                neu += n == 0 ? "0000000000 65535 f\r\n" : "0000000000 00000 f\r\n";
        }
        QByteArray rest = roh.trailer();
        // /Prev and /XRefStm hold offsets into the old file, and /Size is added anew below.
        for (const char* schluessel : {"/Prev", "/XRefStm", "/Size"})
            rest = pdf_nachtrag::ohneEintrag(rest, schluessel).value_or(rest);
        neu += "trailer\n" + pdf_nachtrag::mitEintraegen(rest, "/Size " + QByteArray::number(groesse)) +
               "\nstartxref\n" + QByteArray::number(tabelle) + "\n%%EOF\n";
        return neu;
    } catch (const Fehler&) {
        // A file that cannot be read this way is passed on unchanged.
        return datei;
    }
}

}  // namespace velmor
