#include "data/engine/anmerkungen_schreiben.h"
#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/engine/lesen_testhilfe.h"
#include "gemeinsam/testhilfe.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

QByteArray ref(int n) { return QByteArray::number(n) + " 0 R"; }

QByteArray strom(const QByteArray& inhalt, const QByteArray& woerterbuch = {}) {
    return "<< " + woerterbuch + " /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt +
           "\nendstream";
}

QByteArray pdfText(const QString& text) { return pdf_nachtrag::pdfText(text); }

QDateTime utc(int jahr, int monat, int tag, int stunde) {
    return QDateTime(QDate(jahr, monat, tag), QTime(stunde, 0), Qt::UTC);
}

// Objects of a file numbered from 1 as they are added; numbers may be
// reserved first so that annotations can point at each other.
class Bau {
public:
    int reservieren() {
        _objekte << QByteArray();
        return int(_objekte.size());
    }
    int neu(const QByteArray& objekt) {
        _objekte << objekt;
        return int(_objekte.size());
    }
    void setzen(int nummer, const QByteArray& objekt) { _objekte[nummer - 1] = objekt; }
    QByteArray pdf() const { return test::pdfAusObjekten(_objekte); }

private:
    QList<QByteArray> _objekte;
};

AnmerkungPtr eigenesRechteck() {
    return Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                           .autor = QStringLiteral("Ich"),
                           .antworten = {Antwort{QStringLiteral("Ich"), QStringLiteral("Meine Antwort"),
                                                 utc(2024, 1, 1, 10)}},
                           .punkte = {{10, 10}, {60, 40}},
                           .farbe = 0xFFD32F2F,
                           .breite = 2});
}

QByteArray velmorDaten(const AnmerkungPtr& a) { return "/VelmorDaten " + pdfText(QString::fromUtf8(a->jsonText())); }

QByteArray notiz(const QByteArray& zusatz) {
    return "<< /Type /Annot /Subtype /Text /Rect [20 300 40 320] " + zusatz + " >>";
}

// Page 1 (crop box from (10, 20)) holds one own annotation with its replies
// and the comments of other programs with theirs; page 2 replies that do
// not belong to a comment on their page.
struct Kommentare {
    QByteArray pdf;
};

