/*
 * Builds PDF files as bytes for tests and reads PDFs back through command line tools. The builders
 * put together object texts and mostly hand them to pdfAusNummerierten, which adds header,
 * cross-reference table and trailer. The readers go through werkzeugLaufen, which writes the bytes
 * to a temporary file, runs qpdf or a poppler tool on it and collects the output; the functions
 * above it turn that output into texts, JSON, outlines or word boxes. Nothing is shared between
 * calls, as a run has its own temporary folder.
 */
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/testhilfe.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_objekte.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <zlib.h>

namespace velmor::test {

// compressBound gives the worst-case size, so compress2 has room for data that does not shrink.
// `laenge` goes in as the room and comes out as the bytes used, which is why the array is cut
// afterwards.
QByteArray zlibPacken(const QByteArray& daten) {
    uLongf laenge = compressBound(static_cast<uLong>(daten.size()));
    QByteArray gepackt(static_cast<qsizetype>(laenge), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(gepackt.data()), &laenge, reinterpret_cast<const Bytef*>(daten.constData()),
              static_cast<uLong>(daten.size()), Z_BEST_SPEED);
    gepackt.resize(static_cast<qsizetype>(laenge));
    return gepackt;
}

// Gives the text of an object stream without its "N 0 obj" frame, so that the caller chooses its
// number. The head lists number and offset pairs, and the offsets count from /First, the end of
// the head. Objects 7 "<<>>" and 8 "[]" give the head "7 0 8 5 " and /First 8: the second starts
// at 5 because a line feed follows the first.
QByteArray objektStrom(const QList<std::pair<qint64, QByteArray>>& objekte, bool packen) {
    QByteArray kopf;
    QByteArray koerper;
    for (const auto& [nummer, text] : objekte) {
        kopf += QByteArray::number(nummer) + " " + QByteArray::number(koerper.size()) + " ";
        koerper += text + "\n";
    }
    const QByteArray daten = kopf + koerper;
    const QByteArray strom = packen ? zlibPacken(daten) : daten;
    // /First counts unpacked bytes, /Length the bytes as stored, so with `packen` the two refer to
    // different data.
    return "<< /Type /ObjStm /N " + QByteArray::number(objekte.size()) + " /First " +
           QByteArray::number(kopf.size()) + " /Length " + QByteArray::number(strom.size()) +
           (packen ? " /Filter /FlateDecode" : "") + " >>\nstream\n" + strom + "\nendstream";
}

// Writes the objects in the order given and notes where they start, so numbers may have gaps and
// come in any order. `trailerZusatz` is put directly behind the /Root reference and has to bring
// its own separator. `form` leaves out parts a careless writer would omit: "endobj" for the listed
// numbers, or /Size.
QByteArray pdfAusNummerierten(const QList<std::pair<qint64, QByteArray>>& objekte, qint64 wurzel,
                              const QByteArray& trailerZusatz, const Nachlaessig& form) {
    QByteArray pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    QList<std::pair<qint64, qsizetype>> lagen;
    qint64 hoechste = 0;
    for (const auto& [nummer, text] : objekte) {
        // The offset must be taken before the object is appended, since the table has to point at
        // its first digit.
        lagen.append({nummer, pdf.size()});
        hoechste = std::max(hoechste, nummer);
        pdf += QByteArray::number(nummer) + " 0 obj\n" + text +
               (form.ohneEndobj.contains(nummer) ? "\n" : "\nendobj\n");
    }
    const qsizetype xref = pdf.size();
    // Object 0 heads the list of free entries. The others get a subsection of their own with a
    // count of 1, which is what permits gaps. An entry is 20 bytes by the format: 10 digits,
    // space, 5 digits, space, letter, and two bytes for the line end, here a space and a line
    // feed.
    pdf += "xref\n0 1\n0000000000 65535 f \n";
    for (const auto& [nummer, lage] : lagen)
        pdf += QByteArray::number(nummer) + " 1\n" + QByteArray::number(lage).rightJustified(10, '0') + " 00000 n \n";
    // /Size is the highest number plus one, not the count: objects 1, 2 and 10 give 11.
    const QByteArray groesse = form.ohneSize ? QByteArray() : "/Size " + QByteArray::number(hoechste + 1) + " ";
    pdf += "trailer\n<< " + groesse + "/Root " + QByteArray::number(wurzel) + " 0 R" + trailerZusatz +
           " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray pdfAusNummerierten(const QList<std::pair<qint64, QByteArray>>& objekte, qint64 wurzel,
                              const QByteArray& trailerZusatz) {
    return pdfAusNummerierten(objekte, wurzel, trailerZusatz, {});
}

namespace {

// Runs a tool (qpdf, pdftotext) on the bytes written to a private temporary
// file: `argumente`, the file, then the file the tool writes when asked
// for, else `danach`. The exit code, its outputs and the file it wrote.
struct WerkzeugLauf {
    // Stays -1 when there is no exit code to report: the input could not be written, or the tool
    // did not start, crashed or ran past the time limit. `fehler` then says which program or step
    // it was.
    int code = -1;
    QByteArray ausgabe;
    QByteArray fehler;
    QByteArray ergebnis;
};

// With `mitErgebnis` the output path takes the last place and `danach` is not used. The folder is
// deleted on return, so everything the tool leaves behind has to be read into the result here.
WerkzeugLauf werkzeugLaufen(const QString& programm, const QByteArray& pdf, QStringList argumente,
                            const QStringList& danach, bool mitErgebnis) {
    QTemporaryDir ordner;
    const QString ein = ordner.filePath("ein.pdf");
    const QString aus = ordner.filePath("aus.pdf");
    QFile datei(ein);
    if (!datei.open(QIODevice::WriteOnly) || datei.write(pdf) != pdf.size())
        return {-1, {}, "nicht geschrieben", {}};
    // Closing flushes the buffered bytes; without it the tool could read a shortened file.
    datei.close();
    argumente << ein;
    argumente << (mitErgebnis ? QStringList{aus} : danach);
    QProcess prozess;
    prozess.start(programm, argumente);
    if (!prozess.waitForFinished(test::haengtNachMs) || prozess.exitStatus() != QProcess::NormalExit)
        return {-1, {}, (programm + " lief nicht: " + prozess.errorString()).toUtf8(), {}};
    WerkzeugLauf lauf{prozess.exitCode(), prozess.readAllStandardOutput(), prozess.readAllStandardError(), {}};
    QFile ergebnis(aus);
    // A tool that wrote no file leaves `ergebnis` empty, while code and error output still tell
    // why.
    if (mitErgebnis && ergebnis.open(QIODevice::ReadOnly))
        lauf.ergebnis = ergebnis.readAll();
    return lauf;
}

}  // namespace

// Gives the exit code with both outputs joined, so a failed check can print the reason. A code of
// -1 means that qpdf did not run to its end.
std::pair<int, QString> qpdfPruefen(const QByteArray& pdf) {
    const WerkzeugLauf lauf = werkzeugLaufen("qpdf", pdf, {"--check"}, {}, false);
    return {lauf.code, QString::fromUtf8(lauf.ausgabe + lauf.fehler)};
}

// The exit code is not looked at: a file written in spite of warnings still comes back, and an
// empty result means there was none.
QByteArray qpdfUmschreiben(const QByteArray& pdf, const QStringList& optionen) {
    return werkzeugLaufen("qpdf", pdf, optionen, {}, true).ergebnis;
}

// Returns the file followed by the unpacked content of its streams, so that a test can search both
// with one indexOf. Streams are found by their keywords alone, without the object structure or
// /Length.
QByteArray allesEntpackt(const QByteArray& pdf) {
    QByteArray aus = pdf;
    for (qsizetype i = pdf.indexOf("stream"); i >= 0; i = pdf.indexOf("stream", i + 6)) {
        qsizetype start = i + 6;
        // Stream data begins after a line end, which is not part of it. The word "stream" followed
        // by something else, such as in a text, opens no stream and is passed over.
        if (pdf.mid(start, 2) == "\r\n")
            start += 2;
        else if (pdf.mid(start, 1) == "\n")
            start += 1;
        else
            continue;
        const qsizetype ende = pdf.indexOf("endstream", start);
        if (ende < 0)
            break;
        // Data that entpacken rejects with Fehler, such as a stream that is not compressed, adds
        // nothing; its raw bytes are in the result anyway.
        try {
            aus += pdf_objekte::entpacken(QByteArrayView(pdf).sliced(start, ende - start), 1 << 26);
        } catch (const Fehler&) {
        }
        // The loop goes on at `ende` + 6, which lies behind the start of the "stream" inside
        // "endstream" (at `ende` + 3), so the closing keyword is not taken for an opening one.
        i = ende;
    }
    return aus;
}

// The "-" sends the text to standard output. The exit code is dropped, so a failed run shows as a
// message in the second value.
std::pair<QString, QString> pdftotext(const QByteArray& pdf) {
    const WerkzeugLauf lauf = werkzeugLaufen("pdftotext", pdf, {}, {"-"}, false);
    return {QString::fromUtf8(lauf.ausgabe), QString::fromUtf8(lauf.fehler)};
}

namespace {

// Puts the temporary file where the arguments say "DATEI", or at the end when they do not. {"-f",
// "1", "DATEI", "-"} is split into {"-f", "1"} before the file and {"-"} after it; the argument
// has to match as a whole.
WerkzeugLauf mitDateiAn(const QString& programm, const QStringList& argumente, const QByteArray& pdf) {
    const qsizetype datei = argumente.indexOf("DATEI");
    const QStringList vorher = datei < 0 ? argumente : argumente.mid(0, datei);
    const QStringList danach = datei < 0 ? QStringList() : argumente.mid(datei + 1);
    return werkzeugLaufen(programm, pdf, vorher, danach, false);
}

}  // namespace

// Failure is not told apart from a tool that printed nothing; leserAusgabe is for tests that need
// the difference.
QByteArray programmAusgabe(const QString& programm, const QStringList& argumente, const QByteArray& pdf) {
    return mitDateiAn(programm, argumente, pdf).ausgabe;
}

// An empty value means a nonzero exit or no run at all, whereas an empty array means the tool
// succeeded and printed nothing.
std::optional<QByteArray> leserAusgabe(const QString& programm, const QStringList& argumente, const QByteArray& pdf) {
    WerkzeugLauf lauf = mitDateiAn(programm, argumente, pdf);
    return lauf.code == 0 ? std::optional(std::move(lauf.ausgabe)) : std::nullopt;
}

// Takes the arguments as they are and writes no temporary file, for tools that work on files the
// test already has. A program that does not start gives an empty text.
QString dateiProgrammAusgabe(const QString& programm, const QStringList& argumente) {
    QProcess p;
    p.start(programm, argumente);
    p.waitForFinished(test::haengtNachMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Applies the addition and checks what an incremental update must keep: the old bytes stay as an
// unchanged prefix, and qpdf ends with 0, so mere warnings fail too. EXPECT does not stop the
// test, so the bytes come back even after a failed check.
QByteArray mitNachtrag(const QByteArray& pdf, const PdfNachtrag& nachtrag) {
    EXPECT_FALSE(nachtrag.leer());
    const QByteArray neu = nachtrag.angehaengt(pdf);
    EXPECT_TRUE(neu.startsWith(pdf));
    const auto [code, ausgabe] = qpdfPruefen(neu);
    EXPECT_EQ(code, 0) << ausgabe.toStdString();
    return neu;
}

// Naming keys keeps qpdf from printing the whole file as JSON. Output that cannot be parsed gives
// an empty object, so lookups in it find nothing instead of failing.
QJsonObject qpdfJson(const QByteArray& pdf, const QStringList& schluessel) {
    QStringList argumente{"--json=2"};
    for (const QString& s : schluessel)
        argumente << "--json-key=" + s;
    return QJsonDocument::fromJson(werkzeugLaufen("qpdf", pdf, argumente, {}, false).ausgabe).object();
}

// Keeps blank pages as empty texts, so index i stands for page i + 1: "A", form feed, form feed
// gives "A" and "". Output that is empty gives an empty list.
QStringList seitenTexte(const QByteArray& pdf) {
    QStringList seiten = pdftotext(pdf).first.split(u'\f');
    // pdftotext ends every page with a form feed.
    if (!seiten.isEmpty() && seiten.last().isEmpty())
        seiten.removeLast();
    for (QString& seite : seiten)
        seite = seite.trimmed();
    return seiten;
}

// Calls qpdf directly because the input stands in the middle of the arguments here, which
// werkzeugLaufen does not offer. It gives an empty list when a step fails.
QStringList seitenTexteAllerEbenen(const QByteArray& pdf) {
    QTemporaryDir ordner;
    const QString ein = ordner.filePath("ein.pdf");
    const QString aus = ordner.filePath("aus.pdf");
    QFile datei(ein);
    if (!datei.open(QIODevice::WriteOnly) || datei.write(pdf) != pdf.size())
        return {};
    datei.close();
    // Pages copied into an empty file leave the catalog's layer settings
    // behind, so every layer shows.
    QProcess prozess;
    prozess.start("qpdf", {"--empty", "--pages", ein, "--", aus});
    if (!prozess.waitForFinished(test::haengtNachMs) || prozess.exitStatus() != QProcess::NormalExit)
        return {};
    QFile ergebnis(aus);
    return ergebnis.open(QIODevice::ReadOnly) ? seitenTexte(ergebnis.readAll()) : QStringList{};
}

namespace {

// Lists an entry before its children, so the flat list keeps reading order and `ebene` holds the
// nesting, 0 at the top. An entry without a target page gets 0, and missing "kids" read as an
// empty array, which ends the descent.
void umrissSammeln(const QJsonArray& eintraege, int ebene, QList<UmrissEintrag>& liste) {
    for (const QJsonValue& wert : eintraege) {
        const QJsonObject o = wert.toObject();
        liste.append({o.value("title").toString(), o.value("destpageposfrom1").toInt(0), ebene});
        umrissSammeln(o.value("kids").toArray(), ebene + 1, liste);
    }
}

}  // namespace

QList<UmrissEintrag> qpdfUmriss(const QByteArray& pdf) {
    QList<UmrissEintrag> liste;
    umrissSammeln(qpdfJson(pdf, {"outlines"}).value("outlines").toArray(), 0, liste);
    return liste;
}

// Page objects nested in one another: the string /P of a page stays open while the next one is
// written, and the last loop closes them from the inside out. For 2 pages this reads "3 0 obj << …
// /P (4 0 obj << … /P () >>) >>". There is no cross-reference table, so a reader has to search for
// objects, and one that parses a page from its start to its end passes over the later pages again,
// which makes the work quadratic.
QByteArray verschachtelteSeiten(int anzahl) {
    QByteArray kinder;
    for (int k = 0; k < anzahl; ++k)
        kinder += QByteArray::number(3 + k) + " 0 R ";
    QByteArray t = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                   "2 0 obj << /Type /Pages /Kids [" + kinder + "] >> endobj\n";
    for (int k = 0; k < anzahl; ++k)
        t += QByteArray::number(3 + k) + " 0 obj << /Type /Page /Parent 2 0 R /VP [] /P (";
    for (int k = 0; k < anzahl; ++k)
        t += ") >>";
    return t + "\nendobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
}

// Pages without a /MediaBox of their own inherit one long array from the page tree, and they share
// one /VP. A reader that copies the box per page handles `seiten` times `eintraege` numbers: 1,000
// pages with 1,000 entries make a million from a small file.
QByteArray geteilteMediaBox(int seiten, int eintraege) {
    QByteArray kinder;
    for (int k = 0; k < seiten; ++k)
        kinder += QByteArray::number(10 + k) + " 0 R ";
    QByteArray box = "[0 0 595 842";
    // Starts at 4 because the box already holds four numbers; a smaller `eintraege` still gives a
    // valid rectangle.
    for (int i = 4; i < eintraege; ++i)
        box += " 1";
    QList<std::pair<qint64, QByteArray>> objekte{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /MediaBox 3 0 R /Kids [" + kinder + "] >>"},
        {3, box + "]"},
        {4, "[<< /Type /Viewport /BBox [0 0 100 100] /Measure << /Type /Measure /Subtype /RL "
            "/X [<< /U (m) /C 0.5 >>] >> >>]"}};
    // Pages count from 10 to stay clear of the fixed objects 1 to 4.
    for (int k = 0; k < seiten; ++k)
        objekte.append({10 + k, "<< /Type /Page /Parent 2 0 R /VP 4 0 R >>"});
    return pdfAusNummerierten(objekte);
}

// Builds a file whose pages carry `jeSeite` annotations, cycling through square, note with pop-up,
// and link. `eigene` is the number of squares per page that carry /VelmorDaten; it takes effect up
// to the number of squares there are, 4 for 10 annotations.
QByteArray vieleAnmerkungen(int seiten, int jeSeite, int eigene) {
    // Objects: 1 catalog, 2 page tree, 3 font, 4 and 5 the two appearance
    // streams shared by all squares and all notes; then per page its
    // dictionary, its content, and its annotations with their pop-ups.
    QList<std::pair<qint64, QByteArray>> objekte;
    QList<qint64> seitenNummern;
    // Numbers are handed out while building because page, note and pop-up refer to one another.
    // Page one gets 10, its content 11, the first square 12, the note 13 with pop-up 14, and the
    // link 15.
    qint64 naechste = 10;
    QList<QList<std::pair<qint64, QByteArray>>> jeSeiteObjekte;
    const QByteArray kasten = "q 0 0 1 RG 1 w 0.5 0.5 39 19 re S Q";
    const QByteArray notiz = "q 1 0.8 0 rg 0 0 20 20 re f Q";
    for (int s = 0; s < seiten; ++s) {
        const qint64 seite = naechste++;
        const qint64 inhalt = naechste++;
        seitenNummern << seite;
        // The ' operator moves down by the leading of 14 before it shows a line, so 50 lines from
        // 800 end at 100, still on the page.
        QByteArray text = "BT /F1 11 Tf 50 800 Td 14 TL";
        for (int z = 0; z < 50; ++z)
            text += " (Seite " + QByteArray::number(s + 1) + ", Zeile " + QByteArray::number(z + 1) +
                    ": Entwurf zur Durchsicht mit Anmerkungen der Pruefer) '";
        text += " ET";
        QList<std::pair<qint64, QByteArray>> eigeneObjekte;
        QByteArray annots;
        int eigenGesetzt = 0;
        for (int k = 0; k < jeSeite; ++k) {
            // A grid of 20 columns and 37 rows: k = 25 lands at x = 165, y = 60. From k = 740 on,
            // places are used again, so any number of annotations stays within the page.
            const double x = 30 + (k % 20) * 27, y = 40 + (k / 20 % 37) * 20;
            const QByteArray rect = "/Rect [" + QByteArray::number(x) + " " + QByteArray::number(y) + " " +
                                    QByteArray::number(x + 20) + " " + QByteArray::number(y + 12) + "]";
            const QByteArray marke = QByteArray::number(s + 1) + "-" + QByteArray::number(k + 1);
            const qint64 nummer = naechste++;
            annots += QByteArray::number(nummer) + " 0 R ";
            switch (k % 3) {
            case 0:
                // The first squares of a page are the own ones: with `eigene` = 2 these are k = 0
                // and k = 3, and from k = 6 on the squares belong to "Pruefer".
                if (eigenGesetzt < eigene) {
                    ++eigenGesetzt;
                    // The JSON goes into a PDF literal string unescaped. That works because it
                    // holds no parentheses or backslashes; a text with either would need escaping.
                    const QByteArray json = R"({"v":1,"art":"rechteck","punkte":[[)" + QByteArray::number(x) + "," +
                                            QByteArray::number(y) + "],[" + QByteArray::number(x + 20) + "," +
                                            QByteArray::number(y + 12) +
                                            R"(]],"farbe":4294198070,"breite":2,"text":"Eigen )" + marke + R"("})";
                    eigeneObjekte.append({nummer, "<< /Type /Annot /Subtype /Square " + rect +
                                                      " /C [1 0 0] /Contents (Eigen " + marke + ") /VelmorDaten (" +
                                                      json + ") /AP << /N 4 0 R >> /P " +
                                                      QByteArray::number(seite) + " 0 R >>"});
                    break;
                }
                eigeneObjekte.append({nummer, "<< /Type /Annot /Subtype /Square " + rect +
                                                  " /C [0 0 1] /T (Pruefer) /Contents (Kasten " + marke +
                                                  ") /M (D:20240301120000) /AP << /N 4 0 R >> /P " +
                                                  QByteArray::number(seite) + " 0 R >>"});
                break;
            case 1: {
                // The pop-up needs its number before the note is written, since the note names it
                // in /Popup and the pop-up names the note in /Parent. It also stands in /Annots as
                // an annotation in its own right.
                const qint64 popup = naechste++;
                annots += QByteArray::number(popup) + " 0 R ";
                eigeneObjekte.append({nummer, "<< /Type /Annot /Subtype /Text " + rect +
                                                  " /Name /Comment /C [1 0.8 0] /T (Pruefer) /Contents (Notiz " +
                                                  marke + ") /Popup " + QByteArray::number(popup) +
                                                  " 0 R /AP << /N 5 0 R >> /P " + QByteArray::number(seite) +
                                                  " 0 R >>"});
                eigeneObjekte.append({popup, "<< /Type /Annot /Subtype /Popup /Rect [" + QByteArray::number(x + 20) +
                                                 " " + QByteArray::number(y) + " " + QByteArray::number(x + 200) +
                                                 " " + QByteArray::number(y + 80) + "] /Parent " +
                                                 QByteArray::number(nummer) + " 0 R /Open false >>"});
                break;
            }
            default:
                eigeneObjekte.append({nummer, "<< /Type /Annot /Subtype /Link " + rect +
                                                  " /Border [0 0 0] /A << /S /URI /URI (https://beispiel.de/" +
                                                  marke + ") >> >>"});
            }
        }
        // The page dictionary can be written only now that `annots` is complete; it still goes
        // before its annotations in the file.
        jeSeiteObjekte.append({{seite, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font "
                                       "<< /F1 3 0 R >> >> /Contents " +
                                           QByteArray::number(inhalt) + " 0 R /Annots [" + annots + "] >>"},
                               {inhalt, "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text +
                                            "\nendstream"}});
        jeSeiteObjekte.last() += eigeneObjekte;
    }
    QByteArray kinder;
    for (qint64 n : seitenNummern)
        kinder += QByteArray::number(n) + " 0 R ";
    objekte << std::pair<qint64, QByteArray>{1, "<< /Type /Catalog /Pages 2 0 R >>"};
    objekte << std::pair<qint64, QByteArray>{2, "<< /Type /Pages /Kids [" + kinder + "] /Count " +
                                                    QByteArray::number(seiten) + " >>"};
    objekte << std::pair<qint64, QByteArray>{3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    // The /BBox has the 20 by 12 of the annotations' /Rect, so the shared appearance is placed
    // without scaling.
    objekte << std::pair<qint64, QByteArray>{4, "<< /Type /XObject /Subtype /Form /BBox [0 0 20 12] /Length " +
                                                    QByteArray::number(kasten.size()) + " >>\nstream\n" + kasten +
                                                    "\nendstream"};
    objekte << std::pair<qint64, QByteArray>{5, "<< /Type /XObject /Subtype /Form /BBox [0 0 20 12] /Length " +
                                                    QByteArray::number(notiz.size()) + " >>\nstream\n" + notiz +
                                                    "\nendstream"};
    for (const auto& liste : jeSeiteObjekte)
        objekte += liste;
    return pdfAusNummerierten(objekte);
}

namespace {

// A catalog with the form's /Fields, one page showing `annots`, and the
// further objects (numbered from 5 on; 4 is the page's content).
QByteArray mitFeldbaum(const QByteArray& felder, const QByteArray& annots,
                       const QList<std::pair<qint64, QByteArray>>& weitere) {
    const QByteArray inhalt = "BT /Helvetica 12 Tf 20 170 Td (Formular) Tj ET";
    // /Fields and /Annots are filled independently, because the cases need a widget that is on the
    // page once but reached through several fields, or through a damaged tree.
    QList<std::pair<qint64, QByteArray>> objekte{
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + felder + "] /NeedAppearances true >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [" + annots + "] >>"},
        {4, "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream"}};
    objekte += weitere;
    return pdfAusNummerierten(objekte);
}

// The /P fits the page number that mitFeldbaum uses; field type and parent come through `zusatz`.
QByteArray widget(const QByteArray& zusatz) {
    return "<< /Type /Annot /Subtype /Widget /Rect [10 10 90 30] /P 3 0 R " + zusatz + " >>";
}

QByteArray ref(qint64 n) { return QByteArray::number(n) + " 0 R"; }

// A chain of fields `ebenen` deep above one widget on the page: each level
// lists the one below once, or twice.
QByteArray feldKette(int ebenen, bool doppelt) {
    // Level i is object 5 + i, its child 6 + i and its parent 4 + i. With 3 levels the fields are
    // 5, 6 and 7 and the widget is 8; the top one has no /Parent.
    QList<std::pair<qint64, QByteArray>> o;
    for (int i = 0; i < ebenen; ++i) {
        const QByteArray kind = ref(6 + i);
        o.append({5 + i, "<< /T (e" + QByteArray::number(i) + ") " + (i ? "/Parent " + ref(4 + i) + " " : QByteArray()) +
                             "/Kids [" + kind + (doppelt ? " " + kind : QByteArray()) + "] >>"});
    }
    o.append({5 + ebenen, widget("/Parent " + ref(4 + ebenen) + " /FT /Tx")});
    return mitFeldbaum("5 0 R", ref(5 + ebenen), o);
}

}  // namespace

// Field trees from regular to damaged, for code that walks /Kids downwards or /Parent upwards.
QList<FeldbaumFall> feldbaumFaelle() {
    QList<FeldbaumFall> faelle;
    faelle.append({QStringLiteral("Felder mit Widgets"),
                   mitFeldbaum("5 0 R", "6 0 R 7 0 R",
                               {{5, "<< /T (Name) /FT /Tx /V (Anna) /Kids [6 0 R 7 0 R] >>"},
                                {6, widget("/Parent 5 0 R")},
                                {7, widget("/Parent 5 0 R")}}),
                   true});
    // Object 8 is field and widget in one, listed directly in /Fields, next to a nameless field
    // with two separate widgets.
    faelle.append({QStringLiteral("Felder ohne /T"),
                   mitFeldbaum("5 0 R 8 0 R", "6 0 R 7 0 R 8 0 R",
                               {{5, "<< /FT /Tx /Kids [6 0 R 7 0 R] >>"},
                                {6, widget("/Parent 5 0 R")},
                                {7, widget("/Parent 5 0 R")},
                                {8, widget("/FT /Tx")}}),
                   true});
    // 24 doubled levels are 25 objects but 2^24 = 16,777,216 ways down to the widget, so a walk
    // that does not remember visited objects hardly ends.
    faelle.append({QStringLiteral("Kinder doppelt"), feldKette(24, true), false});
    // Objects 5 and 6 are each other's parent and child, so a walk in either direction comes back
    // to where it began.
    faelle.append({QStringLiteral("Kreis über /Parent und /Kids"),
                   mitFeldbaum("5 0 R", "7 0 R",
                               {{5, "<< /T (A) /Parent 6 0 R /Kids [6 0 R] >>"},
                                {6, "<< /T (B) /Parent 5 0 R /Kids [7 0 R 5 0 R] >>"},
                                {7, widget("/Parent 6 0 R /FT /Tx")}}),
                   true});
    // Both fields list widget 7, but it names 5 as its parent: going up finds A alone, going down
    // finds it under A and B.
    faelle.append({QStringLiteral("Widget zweier Felder"),
                   mitFeldbaum("5 0 R 6 0 R", "7 0 R",
                               {{5, "<< /T (A) /FT /Tx /Kids [7 0 R] >>"},
                                {6, "<< /T (B) /FT /Tx /Kids [7 0 R] >>"},
                                {7, widget("/Parent 5 0 R")}}),
                   true});
    // A walk that recurses once per level needs 10,000 stack frames here.
    faelle.append({QStringLiteral("10.000 Ebenen"), feldKette(10'000, false), false});
    return faelle;
}

// Without an output name pdftoppm writes the image to standard output, which is what comes back.
// Pages count from 1.
QByteArray seiteGerendert(const QByteArray& pdf, int seite, int dpi) {
    const QString n = QString::number(seite);
    return programmAusgabe(QStringLiteral("pdftoppm"),
                           {"-gray", "-r", QString::number(dpi), "-f", n, "-l", n, "-singlefile", "DATEI"}, pdf);
}

// Needs one qpdf run to list the pages and a further one per content stream. The unpacked streams
// are joined in the listed order with nothing between them.
QByteArray seitenInhalt(const QByteArray& pdf, int seite) {
    const QString seiten = QString::fromUtf8(programmAusgabe(QStringLiteral("qpdf"), {"--show-pages", "DATEI"}, pdf));
    // "page N: … R", "  content:", then one "    M 0 R" per stream.
    QByteArray inhalt;
    bool drin = false;
    // The colon in the compared text keeps page 1 from matching page 10. The four spaces pick the
    // stream lines, as "  content:" has two, and the first word of such a line is the object
    // number.
    for (const QString& zeile : seiten.split(u'\n')) {
        if (zeile.startsWith(QLatin1String("page ")))
            drin = zeile.startsWith(QStringLiteral("page %1:").arg(seite));
        else if (drin && zeile.startsWith(QLatin1String("    ")))
            inhalt += programmAusgabe(QStringLiteral("qpdf"),
                                      {"--show-object=" + zeile.trimmed().section(u' ', 0, 0),
                                       "--filtered-stream-data", "DATEI"},
                                      pdf);
    }
    return inhalt;
}

// Reads the boxes from the XHTML that pdftotext prints with -bbox. A word comes as spelled there,
// entities included; output without matches gives an empty list.
QList<BoxWort> seitenWoerter(const QByteArray& pdf, int seite) {
    const QString n = QString::number(seite);
    const QString html =
        QString::fromUtf8(programmAusgabe(QStringLiteral("pdftotext"), {"-bbox", "-f", n, "-l", n, "DATEI", "-"}, pdf));
    static const QRegularExpression muster(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
    QList<BoxWort> liste;
    for (auto it = muster.globalMatch(html); it.hasNext();) {
        const auto t = it.next();
        liste.append({t.captured(5), t.captured(1).toDouble(), t.captured(2).toDouble(), t.captured(3).toDouble(),
                      t.captured(4).toDouble()});
    }
    return liste;
}

// Draws a pattern of bars turned about the middle of an A4 page (297.5, 421). PDF angles run
// counter-clockwise, so the negated angle makes a positive `grad` turn clockwise. The loops give
// 38 rows of 11 bars, 418 in all, painted by the single fill at the end.
QByteArray schraegeBalken(double grad) {
    const double b = -grad * M_PI / 180;
    // Fixed notation, because PDF has no exponents and a cosine near zero would otherwise be
    // written with one.
    const auto zahl = [](double v) { return QByteArray::number(v, 'f', 6); };
    QByteArray inhalt = "q " + zahl(std::cos(b)) + " " + zahl(std::sin(b)) + " " + zahl(-std::sin(b)) + " " +
                        zahl(std::cos(b)) + " 297.5 421 cm\n";
    for (int y = -300; y <= 300; y += 16)
        for (int x = -220; x < 220; x += 40)
            inhalt += pdfZahl(x) + " " + pdfZahl(y) + " 32 6 re\n";
    return inhalt + "f Q\n";
}

}  // namespace velmor::test

namespace velmor::test {

// The "qpdf" value is an array with a header first and the objects second. Fewer than two parts,
// as after a failed run, give an empty object.
QpdfObjekte qpdfObjekte(const QByteArray& pdf) {
    const QJsonArray teile = qpdfJson(pdf, {"qpdf"}).value("qpdf").toArray();
    return {teile.size() < 2 ? QJsonObject() : teile[1].toObject()};
}

// Page one is regular, and page two takes its stream from the caller. `dict` is written as given,
// with its own brackets and /Length, so a test can state a length or filter that does not fit
// `inhalt`.
QByteArray zweiteSeiteMitStrom(const QByteArray& dict, const QByteArray& inhalt) {
    const QByteArray res = " /Resources << /Font << /F1 5 0 R >> >> /MediaBox [0 0 200 200]";
    const QByteArray erste = "BT /F1 12 Tf 10 100 Td (Vorne) Tj ET";
    return pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R" + res + " >>"},
        {4, "<< /Length " + QByteArray::number(erste.size()) + " >>\nstream\n" + erste + "\nendstream"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {6, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R" + res + " >>"},
        {7, dict + "\nstream\n" + inhalt + "\nendstream"},
    });
}

}  // namespace velmor::test
