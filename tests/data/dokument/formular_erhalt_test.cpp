// Forms of other programs saved the way the editor saves them: one field
// value set, notes added and a bookmark, once with the pages kept (an
// appended update) and once with the last page turned and the middle one
// deleted (the pages written anew). What qpdf and the reopened program read
// of every field must be what the file had, but for the value set.

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/pdf/pdf_nachtrag.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

QByteArray widget(const QByteArray& seite, const QByteArray& rechteck, const QByteArray& rest) {
    return "<< /Type /Annot /Subtype /Widget /F 4 /P " + seite + " /Rect [" + rechteck + "] " + rest + " >>";
}

const QByteArray zweiAp = "/AP << /N << /1 30 0 R /Off 31 0 R >> >>";

// Three pages (objects 3, 4 and 5) with the given annotations, a catalog
// with `katalogZusatz`, and the objects of the form; 30 and 31 are button
// appearances, 32 a font.
QByteArray formularPdf(const QByteArray& katalogZusatz, const QList<QByteArray>& annots,
                    const QList<std::pair<qint64, QByteArray>>& felder) {
    QList<std::pair<qint64, QByteArray>> objekte{
        {1, "<< /Type /Catalog /Pages 2 0 R " + katalogZusatz + " >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 300] >>"},
    };
    for (int i = 0; i < 3; ++i)
        objekte.append({3 + i, "<< /Type /Page /Parent 2 0 R " +
                                   (annots.value(i).isEmpty() ? QByteArray() : "/Annots [" + annots[i] + "]") + " >>"});
    objekte += felder;
    objekte.append({30, "<< /Type /XObject /Subtype /Form /BBox [0 0 15 15] /Length 8 >>\nstream\n0 0 m S\nendstream"});
    objekte.append({31, "<< /Type /XObject /Subtype /Form /BBox [0 0 15 15] /Length 0 >>\nstream\n\nendstream"});
    objekte.append({32, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"});
    return test::pdfAusNummerierten(objekte);
}

struct Fall {
    QString name;
    QByteArray pdf;
    // The field set, its new value as the editor sets it, and that value as
    // qpdf reads it from the file.
    QString feld;
    QString wert;
    QString gelesen;
    // What qpdf reads of the other fields afterwards, where it differs from
    // what it read of the file: a form the file lacked.
    QStringList andereNachher = {};
    // The value the reopened program reads, where it is not the one set.
    QString wiederGelesen = {};
};

QList<Fall> faelle() {
    QList<Fall> f;
    // A check box whose on-state is /1, its value on the parent of two
    // widgets on pages 1 and 3.
    f.append({"Kästchen mit Zustand 1",
              formularPdf("/AcroForm << /Fields [10 0 R 12 0 R] >>", {"11 0 R 12 0 R", {}, "13 0 R"},
                       {{10, "<< /FT /Btn /T (Ok) /V /Off /Kids [11 0 R 13 0 R] >>"},
                        {11, widget("3 0 R", "20 200 35 215", "/Parent 10 0 R /AS /Off " + zweiAp)},
                        {13, widget("5 0 R", "20 200 35 215", "/Parent 10 0 R /AS /Off " + zweiAp)},
                        {12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")}}),
              "Ok", "1", "/1"});
    // Widgets that /Fields does not list, reachable through their page.
    f.append({"Widgets außerhalb von /Fields",
              formularPdf("/AcroForm << /Fields [12 0 R] >>", {"12 0 R 14 0 R", "15 0 R", "16 0 R"},
                       {{12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")},
                        {14, widget("3 0 R", "20 200 120 220", "/FT /Tx /T (Ort) /V (Bonn)")},
                        {15, widget("4 0 R", "20 200 120 220", "/FT /Tx /T (Mitte) /V (m)")},
                        {16, widget("5 0 R", "20 200 35 215", "/FT /Btn /T (Haken) /V /1 /AS /1 " + zweiAp)}}),
              "Name", "Berta", "u:Berta"});
    // No form at all in the catalog: widgets with /P only.
    f.append({"Kein /AcroForm",
              formularPdf({}, {"12 0 R 14 0 R", {}, "16 0 R"},
                       {{12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")},
                        {14, widget("3 0 R", "20 200 120 220", "/FT /Tx /T (Ort) /V (Bonn)")},
                        {16, widget("5 0 R", "20 200 35 215", "/FT /Btn /T (Haken) /V /1 /AS /1 " + zweiAp)}}),
              "Ort", "Koeln", "u:Koeln", {"Haken /Btn = [\"/1\"] ← —", "Name /Tx = [\"u:Anna\"] ← —"}});
    // /Fields names a kid widget instead of the field above it.
    f.append({"/Fields nennt ein Widget",
              formularPdf("/AcroForm << /Fields [11 0 R 12 0 R] >>", {"11 0 R 12 0 R", {}, "13 0 R"},
                       {{10, "<< /FT /Tx /T (Adresse) /V (Bonn) /Kids [11 0 R 13 0 R] >>"},
                        {11, widget("3 0 R", "20 200 120 220", "/Parent 10 0 R")},
                        {13, widget("5 0 R", "20 200 120 220", "/Parent 10 0 R")},
                        {12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")}}),
              "Name", "Berta", "u:Berta"});
    // A node without a name between the root and the terminal fields.
    f.append({"Namenloser Zwischenknoten",
              formularPdf("/AcroForm << /Fields [10 0 R] >>", {"12 0 R", {}, "13 0 R"},
                       {{10, "<< /T (Kunde) /Kids [11 0 R] >>"},
                        {11, "<< /Parent 10 0 R /Kids [12 0 R 13 0 R] >>"},
                        {12, widget("3 0 R", "20 250 120 270", "/Parent 11 0 R /FT /Tx /T (Name) /V (Anna)")},
                        {13, widget("5 0 R", "20 250 120 270", "/Parent 11 0 R /FT /Tx /T (Ort) /V (Bonn)")}}),
              "Kunde.Name", "Berta", "u:Berta"});
    // Defaults of the form: the fields' appearance comes from /DA and /DR of
    // the catalog's form; a calculation order.
    f.append({"Vorgaben des Formulars",
              formularPdf("/AcroForm << /Fields [12 0 R 13 0 R] /DA (/Cour 9 Tf 0 g) /DR << /Font << /Cour 32 0 R >> >> "
                       "/NeedAppearances true /Q 1 /CO [13 0 R] >>",
                       {"12 0 R", {}, "13 0 R"},
                       {{12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")},
                        {13, widget("5 0 R", "20 250 120 270", "/FT /Tx /T (Ort) /V (Bonn)")}}),
              "Name", "Berta", "u:Berta"});
    // Choices of export value and display text.
    f.append({"Optionen als Paare",
              formularPdf("/AcroForm << /Fields [12 0 R 13 0 R] >>", {"12 0 R", {}, "13 0 R"},
                       {{12, widget("3 0 R", "20 240 120 280",
                                    "/FT /Ch /T (Liste) /Opt [[(a) (Anton)] [(b) (Berta)]] /V (a)")},
                        {13, widget("5 0 R", "20 240 120 280",
                                    "/FT /Ch /Ff 131072 /T (Menue) /Opt [[(x) (Xaver)] [(y) (Yvonne)]] /V (y)")}}),
              "Liste", "Berta", "u:b"});
    // Two fields of one name, each its own dictionary.
    f.append({"Zwei Felder eines Namens",
              formularPdf("/AcroForm << /Fields [12 0 R 13 0 R 14 0 R] >>", {"12 0 R 14 0 R", {}, "13 0 R"},
                       {{12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")},
                        {13, widget("5 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")},
                        {14, widget("3 0 R", "20 200 120 220", "/FT /Tx /T (Ort) /V (Bonn)")}}),
              "Ort", "Koeln", "u:Koeln"});
    // The same with the value set on the name the two share.
    f.append({"Wert zweier Felder eines Namens",
              formularPdf("/AcroForm << /Fields [12 0 R 13 0 R 14 0 R] >>", {"12 0 R 14 0 R", {}, "13 0 R"},
                       {{12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")},
                        {13, widget("5 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Bert)")},
                        {14, widget("3 0 R", "20 200 120 220", "/FT /Tx /T (Ort) /V (Bonn)")}}),
              "Name", "Carla", "u:Carla"});
    f.append({"Wert zweier Listen eines Namens",
              formularPdf("/AcroForm << /Fields [12 0 R 13 0 R] >>", {"12 0 R", {}, "13 0 R"},
                       {{12, widget("3 0 R", "20 240 120 280", "/FT /Ch /T (Liste) /Opt [[(a) (Anton)] [(b) (Berta)]] /V (a) /I [0]")},
                        {13, widget("5 0 R", "20 240 120 280", "/FT /Ch /T (Liste) /Opt [[(a) (Anton)] [(b) (Berta)]] /V (a) /I [0]")}}),
              "Liste", "Berta", "u:b"});
    // Widgets naming a page node, a font and an image as /Parent, and no
    // form in the catalog.
    f.append({"/Parent nennt Seite, Schrift, Bild",
              formularPdf({}, {"12 0 R 14 0 R", {}, "16 0 R"},
                       {{12, widget("3 0 R", "20 250 120 270", "/Parent 2 0 R /FT /Tx /T (Name) /V (Anna)")},
                        {14, widget("3 0 R", "20 200 120 220", "/Parent 32 0 R /FT /Tx /T (Ort) /V (Bonn)")},
                        {16, widget("5 0 R", "20 200 120 220", "/Parent 30 0 R /FT /Tx /T (Land) /V (DE)")}}),
              "Ort", "Koeln", "u:Koeln",
              {"Land /Tx = [\"u:DE\"] ← —", "Name /Tx = [\"u:Anna\"] ← —"}});
    // A radio group whose field has no /Kids: /Fields lists its widgets,
    // which name it as their parent; its /Opt gives the export values of the
    // states /0 and /1.
    f.append({"Eltern ohne /Kids",
              formularPdf("/AcroForm << /Fields [11 0 R 13 0 R 12 0 R] >>", {"11 0 R 12 0 R", {}, "13 0 R"},
                       {{10, "<< /FT /Btn /Ff 49152 /T (Gemuese) /V /1 /Opt [(Kohl) (Mais)] >>"},
                        {11, widget("3 0 R", "20 200 35 215", "/Parent 10 0 R /AS /Off /AP << /N << /0 30 0 R /Off 31 0 R >> >>")},
                        {13, widget("5 0 R", "20 200 35 215", "/Parent 10 0 R /AS /1 /AP << /N << /1 30 0 R /Off 31 0 R >> >>")},
                        {12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")}}),
              "Gemuese", "Kohl", "/0"});
    // A radio group that lists one of its two widgets.
    f.append({"Eltern nennt ein Widget nicht",
              formularPdf("/AcroForm << /Fields [10 0 R 12 0 R] >>", {"11 0 R 12 0 R", {}, "13 0 R"},
                       {{10, "<< /FT /Btn /Ff 49152 /T (Wahl) /V /b /Kids [11 0 R] >>"},
                        {11, widget("3 0 R", "20 200 35 215", "/Parent 10 0 R /AS /Off /AP << /N << /a 30 0 R /Off 31 0 R >> >>")},
                        {13, widget("5 0 R", "20 200 35 215", "/Parent 10 0 R /AS /b /AP << /N << /b 30 0 R /Off 31 0 R >> >>")},
                        {12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")}}),
              "Wahl", "a", "/a"});
    // A radio group with a named kid, a field of its own, beside its own
    // nameless widgets.
    f.append({"Benanntes Kind neben Widgets",
              formularPdf("/AcroForm << /Fields [10 0 R] >>", {"11 0 R 13 0 R", {}, "14 0 R"},
                       {{10, "<< /FT /Btn /Ff 49152 /T (Gruppe) /V /x /Kids [11 0 R 13 0 R 14 0 R] >>"},
                        {11, widget("3 0 R", "20 250 120 270", "/Parent 10 0 R /FT /Tx /T (Frage) /V (f)")},
                        {13, widget("3 0 R", "20 200 35 215", "/Parent 10 0 R /AS /x /AP << /N << /x 30 0 R /Off 31 0 R >> >>")},
                        {14, widget("5 0 R", "20 200 35 215", "/Parent 10 0 R /AS /Off /AP << /N << /y 30 0 R /Off 31 0 R >> >>")}}),
              "Gruppe", "y", "/y"});
    // A kid widget without /Parent, listed by its field.
    f.append({"Kind ohne /Parent",
              formularPdf("/AcroForm << /Fields [10 0 R 12 0 R] >>", {"11 0 R 12 0 R", {}, "13 0 R"},
                       {{10, "<< /FT /Tx /T (Box) /V (v) /Kids [11 0 R 13 0 R] >>"},
                        {11, widget("3 0 R", "20 200 120 220", "")},
                        {13, widget("5 0 R", "20 200 120 220", "/Parent 10 0 R")},
                        {12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")}}),
              "Name", "Berta", "u:Berta"});
    // A field the file marks as a widget as well lists its kids, whose
    // /Parent names an object the file does not hold.
    f.append({"Feld als Widget, Kinder mit totem /Parent",
              formularPdf("/AcroForm << /Fields [10 0 R 12 0 R] >>", {"11 0 R 12 0 R", {}, "13 0 R"},
                       {{10, "<< /T (Mein) /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Kids [11 0 R 13 0 R] >>"},
                        {11, widget("3 0 R", "20 200 120 220", "/FT /Tx /Parent 9 0 R /T (a) /V (x)")},
                        {13, widget("5 0 R", "20 200 120 220", "/FT /Tx /Parent 9 0 R /T (b) /V (y)")},
                        {12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")}}),
              "Name", "Berta", "u:Berta"});
    // One widget on the first and the last page.
    f.append({"Widget auf zwei Seiten",
              formularPdf("/AcroForm << /Fields [12 0 R 14 0 R] >>", {"12 0 R 14 0 R", {}, "12 0 R"},
                       {{12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")},
                        {14, widget("3 0 R", "20 200 120 220", "/FT /Tx /T (Ort) /V (Bonn)")}}),
              "Ort", "Koeln", "u:Koeln"});
    // A widget its field lists, whose /Parent names another field of the
    // same name (annotations copied from another file).
    f.append({"/Parent nennt ein anderes Feld",
              formularPdf("/AcroForm << /Fields [10 0 R 14 0 R 12 0 R] >>", {"11 0 R 12 0 R", {}, "15 0 R"},
                       {{10, "<< /FT /Tx /T (Feld) /V (f) /Kids [11 0 R] >>"},
                        {11, widget("3 0 R", "20 200 120 220", "/Parent 14 0 R")},
                        {14, "<< /FT /Tx /T (Feld) /V (f) /Kids [15 0 R] >>"},
                        {15, widget("5 0 R", "20 200 120 220", "/Parent 14 0 R")},
                        {12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")}}),
              "Name", "Berta", "u:Berta"});
    // Radio buttons an update wrote without /Parent, which their field
    // still lists; two text fields of one name with values of their own.
    f.append({"Kinder ohne /Parent, Namen doppelt",
              formularPdf("/AcroForm << /Fields [10 0 R 14 0 R 15 0 R 12 0 R] >>", {"11 0 R 14 0 R 12 0 R", {}, "13 0 R 15 0 R"},
                       {{10, "<< /FT /Btn /Ff 49152 /T (Wahl) /V /b /Kids [11 0 R 13 0 R] >>"},
                        {11, widget("3 0 R", "20 200 35 215", "/AS /Off /AP << /N << /a 30 0 R /Off 31 0 R >> >>")},
                        {13, widget("5 0 R", "20 200 35 215", "/AS /b /AP << /N << /b 30 0 R /Off 31 0 R >> >>")},
                        {14, widget("3 0 R", "20 100 120 120", "/FT /Tx /T (Text) /V (eins)")},
                        {15, widget("5 0 R", "20 100 120 120", "/FT /Tx /T (Text) /V (zwei)")},
                        {12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")}}),
              "Name", "Berta", "u:Berta"});
    // A sum whose widgets hold values of their own, shown with two decimals.
    f.append({"Summe mit Format",
              formularPdf("/AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R] >>", {"11 0 R 12 0 R 13 0 R 14 0 R", {}, "15 0 R"},
                       {{10, "<< /FT /Tx /T (Summe) /V (3.00) /AA << /C << /S /JavaScript /JS "
                             "(AFSimple_Calculate(\"SUM\", new Array (\"A\", \"B\"));) >> "
                             "/F << /S /JavaScript /JS (AFNumber_Format(2, 0, 0, 0, \"\", true);) >> >> "
                             "/Kids [14 0 R 15 0 R] >>"},
                        {14, widget("3 0 R", "20 100 120 120", "/Parent 10 0 R /V (3.00)")},
                        {15, widget("5 0 R", "20 100 120 120", "/Parent 10 0 R /V (232,324.00)")},
                        {11, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (A) /V (1.00)")},
                        {12, widget("3 0 R", "20 200 120 220", "/FT /Tx /T (B) /V (2.00)")},
                        {13, widget("3 0 R", "20 150 120 170", "/FT /Tx /T (C) /V (x)")}}),
              "C", "y", "u:y"});
    // A check box drawn by appearances without /BBox, and one without any
    // appearance, which the engine draws with the state /Yes and the program
    // reads back as that.
    f.append({"Kästchen ohne /BBox, aus",
              formularPdf("/AcroForm << /Fields [12 0 R 14 0 R] >>", {"12 0 R 14 0 R", {}, {}},
                       {{12, widget("3 0 R", "20 200 35 215", "/FT /Btn /T (Haken) /V /Off /AS /Off /AP << /N << /1 33 0 R /Off 34 0 R >> >>")},
                        {14, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")},
                        {33, "<< /Type /XObject /Subtype /Form /Length 8 >>\nstream\n0 0 m S\nendstream"},
                        {34, "<< /Type /XObject /Subtype /Form /Length 0 >>\nstream\n\nendstream"}}),
              "Haken", "1", "/1"});
    f.append({"Kästchen ohne Aussehen",
              formularPdf("/AcroForm << /Fields [12 0 R 14 0 R] /NeedAppearances true >>", {"12 0 R 14 0 R", {}, {}},
                       {{12, widget("3 0 R", "20 200 35 215", "/FT /Btn /T (Haken) /V /Off /MK << /CA (4) >>")},
                        {14, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")}}),
              "Haken", "Ja", "/Yes", {}, "Yes"});
    // A form in object streams behind a cross-reference stream, and one that
    // an update changed: a new value, a field added, /Fields written anew.
    f.append({"Formular in Objektströmen",
              test::qpdfUmschreiben(f[4].pdf, {"--object-streams=generate"}), f[4].feld, f[4].wert, f[4].gelesen});
    {
        QByteArray pdf = formularPdf("/AcroForm 40 0 R", {"12 0 R", {}, "13 0 R"},
                                     {{40, "<< /Fields [12 0 R 13 0 R] >>"},
                                      {12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")},
                                      {13, widget("5 0 R", "20 250 120 270", "/FT /Tx /T (Ort) /V (Bonn)")}});
        pdf = PdfRoh(pdf).nachtragen({{40, "<< /Fields [12 0 R 13 0 R 14 0 R] >>"},
                                      {5, "<< /Type /Page /Parent 2 0 R /Annots [13 0 R 14 0 R] >>"},
                                      {13, widget("5 0 R", "20 250 120 270", "/FT /Tx /T (Ort) /V (Ulm)")},
                                      {14, widget("5 0 R", "20 200 120 220", "/FT /Tx /T (Land) /V (DE)")}});
        f.append({"Formular mit Nachtrag", pdf, "Name", "Berta", "u:Berta"});
    }
    return f;
}

// Each field as qpdf reads it: "full name type = value ← parent", one line
// per field however many widgets it has; fields on a deleted page left out.
QStringList qpdfFelder(const QByteArray& pdf, int ohneSeite = 0) {
    const QJsonObject j = test::qpdfJson(pdf, {"acroform"});
    QStringList zeilen;
    QMap<QString, QString> namen;
    const QJsonArray felder = j.value("acroform").toObject().value("fields").toArray();
    for (const QJsonValue& f : felder)
        namen.insert(f.toObject().value("object").toString(), f.toObject().value("fullname").toString());
    for (const QJsonValue& w : felder) {
        const QJsonObject f = w.toObject();
        if (f.value("pageposfrom1").toInt() == ohneSeite)
            continue;
        const QString eltern = f.value("parent").isNull() ? QString("—") : namen.value(f.value("parent").toString(), "?");
        zeilen << QString("%1 %2 = %3 ← %4")
                      .arg(f.value("fullname").toString(), f.value("fieldtype").toString(),
                           QString::fromUtf8(QJsonDocument(QJsonArray{f.value("value")}).toJson(QJsonDocument::Compact)),
                           eltern);
    }
    zeilen.removeDuplicates();
    zeilen.sort();
    return zeilen;
}

// The catalog's form as qpdf reads it, references resolved one level:
// each entry but /Fields and /DR as "key: value", /CO as its length, and
// each font name of the default resources.
QStringList formEintraege(const QByteArray& pdf) {
    const test::QpdfObjekte o = test::qpdfObjekte(pdf);
    const QJsonObject form = o.dict(o.katalog().value("/AcroForm"));
    QStringList zeilen;
    for (const QString& schrift : o.dict(o.dict(form.value("/DR")).value("/Font")).keys())
        zeilen << "/DR /Font " + schrift;
    for (auto it = form.begin(); it != form.end(); ++it) {
        if (it.key() == "/Fields" || it.key() == "/DR")
            continue;
        const QJsonValue w = o.wert(it.value());
        zeilen << it.key() + ": " +
                      (it.key() == "/CO" ? QString::number(w.toArray().size())
                                         : QString::fromUtf8(QJsonDocument(QJsonArray{w}).toJson(QJsonDocument::Compact)));
    }
    return zeilen;
}

// Each field of the reopened program: "page: name = value".
QStringList modellFelder(const PdfBearbeitung& m) {
    QStringList zeilen;
    for (const SeitenFeld& f : formular_bearbeitung::alleFelder(m))
        zeilen << QString("S.%1: %2 = %3").arg(f.seite + 1).arg(f.feld->name, f.feld->wert);
    zeilen.sort();
    return zeilen;
}

}  // namespace

TEST(FormularErhalt, GespeicherteFormulareBehaltenIhreFelder) {
    for (const Fall& fall : faelle()) {
        const QStringList formVorher = formEintraege(fall.pdf);
        for (const bool neuSchreiben : {false, true}) {
            const std::string name = fall.name.toStdString() + (neuSchreiben ? " (neu geschrieben)" : " (angehängt)");
            auto m = test::warteAuf(dokument_laden::oeffnen(fall.pdf, "formular.pdf", {}));
            const QStringList vorher = modellFelder(*m);
            ASSERT_FALSE(vorher.isEmpty()) << name;
            const QStringList qpdfVorher = qpdfFelder(fall.pdf, neuSchreiben ? 2 : 0);

            formular_bearbeitung::feldWerteSetzen(*m, {{fall.feld, fall.wert}});
            for (const int seite : {0, 2})
                for (int k = 0; k < 2; ++k)
                    anmerkungs_bearbeitung::anmerkungHinzufuegen(
                        *m, seite,
                        Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                                        .punkte = {{10.0 + 40 * k, 10}, {40.0 + 40 * k, 40}},
                                        .farbe = 0xFFD32F2F,
                                        .breite = 2}));
            QList<LesezeichenPtr> zeichen = test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
            zeichen << Lesezeichen::neu("Neu", 0, LesezeichenZiel{m->quellen()[0], 1});
            lesezeichen_bearbeitung::lesezeichenSetzen(*m, zeichen);
            if (neuSchreiben) {
                seiten_bearbeitung::drehen(*m, {2});
                seiten_bearbeitung::loeschen(*m, {1});
            }
            // What the program holds before the save is what it must read back.
            QStringList erwartet = modellFelder(*m);
            if (!fall.wiederGelesen.isEmpty())
                erwartet.replaceInStrings(": " + fall.feld + " = " + fall.wert, ": " + fall.feld + " = " + fall.wiederGelesen);
            const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
            EXPECT_EQ(s.angehaengt, !neuSchreiben) << name;
            EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0) << name << test::qpdfPruefen(s.pdf).second.toStdString();
            // The form keeps its settings: what the file had is there, as it was.
            const QStringList formNachher = formEintraege(s.pdf);
            for (const QString& eintrag : formVorher)
                EXPECT_TRUE(formNachher.contains(eintrag)) << name << " " << eintrag.toStdString();

            QStringList qpdfErwartet = fall.andereNachher;
            for (const QString& zeile : qpdfVorher)
                if (fall.andereNachher.isEmpty() && !zeile.startsWith(fall.feld + " "))
                    qpdfErwartet << zeile;
            QStringList qpdfNachher;
            QStringList gelesen;  // each field of the name reads the value set
            for (const QString& zeile : qpdfFelder(s.pdf)) {
                if (zeile.startsWith(fall.feld + " "))
                    gelesen << zeile.section(" = ", 1).section(" ← ", 0, 0);
                else
                    qpdfNachher << zeile;
            }
            EXPECT_EQ(qpdfNachher.join('\n').toStdString(), qpdfErwartet.join('\n').toStdString()) << name;
            gelesen.removeDuplicates();
            EXPECT_EQ(gelesen.join(", ").toStdString(), "[\"" + fall.gelesen.toStdString() + "\"]") << name;

            auto wieder = test::warteAuf(dokument_laden::oeffnen(s.pdf, "formular.pdf", {}));
            EXPECT_EQ(modellFelder(*wieder).join('\n').toStdString(), erwartet.join('\n').toStdString()) << name;
            test::warteAuf(wieder->dispose());
            test::warteAuf(m->dispose());
        }
    }
}

TEST(FormularErhalt, FelderOhneNamenBleibenImNeuGeschriebenenFormular) {
    // No field has a name, so the program reads none; the file's form is
    // still what other readers show.
    const QByteArray pdf =
        formularPdf("/AcroForm << /Fields [10 0 R 14 0 R] /DA (/Cour 9 Tf 0 g) /DR << /Font << /Cour 32 0 R >> >> "
                 "/NeedAppearances true >>",
                 {"11 0 R 14 0 R", {}, "13 0 R"},
                 {{10, "<< /FT /Tx /V (a) /Kids [11 0 R 13 0 R] >>"},
                  {11, widget("3 0 R", "20 200 120 220", "/Parent 10 0 R")},
                  {13, widget("5 0 R", "20 200 120 220", "/Parent 10 0 R")},
                  {14, widget("3 0 R", "20 250 120 270", "/FT /Tx /V (b)")}});
    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "formular.pdf", {}));
    ASSERT_TRUE(modellFelder(*m).isEmpty());
    seiten_bearbeitung::loeschen(*m, {1});
    const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    ASSERT_FALSE(s.angehaengt);
    EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0) << test::qpdfPruefen(s.pdf).second.toStdString();
    EXPECT_EQ(qpdfFelder(s.pdf).join('\n').toStdString(), qpdfFelder(pdf, 2).join('\n').toStdString());
    EXPECT_EQ(qpdfFelder(s.pdf).size(), 2);
    const QStringList form = formEintraege(s.pdf);
    for (const char* eintrag : {"/DA: [\"u:/Cour 9 Tf 0 g\"]", "/NeedAppearances: [true]", "/DR /Font /Cour"})
        EXPECT_TRUE(form.contains(eintrag)) << eintrag << " " << form.join(", ").toStdString();
    test::warteAuf(m->dispose());
}

TEST(FormularErhalt, WidgetsZeigenDenNeuenWertIhresFelds) {
    // Widgets of a text field and of a check box that hold old values of
    // their own beside their field's.
    const QByteArray pdf = formularPdf(
        "/AcroForm << /Fields [10 0 R 20 0 R] >>", {"11 0 R 21 0 R", {}, "12 0 R 22 0 R"},
        {{10, "<< /FT /Tx /T (Gesamt) /V (3.00) /Kids [11 0 R 12 0 R] >>"},
         {11, widget("3 0 R", "20 200 120 220", "/Parent 10 0 R /V (3.00)")},
         {12, widget("5 0 R", "20 200 120 220", "/Parent 10 0 R /V (232,324.00)")},
         {20, "<< /FT /Btn /T (Ok) /V /Off /Kids [21 0 R 22 0 R] >>"},
         {21, widget("3 0 R", "20 100 35 115", "/Parent 20 0 R /V /1 /AS /Off " + zweiAp)},
         {22, widget("5 0 R", "20 100 35 115", "/Parent 20 0 R /AS /Off " + zweiAp)}});
    for (const bool neuSchreiben : {false, true}) {
        auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "formular.pdf", {}));
        formular_bearbeitung::feldWerteSetzen(*m, {{"Gesamt", "7"}, {"Ok", "1"}});
        if (neuSchreiben)
            seiten_bearbeitung::loeschen(*m, {1});
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_EQ(s.angehaengt, !neuSchreiben);
        EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0) << test::qpdfPruefen(s.pdf).second.toStdString();
        // Every widget reads the field's value.
        QStringList werte;
        for (const QJsonValue& f : test::qpdfJson(s.pdf, {"acroform"}).value("acroform").toObject().value("fields").toArray())
            werte << f.toObject().value("fullname").toString() + " = " + f.toObject().value("value").toString();
        werte.sort();
        EXPECT_EQ(werte.join(", ").toStdString(), "Gesamt = u:7, Gesamt = u:7, Ok = /1, Ok = /1") << neuSchreiben;
        auto wieder = test::warteAuf(dokument_laden::oeffnen(s.pdf, "formular.pdf", {}));
        EXPECT_EQ(modellFelder(*wieder).join(", ").toStdString(),
                  (neuSchreiben ? "S.1: Gesamt = 7, S.1: Ok = 1, S.2: Gesamt = 7, S.2: Ok = 1"
                                : "S.1: Gesamt = 7, S.1: Ok = 1, S.3: Gesamt = 7, S.3: Ok = 1"));
        test::warteAuf(wieder->dispose());
        test::warteAuf(m->dispose());
    }
}

// Text fields without appearances, the field A on two pages (two fields of
// that name, as some programs write them) and Summe the sum of A and B.
QByteArray summenFormular() {
    const QByteArray feld = "/FT /Tx /DA (/Helv 10 Tf 0 g) ";
    return formularPdf(
        "/AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R] /DA (/Helv 10 Tf 0 g) "
        "/DR << /Font << /Helv 32 0 R >> >> >>",
        {"10 0 R 11 0 R 13 0 R", "12 0 R", {}},
        {{10, widget("3 0 R", "20 200 120 220", feld + "/T (A) /V (5)")},
         {11, widget("3 0 R", "20 170 120 190", feld + "/T (B) /V (7)")},
         {12, widget("4 0 R", "20 200 120 220", feld + "/T (A) /V (5)")},
         {13, widget("3 0 R", "20 140 120 160",
                     feld + "/T (Summe) /V (12) /AA << /C << /S /JavaScript "
                            "/JS (AFSimple_Calculate\\(\"SUM\", new Array\\(\"A\", \"B\"\\)\\);) >> >>")}});
}

// Filling the fields, the engine makes appearances and replaces them again
// while the value is typed in and the sum recalculated. The update holds
// only what the new version reaches.
TEST(FormularErhalt, UpdateOhneVerwaisteErscheinungsbilder) {
    const QByteArray pdf = summenFormular();
    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "formular.pdf", {}));
    formular_bearbeitung::feldWerteSetzen(*m, {{"A", "10"}});
    const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    test::warteAuf(m->dispose());
    ASSERT_TRUE(s.angehaengt);
    ASSERT_TRUE(s.pdf.startsWith(pdf));
    EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0) << test::qpdfPruefen(s.pdf).second.toStdString();
    QStringList werte;
    for (const QJsonValue& f : test::qpdfJson(s.pdf, {"acroform"}).value("acroform").toObject().value("fields").toArray())
        werte << f.toObject().value("fullname").toString() + " = " + f.toObject().value("value").toString();
    werte.sort();
    EXPECT_EQ(werte.join(", ").toStdString(), "A = u:10, A = u:10, B = u:7, Summe = u:17");

    const PdfRoh neu(s.pdf);
    const QSet<qint64> erreicht = pdf_nachtrag::erreichbareObjekte(neu);
    QStringList verwaist;
    for (auto it = neu.versaetze().cbegin(); it != neu.versaetze().cend(); ++it)
        if (it.value() >= pdf.size() && !erreicht.contains(it.key()) &&
            !neu.dict(it.key()).value_or("").contains("/XRef"))
            verwaist << QString::number(it.key());
    EXPECT_TRUE(verwaist.isEmpty()) << verwaist.join(", ").toStdString();
}

// The pages written anew and the flattened copy show the value set in
// both widgets of A, not the one of the file: the two fields of that name
// reach the engine holding the value already, and the engine draws a
// widget anew only when typing changes its value.
TEST(FormularErhalt, NeuGeschriebenUndAbgeflachtZeigenDenGesetztenWert) {
    const QByteArray pdf = summenFormular();
    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "formular.pdf", {}));
    formular_bearbeitung::feldWerteSetzen(*m, {{"A", "10"}});
    seiten_bearbeitung::loeschen(*m, {2});
    const SpeicherErgebnis neu = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    const SpeicherErgebnis flach = test::warteAuf(dokument_speichern::speichernAbgeflacht(*m));
    test::warteAuf(m->dispose());
    EXPECT_FALSE(neu.angehaengt);
    for (const QByteArray& datei : {neu.pdf, flach.pdf}) {
        const QStringList woerter = test::pdftotext(datei).first.split(QRegularExpression(QStringLiteral("\\s+")),
                                                                       Qt::SkipEmptyParts);
        EXPECT_EQ(woerter.join(' ').toStdString(), "10 7 17 10");
        EXPECT_EQ(test::qpdfPruefen(datei).first, 0) << test::qpdfPruefen(datei).second.toStdString();
    }
}

// A value set into read-only fields (an import, a calculation) is written
// as the window shows it, and the fields stay read-only; in an appended
// update and with the pages written anew.
TEST(FormularErhalt, SchreibgeschuetzteFelderNehmenGesetzteWerte) {
    const QByteArray pdf = formularPdf(
        "/AcroForm << /Fields [10 0 R 20 0 R] /DA (/Cour 10 Tf 0 g) /DR << /Font << /Cour 32 0 R >> >> >>",
        {"10 0 R 20 0 R", {}, {}},
        {{10, widget("3 0 R", "20 200 160 220", "/FT /Tx /Ff 1 /T (Gesperrt) /V (gesperrt)")},
         {20, widget("3 0 R", "20 100 35 115", "/FT /Btn /Ff 1 /T (Fest) /V /Off /AS /Off " + zweiAp)}});
    for (const bool neuSchreiben : {false, true}) {
        SCOPED_TRACE(neuSchreiben ? "pages written anew" : "appended update");
        auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "formular.pdf", {}));
        formular_bearbeitung::feldWerteSetzen(*m, {{"Gesperrt", "geändert?"}, {"Fest", "1"}});
        if (neuSchreiben)
            seiten_bearbeitung::loeschen(*m, {1});
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0) << test::qpdfPruefen(s.pdf).second.toStdString();
        QStringList werte;
        for (const QJsonValue& f :
             test::qpdfJson(s.pdf, {"acroform"}).value("acroform").toObject().value("fields").toArray())
            werte << f.toObject().value("fullname").toString() + " = " + f.toObject().value("value").toString() +
                         " ff " + QString::number(f.toObject().value("fieldflags").toInt());
        werte.sort();
        EXPECT_EQ(werte.join(", ").toStdString(), "Fest = /1 ff 1, Gesperrt = u:geändert? ff 1");
        auto wieder = test::warteAuf(dokument_laden::oeffnen(s.pdf, "formular.pdf", {}));
        EXPECT_EQ(modellFelder(*wieder).join(", ").toStdString(), "S.1: Fest = 1, S.1: Gesperrt = geändert?");
        for (const SeitenFeld& f : formular_bearbeitung::alleFelder(*wieder))
            EXPECT_TRUE(f.feld->nurLesen) << f.feld->name.toStdString();
        test::warteAuf(wieder->dispose());
        test::warteAuf(m->dispose());
    }
}

TEST(FormularErhalt, DuplizierteSeiteTraegtKeineFelderUndTeiltKeineAnmerkung) {
    // The first page holds a text field and a highlight of another program.
    const QByteArray pdf = formularPdf(
        "/AcroForm << /Fields [12 0 R] >>", {"12 0 R 15 0 R", {}, {}},
        {{12, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")},
         {15, "<< /Type /Annot /Subtype /Highlight /P 3 0 R /Rect [20 100 120 120] "
              "/QuadPoints [20 120 120 120 20 100 120 100] /C [1 1 0] /Contents (gelb) >>"}});
    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "formular.pdf", {}));
    EXPECT_EQ(seiten_bearbeitung::duplizieren(*m, {0}), QSet<int>{1});
    const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0) << test::qpdfPruefen(s.pdf).second.toStdString();

    // The copy keeps the highlight as an annotation of its own and no widget:
    // a widget object listed by two pages is one field shown twice, against
    // the copy's empty field list, and belongs to neither page alone.
    const test::QpdfObjekte o = test::qpdfObjekte(s.pdf);
    const QJsonArray seiten = o.dict(o.katalog().value("/Pages")).value("/Kids").toArray();
    ASSERT_EQ(seiten.size(), 4);
    QList<QStringList> arten;
    QSet<QString> gesehen;
    for (int i = 0; i < 2; ++i) {
        QStringList a;
        for (const QJsonValue& v : o.wert(o.dict(seiten[i]).value("/Annots")).toArray()) {
            EXPECT_FALSE(gesehen.contains(v.toString())) << "Seite " << i + 1 << ": " << v.toString().toStdString();
            gesehen.insert(v.toString());
            a << o.dict(v).value("/Subtype").toString();
        }
        a.sort();
        arten << a;
    }
    EXPECT_EQ(arten[0].join(' ').toStdString(), "/Highlight /Widget");
    EXPECT_EQ(arten[1].join(' ').toStdString(), "/Highlight");
    EXPECT_EQ(qpdfFelder(s.pdf).join('\n').toStdString(), qpdfFelder(pdf).join('\n').toStdString());

    auto wieder = test::warteAuf(dokument_laden::oeffnen(s.pdf, "formular.pdf", {}));
    EXPECT_EQ(modellFelder(*wieder).join(", ").toStdString(), "S.1: Name = Anna");
    test::warteAuf(wieder->dispose());
    test::warteAuf(m->dispose());
}