Kommentare kommentarPdf() {
    Bau b;
    const int katalog = b.reservieren(), seiten = b.reservieren(), seite1 = b.reservieren(),
              seite2 = b.reservieren();
    b.setzen(katalog, "<< /Type /Catalog /Pages 2 0 R >>");
    b.setzen(seiten, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    QList<int> a;
    for (int i = 0; i < 16; ++i)
        a << b.reservieren();
    // 0: own square; 1: own reply; 2: reply of another program to it.
    b.setzen(a[0], "<< /Type /Annot /Subtype /Square /Rect [20 30 70 60] /VelmorID (n0x0) " +
                       velmorDaten(eigenesRechteck()) + " >>");
    b.setzen(a[1], notiz("/Contents (Meine Antwort) /T (Ich) /VelmorAntwort (1) /IRT " + ref(a[0]) +
                         " /M (D:20240101100000Z)"));
    b.setzen(a[2], notiz("/Contents (Fremde Antwort) /T (Fremd) /IRT " + ref(a[0]) + " /M (D:20240105100000Z)"));
    // 3: a highlight of another program with a pop-up (7), a reply (4), a
    // reply to that reply (12) and two status notes of the same time (5, 6).
    b.setzen(a[3], "<< /Type /Annot /Subtype /Highlight /Rect [110 120 210 140] /C [1 1 0] /NM (h1) /T (Anna) "
                   "/Contents (Wichtig) /QuadPoints [110 140 210 140 110 120 210 120] /Popup " +
                       ref(a[7]) + " >>");
    b.setzen(a[4], notiz("/Contents (Gesehen) /T (Bert) /IRT " + ref(a[3]) + " /M (D:20240102090000Z)"));
    b.setzen(a[5], notiz("/Contents (Accepted) /T (Bert) /State (Accepted) /StateModel (Review) /IRT " +
                         ref(a[3]) + " /M (D:20240103090000Z)"));
    b.setzen(a[6], notiz("/Contents (Rejected) /T (Bert) /State (Rejected) /StateModel (Review) /IRT " +
                         ref(a[3]) + " /M (D:20240103090000Z)"));
    b.setzen(a[7], "<< /Type /Annot /Subtype /Popup /Rect [200 200 300 300] /Parent " + ref(a[3]) + " >>");
    b.setzen(a[8], "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>");
    // 9: a square whose /VelmorDaten is broken.
    b.setzen(a[9], "<< /Type /Annot /Subtype /Square /Rect [210 220 260 270] /VelmorDaten ({kaputt) >>");
    // 10: a placed signature image; 11: the caret part of an own replacement.
    b.setzen(a[10], "<< /Type /Annot /Subtype /Stamp /Rect [300 30 350 60] /VelmorSignaturbild (Signatur1) >>");
    b.setzen(a[11], notiz("/VelmorCaret (ersetzen) /VelmorTeil (k0x0)"));
    b.setzen(a[12], notiz("/Contents (Danke) /T (Anna) /IRT " + ref(a[4]) + " /M (D:20240104090000Z)"));
    // 13: a square of another program whose latest review state the system
    // set (14), with an own reply (15).
    b.setzen(a[13], "<< /Type /Annot /Subtype /Square /Rect [60 320 90 350] /Contents (Kasten) >>");
    b.setzen(a[14], notiz("/Contents (Status) /State (Completed) /StateModel (Review) /VelmorAntwort (1) /IRT " +
                          ref(a[13]) + " /M (D:20240106000000Z)"));
    b.setzen(a[15], notiz("/Contents (Eigene) /T (Ich) /VelmorAntwort (1) /IRT " + ref(a[13]) +
                          " /M (D:20240107000000Z)"));
    QByteArray annots;
    for (int n : a)
        annots += ref(n) + " ";
    b.setzen(seite1, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /CropBox [10 20 390 380] /Annots [" +
                         annots + "] >>");
    // Page 2: a reply to the highlight on page 1, and a grouped note.
    const int fremdeSeite = b.neu(notiz("/Contents (Andere Seite) /IRT " + ref(a[3])));
    const int gruppe = b.neu(notiz("/Contents (Gruppe) /RT /Group /IRT " + ref(a[3])));
    b.setzen(seite2, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [" + ref(fremdeSeite) + " " +
                         ref(gruppe) + "] >>");
    return {b.pdf()};
}

QStringList texte(const QList<Antwort>& antworten) {
    QStringList t;
    for (const Antwort& a : antworten)
        t << a.autor + ": " + a.text;
    return t;
}

}  // namespace

TEST(AnmerkungenEinlesen, EigeneUndFremdeMitAntwortenUndStatus) {
    test::OffenesDokument dokument(kommentarPdf().pdf);
    QList<QList<int>> neuGeladen;
    const EingeleseneAnmerkungen e =
        test::warte(as::anmerkungenEinlesen(dokument.quelle(), [&](const QList<int>& n) { neuGeladen << n; }));

    // The own annotation, with its own reply from its JSON form and the
    // reply of another program; coordinates stay as stored.
    ASSERT_EQ(e.anmerkungen.keys(), QList<int>{0});
    ASSERT_EQ(e.anmerkungen[0].size(), 1);
    const AnmerkungPtr eigene = e.anmerkungen[0][0];
    EXPECT_EQ(eigene->art, AnmerkungsArt::rechteck);
    EXPECT_EQ(eigene->punkte, (QList<PdfPunkt>{{10, 10}, {60, 40}}));
    EXPECT_EQ(texte(eigene->antworten), (QStringList{"Ich: Meine Antwort", "Fremd: Fremde Antwort"}));
    EXPECT_EQ(eigene->antworten[1].zeit, utc(2024, 1, 5, 10));

    ASSERT_EQ(e.fremde.keys(), (QList<int>{0, 1}));
    const QList<FremdeAnmerkungPtr>& fremde = e.fremde[0];
    ASSERT_EQ(fremde.size(), 3);
    const FremdeAnmerkung& mark = *fremde[0];
    EXPECT_EQ(mark.typ, 9);
    EXPECT_EQ(mark.name, "h1");
    EXPECT_EQ(mark.autor, "Anna");
    EXPECT_EQ(mark.text, "Wichtig");
    EXPECT_EQ(mark.farbe, std::optional<quint32>(0xFFFFFF00u));
    EXPECT_EQ(mark.rechteck, (PdfRechteck{100, 100, 200, 120}));
    // The reply to a reply belongs to the same comment.
    EXPECT_EQ(texte(mark.antworten), (QStringList{"Bert: Gesehen", "Anna: Danke"}));
    EXPECT_TRUE(mark.eigeneAntworten.isEmpty());
    // Two notes of the same time: the later one in the array decides.
    EXPECT_EQ(mark.status, KommentarStatus::abgelehnt);
    EXPECT_FALSE(mark.statusGeaendert || mark.textGeaendert || mark.entfernt);

    // Broken /VelmorDaten: read as an annotation of another program.
    EXPECT_EQ(fremde[1]->typ, 5);
    EXPECT_EQ(fremde[1]->rechteck, (PdfRechteck{200, 200, 250, 250}));

    // The system's own latest status note sets the state of a foreign
    // comment; its own reply is carried as its own.
    EXPECT_EQ(fremde[2]->status, KommentarStatus::erledigt);
    EXPECT_EQ(texte(fremde[2]->eigeneAntworten), QStringList{"Ich: Eigene"});
    EXPECT_TRUE(fremde[2]->antworten.isEmpty());

    // A reply to a comment on another page and a grouped note stand alone.
    ASSERT_EQ(e.fremde[1].size(), 2);
    EXPECT_EQ(e.fremde[1][0]->text, "Andere Seite");
    EXPECT_EQ(e.fremde[1][1]->text, "Gruppe");

    EXPECT_TRUE(e.felder.isEmpty());
    EXPECT_TRUE(e.anhangSeiten.isEmpty());
    EXPECT_EQ(neuGeladen, QList<QList<int>>{QList<int>{1}});

    // Removed: the own annotation, its own reply, the foreign reply to it,
    // the caret part and the own reply to the foreign square. The own status
    // note of the foreign square stays, and so does everything else.
    EXPECT_EQ(dokument.subtypen(0), (QList<int>{9, 1, 1, 1, 16, 2, 5, 13, 1, 5, 1}));
    EXPECT_EQ(dokument.subtypen(1), (QList<int>{1, 1}));

    // Read again, the document gives the same comments and no own ones.
    const EingeleseneAnmerkungen nochmal = test::warte(as::anmerkungenEinlesen(dokument.quelle()));
    EXPECT_TRUE(nochmal.anmerkungen.isEmpty());
    ASSERT_EQ(nochmal.fremde[0].size(), 3);
    EXPECT_EQ(nochmal.fremde[0][2]->status, KommentarStatus::erledigt);
    EXPECT_TRUE(nochmal.fremde[0][2]->eigeneAntworten.isEmpty());
}

TEST(AnmerkungenEinlesen, NurSeitenMitRelevantenAnmerkungenUndGeschlossenesDokument) {
    test::OffenesDokument dokument(kommentarPdf().pdf);
    const EingeleseneAnmerkungen e = test::warte(as::anmerkungenEinlesen(dokument.quelle(QSet<int>{1})));
    EXPECT_TRUE(e.anmerkungen.isEmpty());
    EXPECT_EQ(e.fremde.keys(), QList<int>{1});
    EXPECT_EQ(dokument.subtypen(0).size(), 16);

    LeseQuelle geschlossen = dokument.quelle();
    geschlossen.handle = -1;
    EXPECT_EQ(test::engineFehlerText([&] { test::warte(as::anmerkungenEinlesen(geschlossen)); }),
              EngineArbeiter::geschlossenMeldung());
}

TEST(AnmerkungenEinlesen, StatusVonAntwortenOhneZeitUndMarkierung) {
    struct Fall {
        const char* name;
        QByteArray notizen;  // notes replying to object 4
        KommentarStatus erwartet;
    };
    const QList<Fall> faelle = {
        // Without /M a note counts as written in 2000, so the dated one wins.
        {"ohne Zeit", notiz("/State (Completed) /IRT 4 0 R") + "\n" +
                          notiz("/State (Cancelled) /IRT 4 0 R /M (D:20200101)"),
         KommentarStatus::abgebrochen},
        // The marked-state model counts as a status note: unknown state.
        {"Marked zuletzt", notiz("/State (Accepted) /IRT 4 0 R /M (D:20200101)") + "\n" +
                               notiz("/State (Marked) /StateModel (Marked) /IRT 4 0 R /M (D:20210101)"),
         KommentarStatus::keiner},
        // An empty /State makes a plain reply.
        {"leerer Zustand", notiz("/State () /IRT 4 0 R"), KommentarStatus::keiner},
        // An own status note on an own annotation: the JSON form decides.
        {"eigener Status", "", KommentarStatus::angenommen},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        const bool eigen = fall.notizen.isEmpty();
        QList<QByteArray> objekte = {"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
        objekte << (eigen ? "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] " +
                                velmorDaten(eigenesRechteck()->kopie({.status = KommentarStatus::angenommen})) + " >>"
                          : QByteArray("<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] >>"));
        const QList<QByteArray> notizen =
            eigen ? QList<QByteArray>{notiz("/State (Rejected) /VelmorAntwort (1) /IRT 4 0 R /M (D:20300101)")}
                  : fall.notizen.split('\n');
        QByteArray annots = "4 0 R";
        for (const QByteArray& n : notizen) {
            objekte << n;
            annots += " " + ref(int(objekte.size()));
        }
        objekte[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] >>";
        test::OffenesDokument dokument(test::pdfAusObjekten(objekte));
        const EingeleseneAnmerkungen e = test::warte(as::anmerkungenEinlesen(dokument.quelle()));
        if (eigen) {
            ASSERT_EQ(e.anmerkungen[0].size(), 1);
            EXPECT_EQ(e.anmerkungen[0][0]->status, fall.erwartet);
            EXPECT_TRUE(dokument.subtypen(0).isEmpty());
            continue;
        }
        ASSERT_EQ(e.fremde[0].size(), 1);
        EXPECT_EQ(e.fremde[0][0]->status, fall.erwartet);
        if (fall.name == QByteArrayLiteral("leerer Zustand")) {
            ASSERT_EQ(e.fremde[0][0]->antworten.size(), 1);
            EXPECT_EQ(e.fremde[0][0]->antworten[0].zeit, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        }
    }
}

TEST(AnmerkungenEinlesen, AntwortenImKreisStehenAllein) {
    // Two notes whose /IRT point at each other belong to no comment.
    test::OffenesDokument dokument(test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R] >>",
        notiz("/Contents (A) /IRT 5 0 R"),
        notiz("/Contents (B) /IRT 4 0 R"),
        notiz("/Contents (C) /IRT 6 0 R"),
    }));
    const EingeleseneAnmerkungen e = test::warte(as::anmerkungenEinlesen(dokument.quelle()));
    ASSERT_EQ(e.fremde[0].size(), 3);
    for (const FremdeAnmerkungPtr& f : e.fremde[0])
        EXPECT_TRUE(f->antworten.isEmpty()) << f->text.toStdString();
}

namespace {

QByteArray jpegVon(const QImage& bild) {
    QByteArray jpeg;
    QBuffer puffer(&jpeg);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "JPEG", 95);
    return jpeg;
}

// A stamp whose appearance draws the image object `bild`.
QByteArray bildStempel(Bau& b, const QByteArray& bildObjekt, const AnmerkungPtr& a) {
    const int bild = b.neu(bildObjekt);
    const int form = b.neu(strom("q 40 0 0 20 0 0 cm /Im0 Do Q",
                                 "/Type /XObject /Subtype /Form /BBox [0 0 40 20] /Resources << /XObject << /Im0 " +
                                     ref(bild) + " >> >>"));
    return "<< /Type /Annot /Subtype /Stamp /Rect [10 10 50 30] /AP << /N " + ref(form) + " >> " + velmorDaten(a) +
           " >>";
}

}  // namespace

