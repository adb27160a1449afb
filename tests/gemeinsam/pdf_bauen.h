#pragma once
// Builders of raw PDF files for the tests and benchmarks of the object reader
// and the incremental writer.

#include "data/pdf/pdf_nachtrag.h"

#include <QByteArray>
#include <QSet>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include <ostream>

// Raw PDF text reads best as text in a failing comparison.
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << '"' << bytes.toStdString() << '"'; }

namespace velmor::test {

// The bytes as a zlib stream (with header).
QByteArray zlibPacken(const QByteArray& daten);

// The content of an object stream (/Type /ObjStm) holding the objects, from
// "<<" to "endstream"; packed with /FlateDecode when `packen`.
QByteArray objektStrom(const QList<std::pair<qint64, QByteArray>>& objekte, bool packen = true);

// A file of the objects in the given order ("n 0 obj", content, "endobj"),
// with an exact classic cross-reference table and a trailer with /Size,
// /Root `wurzel` and `trailerZusatz`.
QByteArray pdfAusNummerierten(const QList<std::pair<qint64, QByteArray>>& objekte, qint64 wurzel = 1,
                              const QByteArray& trailerZusatz = {});
// The same written as files of hand-made test suites often are, which the
// engine still reads: the objects of `ohneEndobj` without their "endobj",
// and with `ohneSize` a trailer without /Size.
struct Nachlaessig {
    QSet<qint64> ohneEndobj;
    bool ohneSize = false;
};
QByteArray pdfAusNummerierten(const QList<std::pair<qint64, QByteArray>>& objekte, qint64 wurzel,
                              const QByteArray& trailerZusatz, const Nachlaessig& form);

// Two pages of text, "Vorne" and "Hinten"; the second one's content
// stream has the dictionary `dict` and the data `inhalt` (a damaged stream
// when they do not fit together).
QByteArray zweiteSeiteMitStrom(const QByteArray& dict, const QByteArray& inhalt);

// Exit code and output of `qpdf --check` on the bytes: 0 without errors and
// warnings, 3 with warnings only, -1 when qpdf did not run.
std::pair<int, QString> qpdfPruefen(const QByteArray& pdf);

// The file with an incremental update appended, checked on the way: the
// update is not empty, the bytes before it stay as they were, and
// `qpdf --check` finds nothing wrong.
QByteArray mitNachtrag(const QByteArray& pdf, const PdfNachtrag& nachtrag);

// What qpdf's JSON form (version 2) says of the bytes under the given
// top-level keys ("outlines", "pagelabels", "acroform", …); empty when qpdf
// could not read them.
QJsonObject qpdfJson(const QByteArray& pdf, const QStringList& schluessel);

// The objects of qpdf's JSON form, by "obj:n 0 R", with the trailer.
struct QpdfObjekte {
    QJsonObject alle;
    // A reference resolved one level to the object's value; anything else
    // (and a reference to no object) as it is.
    QJsonValue wert(const QJsonValue& v) const {
        if (v.isString() && alle.contains("obj:" + v.toString()))
            return alle.value("obj:" + v.toString()).toObject().value("value");
        return v;
    }
    QJsonObject dict(const QJsonValue& v) const { return wert(v).toObject(); }
    QJsonObject katalog() const {
        return dict(alle.value("trailer").toObject().value("value").toObject().value("/Root"));
    }
};
QpdfObjekte qpdfObjekte(const QByteArray& pdf);

// The standard output of a reader such as pdfinfo or pdftotext run on the
// bytes: the file stands where `argumente` say "DATEI", else last.
QByteArray programmAusgabe(const QString& programm, const QStringList& argumente, const QByteArray& pdf);
// The same, none when the reader fails (an exit code other than 0).
std::optional<QByteArray> leserAusgabe(const QString& programm, const QStringList& argumente, const QByteArray& pdf);

// The standard output of a program run on files named in its arguments
// (empty when it does not finish within 30 s).
QString dateiProgrammAusgabe(const QString& programm, const QStringList& argumente);

// The bytes rewritten by qpdf with the given options ("--object-streams=generate").
QByteArray qpdfUmschreiben(const QByteArray& pdf, const QStringList& optionen);

// One page with a text field's widgets and a form of the given field tree.
struct FeldbaumFall {
    QString name;
    QByteArray pdf;
    // The tree can be handed to the engine's form filling: its paths stay
    // few and it is shallow; a loop or a shared widget is cut where it
    // closes.
    bool gesund = false;
};
// Field trees of every kind the open must cope with: sound ones (with and
// without names), kids repeated on 24 levels (the engine's form load walks
// 2^24 paths), a loop through /Parent and /Kids and a widget shared by two
// fields (both read), 10,000 levels.
QList<FeldbaumFall> feldbaumFaelle();

// The bytes as they are, with every stream's inflated data appended where
// it inflates: unlike a rewrite by qpdf this keeps the objects nothing
// refers to.
QByteArray allesEntpackt(const QByteArray& pdf);

// The text `pdftotext` extracts from the bytes, and what it says on its
// error output.
std::pair<QString, QString> pdftotext(const QByteArray& pdf);

// The text pdftotext extracts from each page, trimmed, in page order.
QStringList seitenTexte(const QByteArray& pdf);
// The same with the content of hidden layers shown.
QStringList seitenTexteAllerEbenen(const QByteArray& pdf);

// One outline entry as qpdf reads it: its title, the 1-based page it leads
// to (0 for none) and its depth.
struct UmrissEintrag {
    QString titel;
    int seite = 0;
    int ebene = 0;
    bool operator==(const UmrissEintrag&) const = default;
};
// The outline of the bytes in reading order, read by qpdf.
QList<UmrissEintrag> qpdfUmriss(const QByteArray& pdf);

// Crafted files of the kinds that once made the read at open quadratic:
// `anzahl` pages whose objects nest inside each other's strings (one
// "endobj" for all of them), and `seiten` pages with a measuring viewport
// each that inherit one /MediaBox array of `eintraege` numbers.
QByteArray verschachtelteSeiten(int anzahl);
QByteArray geteilteMediaBox(int seiten, int eintraege);

// A review draft as annotation tools leave it: `seiten` A4 pages of text,
// each with `jeSeite` annotations of other programs in turn a square with
// a comment ("Kasten S-K", S the 1-based page, K the annotation's place on
// it), a note with its pop-up ("Notiz S-K") and a link to a web address;
// squares and notes with their appearance streams. `eigene` of the squares
// of each page carry the system's own annotation data instead (a rectangle
// whose comment is "Eigen S-K"), so that the read at open removes them
// from the engine document.
QByteArray vieleAnmerkungen(int seiten, int jeSeite, int eigene = 0);

// Page `seite` (1-based) as pdftoppm draws it in grey at `dpi`, as PGM
// bytes: equal bytes are equal pixels. Empty when pdftoppm fails.
QByteArray seiteGerendert(const QByteArray& pdf, int seite, int dpi = 20);

// The decoded content streams of page `seite` (1-based) as qpdf reads
// them, one after the other: equal bytes are the same drawing operators.
QByteArray seitenInhalt(const QByteArray& pdf, int seite);

// One word of pdftotext -bbox: its text and box in points, origin at the
// top left of the page.
struct BoxWort {
    QString text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// The words of page `seite` (1-based) in reading order.
QList<BoxWort> seitenWoerter(const QByteArray& pdf, int seite);

// Content of an A4 page: rows of text-like bars around its centre, turned
// by `grad` (descending to the right for a positive angle), like a page
// scanned at a slant.
QByteArray schraegeBalken(double grad);

}  // namespace velmor::test