TEST(AnmerkungenEinlesen, BilderUndDateienEigenerAnmerkungen) {
    Bau b;
    const int katalog = b.reservieren(), seiten = b.reservieren(), seite1 = b.reservieren(),
              seite2 = b.reservieren();
    b.setzen(katalog, "<< /Type /Catalog /Pages 2 0 R >>");
    b.setzen(seiten, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    const AnmerkungPtr bildAnmerkung = Anmerkung::neu(
        {.art = AnmerkungsArt::bild, .punkte = {{10, 10}, {50, 30}}, .farbe = 0xFF000000, .breite = 1});
    const QByteArray rgb("\xFF\x00\x00\x00\x80\xFF", 6);
    const int roh = b.neu(bildStempel(
        b, strom(rgb, "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8"),
        bildAnmerkung));
    QImage gruen(8, 8, QImage::Format_RGB32);
    gruen.fill(QColor(0, 200, 0));
    const QByteArray jpeg = jpegVon(gruen);
    const int dct = b.neu(bildStempel(b,
                                      strom(jpeg, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace "
                                                  "/DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"),
                                      bildAnmerkung));
    // An image with a soft mask keeps its transparency.
    const int maske =
        b.neu(strom(QByteArray("\xFF\x00\x80", 3),
                    "/Type /XObject /Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"));
    const int durchsichtig = b.neu(bildStempel(
        b,
        strom(QByteArray("\xFF\x00\x00\x00\x80\xFF\x10\x20\x30", 9),
              "/Type /XObject /Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask " +
                  ref(maske)),
        bildAnmerkung));
    const AnmerkungPtr anhang = Anmerkung::neu({.art = AnmerkungsArt::anhang,
                                                .punkte = {{100, 100}},
                                                .farbe = 0xFF1565C0,
                                                .breite = 1,
                                                .text = QStringLiteral("plan.txt")});
    const int datei = b.neu(strom("Planinhalt", "/Type /EmbeddedFile"));
    const int eigeneDatei = b.neu(
        "<< /Type /Annot /Subtype /FileAttachment /Rect [100 80 120 100] /FS << /Type /Filespec /F (plan.txt) /EF "
        "<< /F " +
        ref(datei) + " >> >> " + velmorDaten(anhang) + " >>");
    b.setzen(seite1, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + ref(roh) + " " + ref(dct) +
                         " " + ref(eigeneDatei) + " " + ref(durchsichtig) + "] >>");
    const int fremdeDaten = b.neu(strom("Fremd", "/Type /EmbeddedFile"));
    const int fremdeDatei =
        b.neu("<< /Type /Annot /Subtype /FileAttachment /Rect [10 10 30 30] /FS << /Type /Filespec /F (fremd.txt) "
              "/EF << /F " +
              ref(fremdeDaten) + " >> >> >>");
    b.setzen(seite2, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + ref(fremdeDatei) + "] >>");

    test::OffenesDokument dokument(b.pdf());
    const EingeleseneAnmerkungen e = test::warte(as::anmerkungenEinlesen(dokument.quelle()));
    ASSERT_EQ(e.anmerkungen[0].size(), 4);
    const BildDatenPtr pixel = e.anmerkungen[0][0]->bild;
    ASSERT_TRUE(pixel);
    EXPECT_EQ(pixel->breite, 2);
    EXPECT_EQ(pixel->hoehe, 1);
    EXPECT_EQ(pixel->pixel, QByteArray("\xFF\x00\x00\xFF\x00\x80\xFF\xFF", 8));
    EXPECT_FALSE(pixel->jpeg);
    const BildDatenPtr foto = e.anmerkungen[0][1]->bild;
    ASSERT_TRUE(foto);
    EXPECT_EQ(foto->jpeg, std::optional<QByteArray>(jpeg));
    EXPECT_EQ(foto->breite, 8);
    EXPECT_NEAR(quint8(foto->pixel[1]), 200, 8);
    EXPECT_EQ(e.anmerkungen[0][2]->datei, std::optional<QByteArray>("Planinhalt"));
    EXPECT_EQ(e.anmerkungen[0][2]->text, "plan.txt");
    const BildDatenPtr transparent = e.anmerkungen[0][3]->bild;
    ASSERT_TRUE(transparent);
    EXPECT_EQ(transparent->pixel, QByteArray("\xFF\x00\x00\xFF\x00\x80\xFF\x00\x10\x20\x30\x80", 12));
    // Only the page whose file annotation of another program remains.
    EXPECT_EQ(e.anhangSeiten, QSet<int>{1});
    EXPECT_TRUE(dokument.subtypen(0).isEmpty());
}

// ---- Form fields -------------------------------------------------------------------

namespace {

QByteArray widget(const QByteArray& feld) {
    return "<< /Type /Annot /Subtype /Widget /P 3 0 R " + feld + " >>";
}

QByteArray jsAktion(const char* skript) { return QByteArray("<< /S /JavaScript /JS (") + skript + ") >>"; }

QByteArray formularPdf() {
    Bau b;
    const int katalog = b.reservieren(), seiten = b.reservieren(), seite = b.reservieren();
    b.setzen(seiten, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const int ein = b.neu(strom("0 0 1 rg 0 0 10 10 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10]"));
    const int aus = b.neu(strom("", "/Type /XObject /Subtype /Form /BBox [0 0 10 10]"));
    const QByteArray zustaende = [&](const char* an) {
        return "/AP << /N << /" + QByteArray(an) + " " + ref(ein) + " /Off " + ref(aus) + " >> >>";
    }("Ja");
    QList<int> felder;
    auto feld = [&](const QByteArray& text) { felder << b.neu(widget(text)); };
    feld("/FT /Tx /T (Betrag) /V (12,50) /Rect [110 720 210 740] /Ff 4098 /DA (/Helv 11 Tf 0 g) /AA << /C " +
         jsAktion("AFSimple_Calculate\\(\"SUM\", new Array\\(\"a\", \"b\"\\)\\);") + " >>");
    feld("/FT /Tx /T (Datum) /V (01.02.2024) /Rect [110 690 210 710] /AA << /F " +
         jsAktion("AFDate_FormatEx\\(\"dd.mm.yyyy\"\\);") + " >>");
    feld("/FT /Tx /T (Termin) /Rect [110 660 210 680] /VelmorTyp (Datum) /Ff 1");
    feld("/FT /Btn /T (Zustimmung) /V /Ja /AS /Ja /Rect [10 630 20 640] " + zustaende);
    feld("/FT /Btn /T (Abgelehnt) /V /Ja /AS /Off /Rect [30 630 40 640] " + zustaende);
    feld("/FT /Btn /T (Ohne) /AS /Off /Rect [50 630 60 640] /AP << /N << /Off " + ref(aus) + " >> >>");
    feld("/FT /Ch /Ff 131072 /T (Farbe) /V (Rot) /Opt [(Rot) (Gr\\374n)] /Rect [110 600 210 620]");
    feld("/FT /Ch /T (Liste) /V (B) /Opt [[(a) (A)] [(b) (B)]] /Rect [110 560 210 590]");
    feld("/FT /Sig /T (Unterschrift) /Rect [110 500 210 540]");
    feld("/FT /Btn /Ff 65536 /T (Knopf) /Rect [110 470 210 490] /VelmorAktion (drucken) /VelmorBeschriftung "
         "(Drucken)");
    feld("/FT /Btn /Ff 65536 /T (Foto) /Rect [110 420 210 460] /VelmorBildfeld (1)");
    const QString marke = QStringLiteral("dataMatrix\nBetrag\n#inhalt:") +
                          QString::fromLatin1(QStringLiteral(" Fester Inhalt ").toUtf8().toBase64());
    feld("/FT /Btn /Ff 65537 /T (Code) /Rect [110 370 210 410] /VelmorBarcode " + pdfText(marke));
    // A widget of a field without a name gives no field.
    feld("/FT /Tx /Rect [110 340 210 360]");
    // A radio group: the field's value is the second button's.
    const int gruppe = b.reservieren();
    const QByteArray knopfA = "/AP << /N << /A " + ref(ein) + " /Off " + ref(aus) + " >> >>";
    const QByteArray knopfB = "/AP << /N << /B " + ref(ein) + " /Off " + ref(aus) + " >> >>";
    const int radioA = b.neu(widget("/Parent " + ref(gruppe) + " /AS /Off /Rect [10 300 20 310] " + knopfA));
    const int radioB = b.neu(widget("/Parent " + ref(gruppe) + " /AS /B /Rect [30 300 40 310] " + knopfB));
    b.setzen(gruppe, "<< /FT /Btn /Ff 49152 /T (Wahl) /V /B /Kids [" + ref(radioA) + " " + ref(radioB) + "] >>");
    felder << radioA << radioB;

    QByteArray annots, felderListe;
    for (int n : felder) {
        annots += ref(n) + " ";
        if (n != radioA && n != radioB)
            felderListe += ref(n) + " ";
    }
    felderListe += ref(gruppe);
    b.setzen(seite, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 800] /CropBox [10 0 300 800] /Annots [" +
                        annots + "] >>");
    const int font = b.neu("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.setzen(katalog, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + felderListe +
                          "] /DR << /Font << /Helv " + ref(font) + " >> >> /DA (/Helv 0 Tf 0 g) >> >>");
    return b.pdf();
}

}  // namespace

TEST(AnmerkungenEinlesen, FormularfelderAllerArten) {
    test::OffenesDokument dokument(formularPdf());
    // The viewer's own form environment of the document lives alongside.
    const qint64 h = dokument.handle();
    ASSERT_TRUE(test::imEngine([h] { return EngineArbeiter::formular(h) != nullptr; }));
    const EingeleseneAnmerkungen e = test::warte(as::anmerkungenEinlesen(dokument.quelle()));
    const QImage gerendert = test::imEngine([h] {
        EngineSeite seite(EngineArbeiter::dokument(h), 0);
        return engine_objekte::seiteRendern(seite.get(), 150, 400, 0xFFFFFFFF, FPDF_ANNOT,
                                            EngineArbeiter::formular(h));
    });
    EXPECT_FALSE(gerendert.isNull());
    EXPECT_TRUE(e.fremde.isEmpty());
    EXPECT_TRUE(e.anmerkungen.isEmpty());
    ASSERT_EQ(e.felder.keys(), QList<int>{0});
    const QList<FormFeldZeiger>& f = e.felder[0];
    QStringList namen;
    for (const FormFeldZeiger& feld : f)
        namen << feld->name;
    ASSERT_EQ(namen, (QStringList{"Betrag", "Datum", "Termin", "Zustimmung", "Abgelehnt", "Ohne", "Farbe", "Liste",
                                  "Unterschrift", "Knopf", "Foto", "Code", "Wahl", "Wahl"}));

    const FormFeld& betrag = *f[0];
    EXPECT_EQ(betrag.typ, FeldTyp::text);
    EXPECT_EQ(betrag.wert, "12,50");
    EXPECT_EQ(betrag.ausgangswert, "12,50");
    EXPECT_FALSE(betrag.neuAngelegt);
    EXPECT_TRUE(betrag.mehrzeilig);
    EXPECT_TRUE(betrag.pflicht);
    EXPECT_FALSE(betrag.nurLesen);
    ASSERT_TRUE(betrag.berechnung);
    EXPECT_EQ(*betrag.berechnung, (Berechnung{"SUM", {"a", "b"}}));
    EXPECT_EQ(betrag.schriftgroesse, 11);
    // Relative to the crop box's corner (10, 0).
    EXPECT_EQ(betrag.rechteck, (PdfRechteck{100, 720, 200, 740}));
    EXPECT_EQ(betrag.exportwert, "Ja");

    EXPECT_EQ(f[1]->typ, FeldTyp::datum);
    EXPECT_EQ(f[1]->wert, "01.02.2024");
    EXPECT_FALSE(f[1]->berechnung);
    EXPECT_EQ(f[2]->typ, FeldTyp::datum);
    EXPECT_TRUE(f[2]->nurLesen);

    EXPECT_EQ(f[3]->typ, FeldTyp::kontrollkaestchen);
    EXPECT_EQ(f[3]->wert, "Ja");
    EXPECT_EQ(f[3]->exportwert, "Ja");
    // Unticked: "Off" whatever the field's value says.
    EXPECT_EQ(f[4]->wert, "Off");
    // No on-state: the engine names the export value "Yes" itself.
    EXPECT_EQ(f[5]->exportwert, "Yes");
    EXPECT_EQ(f[5]->wert, "Off");

    EXPECT_EQ(f[6]->typ, FeldTyp::menue);
    EXPECT_EQ(f[6]->wert, "Rot");
    EXPECT_EQ(f[6]->optionen, (QStringList{"Rot", QStringLiteral("Grün")}));
    EXPECT_EQ(f[7]->typ, FeldTyp::liste);
    EXPECT_EQ(f[7]->optionen, (QStringList{"A", "B"}));
    EXPECT_EQ(f[8]->typ, FeldTyp::unterschrift);

    EXPECT_EQ(f[9]->typ, FeldTyp::schaltflaeche);
    EXPECT_EQ(f[9]->aktion, "drucken");
    EXPECT_EQ(f[9]->beschriftung, "Drucken");
    EXPECT_EQ(f[10]->typ, FeldTyp::bild);
    EXPECT_EQ(f[10]->aktion, "");
    EXPECT_EQ(f[11]->typ, FeldTyp::barcode);
    EXPECT_EQ(f[11]->beschriftung, "dataMatrix");
    EXPECT_EQ(f[11]->optionen, QStringList{"Betrag"});
    // Fixed content is read as stored, outer blanks too: trimmed, the
    // next save wrote a different code.
    EXPECT_EQ(f[11]->aktion, " Fester Inhalt ");
    // Read-only does not hold for barcode fields.
    EXPECT_FALSE(f[11]->nurLesen);

    EXPECT_EQ(f[12]->typ, FeldTyp::optionsfeld);
    EXPECT_EQ(f[12]->exportwert, "A");
    EXPECT_EQ(f[12]->wert, "B");  // unticked: keeps the field's value
    EXPECT_EQ(f[13]->exportwert, "B");
    EXPECT_EQ(f[13]->wert, "B");
    // Fields stay in the document.
    EXPECT_EQ(dokument.subtypen(0).size(), 15);
}

TEST(AnmerkungenEinlesen, AussehenVonFeldernAusIhremErscheinungsbild) {
    // Background and border as the field's appearance draws them before
    // its text: a stroked border, a filled ring (as the engine writes it),
    // and a field without appearance that has neither.
    Bau b;
    const int katalog = b.reservieren(), seiten = b.reservieren(), seite = b.reservieren();
    b.setzen(seiten, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const QByteArray box = "/Type /XObject /Subtype /Form /BBox [0 0 100 20]";
    const int gestrichen = b.neu(strom("1 1 0.8 rg 0 0 100 20 re f 0 0 1 RG 2 w 1 1 98 18 re S", box));
    const int ring = b.neu(strom("0 0.5 0 rg 0 0 100 20 re 1.5 1.5 97 17 re f* 0 0 0 rg 2 2 10 10 re f", box));
    const int a = b.neu(widget("/FT /Tx /T (ort) /V (K\366ln) /Rect [10 700 110 720] /AP << /N " + ref(gestrichen) +
                               " >>"));
    const int c = b.neu(widget("/FT /Ch /Ff 131072 /T (land) /Opt [(A) (B)] /V (A) /Rect [10 600 110 620] /AP << /N " +
                               ref(ring) + " >>"));
    const int d = b.neu(widget("/FT /Tx /T (leer) /Rect [10 500 110 520]"));
    b.setzen(seite, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 800] /Annots [" + ref(a) + " " + ref(c) + " " +
                        ref(d) + "] >>");
    b.setzen(katalog, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + ref(a) + " " + ref(c) + " " +
                          ref(d) + "] >> >>");
    test::OffenesDokument dokument(b.pdf());
    const EingeleseneAnmerkungen e = test::warte(as::anmerkungenEinlesen(dokument.quelle()));
    ASSERT_EQ(e.felder.value(0).size(), 3);
    const QList<FormFeldZeiger>& f = e.felder[0];
    EXPECT_EQ(f[0]->aussehen, (FeldAussehen{.hintergrund = 0xFFFFFFCC, .rand = 0xFF0000FF, .randbreite = 2}));
    EXPECT_EQ(f[1]->aussehen.hintergrund, std::nullopt) << "the small square is no background";
    EXPECT_EQ(f[1]->aussehen.rand, std::optional<quint32>(0xFF008000));
    EXPECT_DOUBLE_EQ(f[1]->aussehen.randbreite, 1.5);
    EXPECT_EQ(f[2]->aussehen, FeldAussehen{});
    // A new value keeps the look.
    EXPECT_EQ(f[0]->kopie({.wert = "Bonn"})->aussehen, f[0]->aussehen);
}

// ---- Real-world files and broken input ------------------------------------------

TEST(AnmerkungenEinlesen, KommentareEinesAnderenProgramms) {
    test::OffenesDokument dokument(test::fixture("kommentare_mupdf.pdf"));
    const EingeleseneAnmerkungen e = test::warte(as::anmerkungenEinlesen(dokument.quelle()));
    EXPECT_TRUE(e.anmerkungen.isEmpty());
    ASSERT_EQ(e.fremde[0].size(), 3);
    const FremdeAnmerkung& notiz = *e.fremde[0][0];
    EXPECT_EQ(notiz.typ, 1);
    EXPECT_EQ(notiz.name, "anna-1");
    EXPECT_EQ(notiz.text, QStringLiteral("Bitte prüfen"));
    EXPECT_EQ(notiz.autor, "Anna");
    // Crop box from (20, 30); the program made the note 18 pt wide.
    EXPECT_EQ(notiz.rechteck, (PdfRechteck{51, 141, 69, 159}));
    EXPECT_EQ(texte(notiz.antworten), (QStringList{"Bert: Erledige ich", "Anna: Danke"}));
    EXPECT_EQ(notiz.antworten[0].zeit, utc(2024, 3, 1, 11));
    EXPECT_EQ(notiz.status, KommentarStatus::erledigt);
    EXPECT_EQ(e.fremde[0][1]->typ, 9);
    EXPECT_EQ(e.fremde[0][1]->autor, "Carla");
    EXPECT_EQ(e.fremde[0][2]->typ, 17);
    EXPECT_EQ(e.anhangSeiten, QSet<int>{0});
    ASSERT_EQ(e.fremde[1].size(), 1);
    EXPECT_EQ(e.fremde[1][0]->text, "Kasten");
    // Nothing of another program is removed.
    EXPECT_EQ(dokument.subtypen(0).size(), 13);

    // What belongs to the note, and goes with it when it is deleted: its
    // replies, the reply to a reply, its status notes and their pop-ups.
    const qint64 h = dokument.handle();
    const auto [antworten, keine] = test::imEngine([h] {
        EngineSeite seite(EngineArbeiter::dokument(h), 0);
        return std::pair{as::_antwortenVon(seite.get(), 0), as::_antwortenVon(seite.get(), 10)};
    });
    EXPECT_EQ(antworten, (QList<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(keine.isEmpty());
}

TEST(AnmerkungenEinlesen, KaputteDatenUndUnlesbareAnmerkungen) {
    // /VelmorDaten that is no JSON, no object, of an unknown kind, without
    // points, with a point that is not finite; a page whose /Annots holds a
    // number, a dangling reference and a dictionary without /Subtype.
    const QList<QByteArray> kaputt = {"(kein json)", "([1,2])", R"(({"v":1,"art":"gibtsnicht","punkte":[[1,2]],"farbe":0,"breite":1}))",
                                      R"(({"v":1,"art":"linie","punkte":[],"farbe":0,"breite":1}))",
                                      R"(({"v":1,"art":"linie","punkte":[[1e999,2]],"farbe":0,"breite":1}))"};
    QList<QByteArray> objekte = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 ""};
    QByteArray annots = "42 99 0 R << /Rect [0 0 1 1] >> ";
    for (const QByteArray& daten : kaputt) {
        objekte << "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /VelmorDaten " + daten + " >>";
        annots += ref(int(objekte.size())) + " ";
    }
    objekte << "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] " + velmorDaten(eigenesRechteck()) + " >>";
    annots += ref(int(objekte.size()));
    objekte[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] >>";
    test::OffenesDokument dokument(test::pdfAusObjekten(objekte));
    const EingeleseneAnmerkungen e = test::warte(as::anmerkungenEinlesen(dokument.quelle()));
    ASSERT_EQ(e.anmerkungen[0].size(), 1);
    EXPECT_EQ(e.anmerkungen[0][0]->art, AnmerkungsArt::rechteck);
    int quadrate = 0;
    for (const FremdeAnmerkungPtr& f : e.fremde[0])
        quadrate += f->typ == 5;
    EXPECT_EQ(quadrate, kaputt.size());
    // The broken ones stay in the document with their data.
    EXPECT_EQ(dokument.subtypen(0).count(5), kaputt.size());
}

TEST(AnmerkungenLesenHelfer, GueltigeDatenUndBarcodeMarke) {
    EXPECT_TRUE(as::_gueltigeDaten(QString::fromUtf8(eigenesRechteck()->jsonText())));
    EXPECT_FALSE(as::_gueltigeDaten(QStringLiteral("{")));
    EXPECT_FALSE(as::_gueltigeDaten(QStringLiteral("null")));

    const BarcodeMarke leer = formular::barcodeMarkeLesen(QString());
    EXPECT_EQ(leer.art, "qr");
    EXPECT_TRUE(leer.felder.isEmpty());
    EXPECT_EQ(leer.inhalt, "");
    const BarcodeMarke m = formular::barcodeMarkeLesen(QStringLiteral(" code128 \r\nA\r\n\n  \n#inhalt:%%%\nB"));
    EXPECT_EQ(m.art, "code128");
    EXPECT_EQ(m.felder, (QStringList{"A", "B"}));
    EXPECT_EQ(m.inhalt, "");  // not Base64

    // A fixed content keeps its outer blanks through writing and reading:
    // only the Base64 line around it is trimmed.
    const FormFeldZeiger mitRand = formular::neuesFeld(FeldTyp::barcode, "Code", {})->kopie({.beschriftung = QStringLiteral("code128"), .aktion = QStringLiteral("  AB 12 \t")});
    const QString marke = formular::barcodeMarke(*mitRand);
    EXPECT_EQ(formular::barcodeMarkeLesen(marke).inhalt, QStringLiteral("  AB 12 \t"));
    EXPECT_EQ(formular::barcodeMarkeLesen(marke + QStringLiteral("  \r\n")).inhalt, QStringLiteral("  AB 12 \t"));
}
